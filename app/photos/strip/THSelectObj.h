#pragma once
// THSelectObj: one item of the filter or DIY-frame strip, read from the bundle's property lists
// "Filters" and "DIYResource" (one dictionary an item, in list order: the position is the index).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"

namespace platform {
class Image;
}

class THSelectObj {
 public:
  static constexpr const char* kFilterList = "Filters";
  static constexpr const char* kDiyList = "DIYResource";
  // The most items a list may hold.
  static constexpr size_t kMaxItems = 256;

  // The items of the bundle list of that name; nothing when the list is missing, unreadable, not
  // an array, or empty. Elements that are not dictionaries give empty items (their place is kept).
  static std::optional<std::vector<std::shared_ptr<THSelectObj>>> readList(const std::string& name);
  // One item of a list element ("name", "image", "topImage", "bottomImage", "frameImage",
  // "frameColor"); a missing or non-text key leaves the field empty.
  static std::shared_ptr<THSelectObj> objWithDictionary(const platform::Value& element);

  const std::optional<std::string>& objName() const { return objName_; }
  void setObjName(std::optional<std::string> v) { objName_ = std::move(v); }
  const std::optional<std::string>& imageName() const { return imageName_; }
  void setImageName(std::optional<std::string> v) { imageName_ = std::move(v); }
  const std::optional<std::string>& topImage() const { return topImage_; }
  void setTopImage(std::optional<std::string> v) { topImage_ = std::move(v); }
  const std::optional<std::string>& bottomImage() const { return bottomImage_; }
  void setBottomImage(std::optional<std::string> v) { bottomImage_ = std::move(v); }
  const std::optional<std::string>& frameImage() const { return frameImage_; }
  void setFrameImage(std::optional<std::string> v) { frameImage_ = std::move(v); }
  const std::shared_ptr<platform::Image>& thumbImage() const { return thumbImage_; }
  void setThumbImage(std::shared_ptr<platform::Image> v) { thumbImage_ = std::move(v); }
  // {"Red", "Green", "Blue"}, numbers 0..255; null when the item has none.
  const platform::Value& frameColor() const { return frameColor_; }
  void setFrameColor(platform::Value v) { frameColor_ = std::move(v); }

  // The colour of the frame's bands: each value / 255, alpha 1; a missing value reads as 0, so an
  // item without a colour gives black.
  platform::Color bandColor() const;

 private:
  std::optional<std::string> objName_;
  std::optional<std::string> imageName_;
  std::optional<std::string> topImage_;
  std::optional<std::string> bottomImage_;
  std::optional<std::string> frameImage_;
  std::shared_ptr<platform::Image> thumbImage_;
  platform::Value frameColor_;
};
