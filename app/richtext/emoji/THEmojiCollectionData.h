#pragma once
// THEmojiCollectionData: one installed emoji package in the couple's store: its id, its place in
// the installation order, its two tab pictures and its emoji. While the package is being
// installed it also carries the file plan of the installation (never stored): where each
// unpacked picture will lie, where the resource cache looks for it, and the folders under Caches.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/richtext/emoji/THEmojiData.h"
#include "platform/data/ManagedObject.h"

class THEmojiCollectionData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THEmojiCollectionData";

  TWYN_ATTRIBUTE(std::string, identifier, setIdentifier)
  TWYN_ATTRIBUTE(std::string, folder, setFolder)
  TWYN_ATTRIBUTE(int64_t, index, setIndex)
  TWYN_ATTRIBUTE(std::string, tabImageUrl, setTabImageUrl)
  TWYN_ATTRIBUTE(std::string, tabDisableImageUrl, setTabDisableImageUrl)
  TWYN_TO_MANY(THEmojiData, emojis, addEmojisObject, removeEmojisObject)

  // The emoji by their number, ascending.
  std::vector<std::shared_ptr<THEmojiData>> allEmojiData() const;

  // Set only while the package is installed (plain members are never stored).
  std::vector<std::string> sourceFilePaths;  // absolute paths of the unpacked pictures
  std::vector<std::string> cacheFilePaths;   // same order: the resource-cache path of each emoji's URL
  std::string destPath;                      // "__emojiTmp/<uuid>", relative to Caches
  std::string uncompressTempPath;            // "__emojiTmp"
  std::string uncompressIdentifier;          // the UUID
};
