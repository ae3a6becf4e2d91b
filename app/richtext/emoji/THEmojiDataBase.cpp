/*
 * Keeps one shared THEmojiDataBase and works on SNSCoreData's shared context. addEntitiesToModel
 * declares the package and emoji entities, linked to each other both ways. The new methods insert
 * objects. Every lookup starts from a fetch of all packages sorted by index. Removal deletes a
 * package's emoji before the package itself.
 */
#include "app/richtext/emoji/THEmojiDataBase.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/SortDescriptor.h"
#include "platform/foundation/Immortal.h"

namespace {
// resetForTesting empties this, so the next sharedDataBase call builds a fresh instance.
platform::Immortal<std::shared_ptr<THEmojiDataBase>> gEmojiDataBase;
}  // namespace

std::shared_ptr<THEmojiDataBase> THEmojiDataBase::sharedDataBase() {
  if (!*gEmojiDataBase) *gEmojiDataBase = std::make_shared<THEmojiDataBase>();
  return *gEmojiDataBase;
}

void THEmojiDataBase::resetForTesting() { gEmojiDataBase->reset(); }

void THEmojiDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  using platform::AttributeType;
  // A model that already has the package entity is left as it is, so the call may be repeated;
  // only that entity is tested, so the two entities are added together or not at all.
  if (model.entityNamed(THEmojiCollectionData::kEntityName)) return;
  auto& collection = model.addEntity(THEmojiCollectionData::kEntityName);
  collection.setClass<THEmojiCollectionData>();
  collection.addAttribute("identifier", AttributeType::String);
  collection.addAttribute("folder", AttributeType::String);
  collection.addAttribute("index", AttributeType::Integer64);
  collection.addAttribute("tabImageUrl", AttributeType::String);
  collection.addAttribute("tabDisableImageUrl", AttributeType::String);
  // A package's emoji go with it.
  collection.addToMany("emojis", THEmojiData::kEntityName, "collection", platform::DeleteRule::Cascade);

  auto& emoji = model.addEntity(THEmojiData::kEntityName);
  emoji.setClass<THEmojiData>();
  emoji.addAttribute("url", AttributeType::String);
  emoji.addAttribute("name", AttributeType::String);
  emoji.addAttribute("width", AttributeType::Integer64);
  emoji.addAttribute("height", AttributeType::Integer64);
  emoji.addAttribute("type", AttributeType::Integer64);
  emoji.addAttribute("index", AttributeType::Integer64);
  // The to-one side names emojis as its inverse, matching the to-many link above.
  emoji.addToOne("collection", THEmojiCollectionData::kEntityName, "emojis");
}

std::shared_ptr<THEmojiCollectionData> THEmojiDataBase::newEmojiCollectionData() {
  // The cast yields null when the object made isn't a THEmojiCollectionData.
  return std::dynamic_pointer_cast<THEmojiCollectionData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THEmojiCollectionData::kEntityName));
}

std::shared_ptr<THEmojiData> THEmojiDataBase::newEmojiData() {
  return std::dynamic_pointer_cast<THEmojiData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THEmojiData::kEntityName));
}

THEmojiDataBase::Collections THEmojiDataBase::allEmojiCollectionData() {
  auto context = SNSCoreData::sharedCoreData()->context();
  // Without an open context there is no package, which makes nextEmojiCollectionIndex 0 and every
  // lookup miss.
  if (!context) return {};
  platform::FetchRequest request(THEmojiCollectionData::kEntityName);
  request.setSortDescriptors({platform::SortDescriptor("index", true)});
  return context->fetch<THEmojiCollectionData>(request).value_or(Collections{});
}

int32_t THEmojiDataBase::nextEmojiCollectionIndex() {
  auto all = allEmojiCollectionData();
  if (all.empty()) return 0;
  // The list is ascending by index, so the last package holds the largest: indexes 0, 1 and 4 give
  // 5. A package with no index counts as 0.
  return static_cast<int32_t>(all.back()->index().value_or(0)) + 1;
}

std::shared_ptr<THEmojiCollectionData> THEmojiDataBase::emojiCollectionWithIdentifier(const std::string& identifier) {
  // A linear scan over a full fetch; of two packages sharing an identifier, the one with the lower
  // index is found.
  for (const auto& c : allEmojiCollectionData())
    if (c->identifier() == identifier) return c;
  return nullptr;
}

std::shared_ptr<THEmojiData> THEmojiDataBase::emojiDataWithPackageIdentifier(const std::string& identifier,
                                                                             int32_t emojiIdentifier) {
  auto collection = emojiCollectionWithIdentifier(identifier);
  if (!collection) return nullptr;
  for (const auto& e : collection->emojis())
    if (e->index() == int64_t{emojiIdentifier}) return e;
  return nullptr;
}

void THEmojiDataBase::removeEmojiCollectionData(const std::shared_ptr<THEmojiCollectionData>& collection) {
  if (!collection) return;
  auto core = SNSCoreData::sharedCoreData();
  // Emoji are deleted one by one before the package, in addition to the cascade rule in the model.
  for (const auto& e : collection->emojis()) core->deleteObject(e);
  core->deleteObject(collection);
}

void THEmojiDataBase::save() { SNSCoreData::sharedCoreData()->save(); }
