#pragma once
// A piece of music, by its page and data addresses (normal and low bandwidth). Values are empty when not set.

#include <memory>
#include <string>

#include "share/PYMediaObject.h"

class PYMusicObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYMusicObject> object() { return std::make_shared<PYMusicObject>(); }

  const std::string& musicUrl() const { return musicUrl_; }
  void setMusicUrl(std::string musicUrl) { musicUrl_ = std::move(musicUrl); }
  const std::string& musicLowBandUrl() const { return musicLowBandUrl_; }
  void setMusicLowBandUrl(std::string musicLowBandUrl) { musicLowBandUrl_ = std::move(musicLowBandUrl); }
  const std::string& musicDataUrl() const { return musicDataUrl_; }
  void setMusicDataUrl(std::string musicDataUrl) { musicDataUrl_ = std::move(musicDataUrl); }
  const std::string& musicLowBandDataUrl() const { return musicLowBandDataUrl_; }
  void setMusicLowBandDataUrl(std::string musicLowBandDataUrl) {
    musicLowBandDataUrl_ = std::move(musicLowBandDataUrl);
  }

 private:
  std::string musicUrl_;
  std::string musicLowBandUrl_;
  std::string musicDataUrl_;
  std::string musicLowBandDataUrl_;
};
