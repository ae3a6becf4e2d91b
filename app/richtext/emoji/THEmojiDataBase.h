#pragma once
// THEmojiDataBase: the installed emoji packages in the couple's store (SNSCoreData's context):
// create, fetch in installation order, find a package by id and an emoji by package and number,
// remove. Fetches see unsaved inserts; nothing is saved unless save() is called. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiData.h"

namespace platform {
class ManagedObjectModel;
}

class THEmojiDataBase {
 public:
  using Collections = std::vector<std::shared_ptr<THEmojiCollectionData>>;

  static std::shared_ptr<THEmojiDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the two entities in a model (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  std::shared_ptr<THEmojiCollectionData> newEmojiCollectionData();
  std::shared_ptr<THEmojiData> newEmojiData();

  // Every installed package by index, ascending (empty without a store or on a fetch error).
  Collections allEmojiCollectionData();
  // 0 with no package, else one more than the last package's index.
  int32_t nextEmojiCollectionIndex();
  std::shared_ptr<THEmojiCollectionData> emojiCollectionWithIdentifier(const std::string& identifier);
  std::shared_ptr<THEmojiData> emojiDataWithPackageIdentifier(const std::string& identifier, int32_t emojiIdentifier);
  // Deletes the package's emoji and then the package; files stay, nothing is saved.
  void removeEmojiCollectionData(const std::shared_ptr<THEmojiCollectionData>& collection);
  void save();
};
