/*
 * Stores the user's friend groups and friends in the app's managed-object model. registerModel
 * adds two entities linked by a group-to-friends relationship. The other methods create, fetch and
 * remove objects through the shared SLCoreDataManager. Changes persist only when save is called.
 */
#include "app/shell/pairing/THLumoFriendDataBase.h"

#include "SNSLib/CoreData/SLCoreDataManager.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/Predicate.h"
#include "platform/foundation/Immortal.h"

std::vector<std::shared_ptr<THLumoFriend>> THLumoGroup::friends() const {
  // Reads the group's "friends" relationship, which is declared at the bottom of registerModel.
  return relatedObjects<THLumoFriend>("friends");
}

void THLumoGroup::addFriend(const std::shared_ptr<THLumoFriend>& f) { addRelatedObject("friends", f); }

THLumoFriendDataBase& THLumoFriendDataBase::sharedDataBase() {
  // A single store for the process that is never destroyed at exit.
  static platform::Immortal<THLumoFriendDataBase> instance;
  return *instance;
}

void THLumoFriendDataBase::registerModel() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, [](platform::ManagedObjectModel& model) {
    using platform::AttributeType;
    // Registered more than once (a second start-up path): the entities are added once.
    if (model.entityNamed(THLumoGroup::kEntityName)) return;
    auto& group = model.addEntity(THLumoGroup::kEntityName);
    group.setClass<THLumoGroup>();
    group.addAttribute("name", AttributeType::String);
    group.addAttribute("num", AttributeType::Integer32);
    group.addAttribute("insertId", AttributeType::Integer64);
    auto& buddy = model.addEntity(THLumoFriend::kEntityName);
    buddy.setClass<THLumoFriend>();
    buddy.addAttribute("uin", AttributeType::String);
    buddy.addAttribute("nickName", AttributeType::String);
    buddy.addAttribute("isVip", AttributeType::Integer16);
    buddy.addAttribute("insertId", AttributeType::Integer64);
    // The two relationships name each other as inverses, so setting a friend's group and adding it
    // to a group's friends stay consistent.
    buddy.addToOne("group", THLumoGroup::kEntityName, "friends");
    group.addToMany("friends", THLumoFriend::kEntityName, "group");
  });
}

std::shared_ptr<THLumoGroup> THLumoFriendDataBase::newLumoGroup() {
  // The result is null if the created object is not a THLumoGroup.
  return std::dynamic_pointer_cast<THLumoGroup>(
      SLCoreDataManager::sharedInstance().createAndAddDataByEntityName(THLumoGroup::kEntityName));
}

std::shared_ptr<THLumoFriend> THLumoFriendDataBase::newLumoFriend() {
  return std::dynamic_pointer_cast<THLumoFriend>(
      SLCoreDataManager::sharedInstance().createAndAddDataByEntityName(THLumoFriend::kEntityName));
}

std::vector<std::shared_ptr<THLumoGroup>> THLumoFriendDataBase::getAllGroups() {
  std::vector<std::shared_ptr<THLumoGroup>> out;
  auto objects =
      SLCoreDataManager::sharedInstance().dataWithPredicate(nullptr, THLumoGroup::kEntityName, "insertId", true, 0);
  if (!objects) return out;
  for (const auto& o : *objects) {
    // Objects that do not cast to THLumoGroup are skipped rather than returned as null. A failed
    // fetch gives an empty list.
    if (auto g = std::dynamic_pointer_cast<THLumoGroup>(o)) out.push_back(g);
  }
  return out;
}

std::shared_ptr<THLumoGroup> THLumoFriendDataBase::groupWithName(const std::string& name) {
  auto predicate = platform::Predicate::compare("name", platform::Predicate::Operator::EqualTo, platform::Value(name));
  auto objects =
      SLCoreDataManager::sharedInstance().dataWithPredicate(predicate, THLumoGroup::kEntityName, "insertId", true, 1);
  if (!objects || objects->empty()) return nullptr;
  // If several groups share the name, the one that comes first in insertId order is returned.
  return std::dynamic_pointer_cast<THLumoGroup>(objects->front());
}

void THLumoFriendDataBase::deleteGroup(const std::shared_ptr<THLumoGroup>& group) {
  if (group) SLCoreDataManager::sharedInstance().removeData(group);
}

void THLumoFriendDataBase::removeAllGroups() {
  for (const auto& group : getAllGroups()) {
    // Each group's friends are removed before the group itself, since deleteGroup removes only the
    // group object. Nothing persists until save.
    for (const auto& f : group->friends()) SLCoreDataManager::sharedInstance().removeData(f);
    deleteGroup(group);
  }
}

void THLumoFriendDataBase::save() { SLCoreDataManager::sharedInstance().save(); }
