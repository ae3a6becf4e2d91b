/*
 * Configures the base emoji list for one package: 55 × 55 pictures, no delete key, instant send, 2
 * × 4 grid; the second constructor also loads items.
 */
#include "app/richtext/emoji/THExternalEmojiList.h"

THExternalEmojiList::THExternalEmojiList(const platform::Rect& frame) : SNSBaseEmojiList(frame) {
  emojiImageSize = {55, 55};
  showDeleteBtn = false;
  sendImmediately = true;
  setNumRows(2, 4);
}

THExternalEmojiList::THExternalEmojiList(const platform::Rect& frame, std::vector<std::shared_ptr<SNSEmojiListItem>> items)
    : THExternalEmojiList(frame) {
  setNumRows(2, 4);
  setDataProvider(std::move(items));
  bootstrap();
}
