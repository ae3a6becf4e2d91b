#pragma once
// The emoji code tables and the conversions between the written forms of emoji:
//   Lumo emoji:    display tag "[name]" in input fields, wire code "[em]code[/em]" in stored and sent text;
//   Unicode emoji: sent as a tag "[em]tagName[/em]" from the symbol table;
//   cartoon gifs and "other" emoji: the two small tables of the older paged keyboard.
// Every table is read at run time from the bundle ("emConfig.txt", "emojiSymbolCfg.txt",
// "gifConfig.txt"). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/TextRange.h"

namespace platform {
class Image;
}

// One Lumo emoji: its display name and its wire code (which also names its picture).
class SNSLumoEmoji {
 public:
  SNSLumoEmoji(std::string emojiName, std::string codeName)
      : emojiName_(std::move(emojiName)), codeName_(std::move(codeName)) {}
  const std::string& codeName() const { return codeName_; }
  const std::string& emojiName() const { return emojiName_; }
  std::string emojiTextTag() const { return "[" + emojiName_ + "]"; }
  std::string codeTextTag() const { return "[em]" + codeName_ + "[/em]"; }
  std::shared_ptr<platform::Image> image() const;

 private:
  std::string emojiName_;
  std::string codeName_;
};

using SNSLumoEmojiList = std::vector<std::shared_ptr<SNSLumoEmoji>>;

class SNSLumoEmojiUtil {
 public:
  // (Re)loads "emConfig.txt". Called on first use; callers may call it again to reload.
  static void initialize();
  static std::shared_ptr<SNSLumoEmoji> emojiWithName(std::string_view name);
  static std::shared_ptr<platform::Image> imageWithEmojiName(std::string_view name);
  static std::optional<std::string> codeNameWithEmojiName(std::string_view name);
  static bool hasEmojiWithName(std::string_view name);
  // Null before a successful load.
  static const std::optional<SNSLumoEmojiList>& allLumoEmojis();
  static const std::optional<SNSLumoEmojiList>& boyEmojis();
  static const std::optional<SNSLumoEmojiList>& girlEmojis();
  static const std::optional<SNSLumoEmojiList>& doodleEmojis();
  // Display tags of known emoji replaced by their wire codes.
  static std::string codeStringWithEmojiString(std::string_view text);
  // Tests: forget every table (the next use loads again).
  static void resetForTesting();
};

// One entry of the Unicode symbol table.
struct SNSEmoji {
  std::string tagName;
  std::string text;
};

class SNSEmojiUtil {
 public:
  // Loads "emojiSymbolCfg.txt" unless already loaded.
  static void initialize();
  static std::optional<std::string> tagNameWithText(std::string_view text);
  static std::optional<std::string> textWithTagName(std::string_view tag);
  static std::string tagStringWithTextString(std::string_view text);
  // The text unit that begins at or covers `index` (UTF-16 units): one composed character
  // sequence, the ten listed flags joined into one. A length of 0 means the text's own length.
  static platform::TextRange rangeOfComposedCharacterSequence(std::string_view text, int64_t length, int64_t index);
  // Every unit of the text in order, as rangeOfComposedCharacterSequence cuts them, with its text.
  // Walks the text once (each unit is found in a small window that follows the walk).
  struct Unit {
    platform::TextRange range;
    std::string_view text;
  };
  static std::vector<Unit> units(std::string_view text);
  static const std::vector<std::string>& flags();
  static void resetForTesting();
};

struct SNSOtherEmoji {
  std::string codeName;
  std::string emojiName;
};

class SNSOtherEmojiUtil {
 public:
  static void initialize();
  static std::vector<SNSOtherEmoji> allOtherEmoji();
  static void resetForTesting();
};

class SNSGif {
 public:
  std::string mGifName;
  std::string mGifCode;
  std::shared_ptr<platform::Image> mGifImg;  // nothing fills it
  std::string code() const { return "[gif:" + mGifName + "]"; }
  std::shared_ptr<platform::Image> image() const;
};

class SNSGifUtil {
 public:
  static void initialize();
  static std::vector<SNSGif> allCartoonGif();
  static void resetForTesting();
};

// A bundle file's text (nullopt when missing or unreadable). Names holding a path are refused.
std::optional<std::string> SNSReadBundleText(const std::string& name);
