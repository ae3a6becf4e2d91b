#pragma once
// THExternalEmojiList: the list of one installed emoji package in the app's emoji panel: 2 rows of
// 4 big emoji fitted into 55 × 55, no delete key, and a tap sends the emoji at once.

#include <memory>
#include <vector>

#include "app/richtext/SNSEmojiSelectControl.h"

class THExternalEmojiList : public SNSBaseEmojiList {
 public:
  static constexpr const char* kClassName = "THExternalEmojiList";

  explicit THExternalEmojiList(const platform::Rect& frame);
  THExternalEmojiList(const platform::Rect& frame, std::vector<std::shared_ptr<SNSEmojiListItem>> items);
};
