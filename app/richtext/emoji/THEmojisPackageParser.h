#pragma once
// THEmojisPackageParser: the emoji store's JSON replies: the package list, one package, the
// archive URL of an obtained package, and the preparation of an installation (the package and its
// emoji inserted into the store with the plan of where each unpacked picture goes). Main thread.
//
// Replies come from outside: lists and emoji arrays are cut at a bound, file names inside the
// archive are taken only as single path components, and only http and https emoji URLs get a
// file in the resource cache.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiPackage.h"
#include "platform/foundation/Value.h"

class THEmojisPackageParser {
 public:
  static constexpr const char* kDateFormat = "y-MM-dd HH:mm:ss";
  static constexpr const char* kTempFolder = "__emojiTmp";
  // The most packages one list reply and the most emoji one package may bring.
  static constexpr size_t kMaxPackages = 1000;
  static constexpr size_t kMaxEmojis = 2000;

  // Nothing when "code" is not the number 0 or "suitarr" is not an array.
  static std::optional<std::vector<std::shared_ptr<THEmojiPackage>>> emojiPackagesWithSourceData(
      const platform::Value& source);
  // Nothing when "suitid" is not a number.
  static std::shared_ptr<THEmojiPackage> emojiPackageWithSourceData(const platform::Value& source);
  static std::optional<std::string> emojiPackageUrlWithSourceData(const platform::Value& source);
  // The package prepared for installation (file plan filled), or the installed one as it is.
  static std::shared_ptr<THEmojiCollectionData> emojiCollectionWithConfig(const platform::Value& config,
                                                                        const THEmojiPackage& package);
};
