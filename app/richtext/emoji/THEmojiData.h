#pragma once
// THEmojiData: one emoji of an installed package in the couple's store: its URL (also the key of
// its picture in the resource cache), name, display size, kind (2 an animated GIF) and its number
// within the package (the identifier messages carry).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/ManagedObject.h"

class THEmojiCollectionData;

class THEmojiData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THEmojiData";
  static constexpr int32_t kGifType = 2;

  TWYN_ATTRIBUTE(std::string, url, setUrl)
  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(int64_t, width, setWidth)
  TWYN_ATTRIBUTE(int64_t, height, setHeight)
  TWYN_ATTRIBUTE(int64_t, type, setType)
  TWYN_ATTRIBUTE(int64_t, index, setIndex)
  TWYN_TO_ONE(THEmojiCollectionData, collection, setCollection)

  int32_t emojiIndex() const { return static_cast<int32_t>(index().value_or(0)); }
  void setEmojiIndex(int32_t v) { setIndex(int64_t{v}); }
};
