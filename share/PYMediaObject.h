#pragma once
// The base of the media objects a media message carries (image, music, video, web page, file,
// app-extend data, emoticon). Which kinds the exchange record accepts is decided there.

class PYMediaObject {
 public:
  virtual ~PYMediaObject() = default;
};
