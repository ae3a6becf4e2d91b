#pragma once
// A media message: title, description, thumbnail and one media object. Limits are checked when
// the message is written into an exchange record, not here.

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "share/PYMediaObject.h"

namespace platform {
class Image;
}

class PYMediaMessage {
 public:
  // A new empty message.
  static std::shared_ptr<PYMediaMessage> message();

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& description() const { return description_; }
  void setDescription(std::string description) { description_ = std::move(description); }
  const platform::Data& thumbData() const { return thumbData_; }
  void setThumbData(platform::Data thumbData) { thumbData_ = std::move(thumbData); }
  const std::string& mediaTagName() const { return mediaTagName_; }
  void setMediaTagName(std::string mediaTagName) { mediaTagName_ = std::move(mediaTagName); }
  const std::shared_ptr<PYMediaObject>& mediaObject() const { return mediaObject_; }
  void setMediaObject(std::shared_ptr<PYMediaObject> mediaObject) { mediaObject_ = std::move(mediaObject); }

  // The thumbnail becomes the image's JPEG encoding at quality 0.6; a null image (or one the
  // encoder refuses) changes nothing.
  void setThumbImage(const std::shared_ptr<const platform::Image>& image);

 private:
  std::string title_;
  std::string description_;
  platform::Data thumbData_;
  std::string mediaTagName_;
  std::shared_ptr<PYMediaObject> mediaObject_;
};
