#pragma once
// An image to share: its bytes and/or its address. Values are empty when not set.

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "share/PYMediaObject.h"

class PYImageObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYImageObject> object() { return std::make_shared<PYImageObject>(); }

  const platform::Data& imageData() const { return imageData_; }
  void setImageData(platform::Data imageData) { imageData_ = std::move(imageData); }
  const std::string& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::string imageUrl) { imageUrl_ = std::move(imageUrl); }

 private:
  platform::Data imageData_;
  std::string imageUrl_;
};
