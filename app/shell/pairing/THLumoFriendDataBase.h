#pragma once
// The friend picker's store: the groups (THLumoGroup) and friends (THLumoFriend) of the signed-in
// user's Lumo friends, kept in the current object store (the account's own store while the picker
// is open) through SLCoreDataManager. registerModel() adds the two entities to the app's model.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"

class THLumoFriend;

class THLumoGroup : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THLumoGroup";
  std::string className() const override { return kEntityName; }
  std::optional<std::string> name() const { return get<std::string>("name"); }
  void setName(const std::optional<std::string>& v) { set<std::string>("name", v); }
  int64_t insertId() const { return get<int64_t>("insertId").value_or(0); }
  void setInsertId(int64_t v) { set<int64_t>("insertId", v); }
  // The group's friends, in the order the relationship keeps them.
  std::vector<std::shared_ptr<THLumoFriend>> friends() const;
  void addFriend(const std::shared_ptr<THLumoFriend>& f);
};

class THLumoFriend : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THLumoFriend";
  std::string className() const override { return kEntityName; }
  std::optional<std::string> uin() const { return get<std::string>("uin"); }
  void setUin(const std::optional<std::string>& v) { set<std::string>("uin", v); }
  std::optional<std::string> nickName() const { return get<std::string>("nickName"); }
  void setNickName(const std::optional<std::string>& v) { set<std::string>("nickName", v); }
  int64_t insertId() const { return get<int64_t>("insertId").value_or(0); }
  void setInsertId(int64_t v) { set<int64_t>("insertId", v); }
  std::shared_ptr<THLumoGroup> group() const { return relatedObject<THLumoGroup>("group"); }
};

class THLumoFriendDataBase {
 public:
  static THLumoFriendDataBase& sharedDataBase();
  // Adds THLumoGroup and THLumoFriend to the "Twynhome" model; the app calls it at start-up
  // (before the first store opens). Registering again adds nothing more.
  static void registerModel();

  std::shared_ptr<THLumoGroup> newLumoGroup();
  std::shared_ptr<THLumoFriend> newLumoFriend();
  // Every group, by insertId ascending.
  std::vector<std::shared_ptr<THLumoGroup>> getAllGroups();
  // The first group of that name (the name is bound into the query, never spliced).
  std::shared_ptr<THLumoGroup> groupWithName(const std::string& name);
  void deleteGroup(const std::shared_ptr<THLumoGroup>& group);
  // Deletes every friend of every group, then each group; does not save.
  void removeAllGroups();
  void save();
};
