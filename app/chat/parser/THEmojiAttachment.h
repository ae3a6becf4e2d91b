#pragma once
// THEmojiAttachment: a big-emoji attachment decoded: the emoji picture's address, its display
// size, whether it is animated (type 2) and its number in its package. Only JSON numbers count:
// a value written as text is ignored.

#include <cstdint>
#include <optional>
#include <string>

#include "app/chat/model/THMessageAttachment.h"

class THFavoriteMessageAttachment;

class THEmojiAttachment : public THParsedAttachment {
 public:
  static constexpr int32_t kAnimated = 2;

  THEmojiAttachment() = default;
  explicit THEmojiAttachment(const THMessageAttachment& attachment);
  // A favourite's attachment, decoded the same way.
  explicit THEmojiAttachment(const THFavoriteMessageAttachment& attachment);
  THEmojiAttachment(const std::optional<std::string>& url, const std::optional<std::string>& paramString);

  std::optional<std::string> url;
  struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  Size size;
  int32_t type = 0;
  int32_t emojiIdentifier = 0;
};
