#pragma once
// THEmojisPackageParser: the emoji store's JSON replies: the package list, one package, the
// archive URL of an obtained package, and the preparation of an installation: the package and its
// emoji as they will be stored, with the plan of where each unpacked picture goes. The download
// manager inserts the package into the store only once its files are in place. Main thread.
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

// A package ready to be installed: what the store will hold once its files are in place, and the
// file plan of its archive. Plain data: nothing of it is in the store yet.
struct THEmojiInstallation {
  struct Emoji {
    std::optional<int64_t> index;
    std::optional<int64_t> type;
    std::optional<std::string> url;
    std::optional<std::string> name;
    int64_t width = 0;
    int64_t height = 0;
  };
  std::string identifier;
  std::optional<std::string> tabImageUrl;
  std::optional<std::string> tabDisableImageUrl;
  std::vector<Emoji> emojis;
  std::vector<std::string> sourceFilePaths;  // absolute paths of the unpacked pictures
  std::vector<std::string> cacheFilePaths;   // same order: the resource-cache path of each emoji's URL
  std::string destPath;                      // "__emojiTmp/<uuid>", relative to Caches
  std::string uncompressTempPath;            // "__emojiTmp"
  std::string uncompressIdentifier;          // the UUID
};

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
  // The package prepared for installation (inserted into the store, not saved, file plan filled),
  // or the installed one as it is.
  static std::shared_ptr<THEmojiCollectionData> emojiCollectionWithConfig(const platform::Value& config,
                                                                          const THEmojiPackage& package);
  // The installation of the package from the obtain reply, the store untouched: a fresh UUID and
  // its folders under Caches.
  static THEmojiInstallation installationWithConfig(const platform::Value& config, const THEmojiPackage& package);
  // Inserts the package and its emoji into the store as the next package (nothing is saved), with
  // the file plan on the returned object; nothing without a store.
  static std::shared_ptr<THEmojiCollectionData> insertEmojiCollection(const THEmojiInstallation& installation);
};
