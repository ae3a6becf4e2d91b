/*
 * Keeps one shared accessor for the play-together entries in SNSCoreData's store. It declares the
 * entity's ten attributes in a model, creates entries, fetches them sorted by index, and deletes
 * one or all. Deletions and inserts reach disk only when save() is called.
 */
#include "app/together/THPlayTogetherDataBase.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/SortDescriptor.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THPlayTogetherDataBase>> gPlayTogetherDataBase;
}  // namespace

std::shared_ptr<THPlayTogetherDataBase> THPlayTogetherDataBase::sharedDataBase() {
  // Created lazily on first use; resetForTesting clears the pointer, so the next call makes a new
  // instance.
  if (!*gPlayTogetherDataBase) *gPlayTogetherDataBase = std::make_shared<THPlayTogetherDataBase>();
  return *gPlayTogetherDataBase;
}

void THPlayTogetherDataBase::resetForTesting() {
  gPlayTogetherDataBase->reset();
}

void THPlayTogetherDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  using platform::AttributeType;
  // Declares the entity at most once, so adding to a model that already has it changes nothing.
  if (model.entityNamed(THPlayTogetherInfoData::kEntityName)) return;
  auto& entity = model.addEntity(THPlayTogetherInfoData::kEntityName);
  entity.setClass<THPlayTogetherInfoData>();
  entity.addAttribute("index", AttributeType::Integer64);
  entity.addAttribute("type", AttributeType::Integer64);
  entity.addAttribute("playID", AttributeType::String);
  entity.addAttribute("name", AttributeType::String);
  entity.addAttribute("iconUrl", AttributeType::String);
  entity.addAttribute("updateInfo", AttributeType::String);
  entity.addAttribute("unreadNum", AttributeType::Integer64);
  entity.addAttribute("localUpdateTs", AttributeType::String);
  entity.addAttribute("launchUrl", AttributeType::String);
  entity.addAttribute("param", AttributeType::String);
}

std::shared_ptr<THPlayTogetherInfoData> THPlayTogetherDataBase::newPlayTogetherData() {
  // Gives null when the store yields nothing or an object of another class.
  return std::dynamic_pointer_cast<THPlayTogetherInfoData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THPlayTogetherInfoData::kEntityName));
}

THPlayTogetherDataBase::Entries THPlayTogetherDataBase::allPlayTogetherData() {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return {};
  platform::FetchRequest request(THPlayTogetherInfoData::kEntityName);
  request.setSortDescriptors({platform::SortDescriptor("index", true)});
  // A store without a context, or a failed fetch, both give an empty list.
  return context->fetch<THPlayTogetherInfoData>(request).value_or(Entries{});
}

void THPlayTogetherDataBase::removePlayTogetherData(const std::shared_ptr<THPlayTogetherInfoData>& entry) {
  if (entry) SNSCoreData::sharedCoreData()->deleteObject(entry);
}

void THPlayTogetherDataBase::removeAllPlayTogetherData() {
  // Deletes from the fetched list one by one; nothing is written until save().
  for (const auto& entry : allPlayTogetherData()) SNSCoreData::sharedCoreData()->deleteObject(entry);
}

void THPlayTogetherDataBase::save() {
  SNSCoreData::sharedCoreData()->save();
}
