/*
 * Turns property-list elements from the bundle into THSelectObj items, and derives the frame's
 * band colour from an item's stored colour dictionary.
 */
#include "app/photos/strip/THSelectObj.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

namespace {

// Any non-string value, numbers included, reads as absent.
std::optional<std::string> selectObjText(const platform::Value& v) {
  if (!v.isString()) return std::nullopt;
  return v.string();
}

}  // namespace

std::shared_ptr<THSelectObj> THSelectObj::objWithDictionary(const platform::Value& element) {
  auto obj = std::make_shared<THSelectObj>();
  if (!element.isDictionary()) return obj;
  obj->setObjName(selectObjText(element["name"]));
  obj->setImageName(selectObjText(element["image"]));
  obj->setTopImage(selectObjText(element["topImage"]));
  obj->setBottomImage(selectObjText(element["bottomImage"]));
  obj->setFrameImage(selectObjText(element["frameImage"]));
  // A colour that is not a dictionary is not stored, so frameColor stays null.
  if (element["frameColor"].isDictionary()) obj->setFrameColor(element["frameColor"]);
  return obj;
}

std::optional<std::vector<std::shared_ptr<THSelectObj>>> THSelectObj::readList(const std::string& name) {
  const auto path = platform::Sandbox::pathForResource(name, "plist");
  if (!path) return std::nullopt;
  const auto list = platform::PropertyList::readFromFile(*path);
  // A missing file and an empty array both give nothing rather than an empty vector.
  if (!list || !list->isArray() || list->size() == 0) return std::nullopt;
  std::vector<std::shared_ptr<THSelectObj>> items;
  // Longer lists are cut: 300 elements give 256 items.
  const size_t n = std::min(list->size(), kMaxItems);
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) items.push_back(objWithDictionary(list->at(i)));
  return items;
}

platform::Color THSelectObj::bandColor() const {
  // Example: Red 255, Green 51 and no Blue give 1.0, 0.2 and 0.
  auto channel = [&](const char* key) {
    if (!frameColor_.isDictionary()) return 0.0;
    return SNSConvertUtil::doubleFromValue(frameColor_[key], 0) / 255.0;
  };
  return platform::Color::rgba(channel("Red"), channel("Green"), channel("Blue"), 1);
}
