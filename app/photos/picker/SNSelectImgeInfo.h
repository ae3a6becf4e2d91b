#pragma once
// SNSelectImgeInfo: one photo picked from the library: its 80-point thumbnail, the library's
// reference URL (the identity that refuses the same photo twice), the local file that will hold
// the full picture, and the full picture's size (fitted to 800 × 800 points).

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
}

class SNSelectImgeInfo : public platform::ValueObject {
 public:
  // Travels inside the compose screen's argument dictionary ("uploadImgs").
  std::string className() const override { return "SNSelectImgeInfo"; }

  const std::shared_ptr<platform::Image>& thumbnailImage() const { return thumbnailImage_; }
  void setThumbnailImage(std::shared_ptr<platform::Image> v) { thumbnailImage_ = std::move(v); }
  const std::optional<std::string>& albumUrlStr() const { return albumUrlStr_; }
  void setAlbumUrlStr(std::optional<std::string> v) { albumUrlStr_ = std::move(v); }
  const std::optional<std::string>& localUrlStr() const { return localUrlStr_; }
  void setLocalUrlStr(std::optional<std::string> v) { localUrlStr_ = std::move(v); }
  platform::Size imageSize() const { return imageSize_; }
  void setImageSize(platform::Size v) { imageSize_ = v; }

 private:
  std::shared_ptr<platform::Image> thumbnailImage_;
  std::optional<std::string> albumUrlStr_;
  std::optional<std::string> localUrlStr_;
  platform::Size imageSize_;
};
