/*
 * Gives a package's emoji by number; stable_sort keeps emoji sharing a number in emojis() order.
 */
#include "app/richtext/emoji/THEmojiCollectionData.h"

#include <algorithm>

std::vector<std::shared_ptr<THEmojiData>> THEmojiCollectionData::allEmojiData() const {
  auto list = emojis();
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->emojiIndex() < b->emojiIndex(); });
  return list;
}
