#pragma once
// THPlayTogetherDataBase: the play-together entries in the couple's store (SNSCoreData's
// context): insert, fetch by index, delete one or all, save. Main thread only.

#include <memory>
#include <vector>

#include "app/together/THPlayTogetherInfoData.h"

namespace platform {
class ManagedObjectModel;
}

class THPlayTogetherDataBase {
 public:
  using Entries = std::vector<std::shared_ptr<THPlayTogetherInfoData>>;

  static std::shared_ptr<THPlayTogetherDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the entity in a model (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  // Absent without a store.
  std::shared_ptr<THPlayTogetherInfoData> newPlayTogetherData();
  // Every entry by index, ascending (empty without a store).
  Entries allPlayTogetherData();
  void removePlayTogetherData(const std::shared_ptr<THPlayTogetherInfoData>& entry);
  void removeAllPlayTogetherData();
  void save();
};
