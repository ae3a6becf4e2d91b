#pragma once
// THAnniversaryDataBase: the anniversaries in the couple's store (SNSCoreData's context): create,
// fetch and delete the anniversary, reminder and extend records, and the list the home screen and
// the list screen show. Nothing is saved unless save() is called. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/model/THAnniversaryLoveExtendData.h"
#include "app/anniversary/model/THAnniversaryReminderData.h"

namespace platform {
class ManagedObjectModel;
}

class THAnniversaryDataBase {
 public:
  using Anniversaries = std::vector<std::shared_ptr<THAnniversaryData>>;
  using Extends = std::vector<std::shared_ptr<THAnniversaryLoveExtendData>>;

  static std::shared_ptr<THAnniversaryDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the three entities in a model (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  std::shared_ptr<THAnniversaryData> newAnniversaryData();
  std::shared_ptr<THAnniversaryReminderData> newRemindData();
  std::shared_ptr<THAnniversaryLoveExtendData> newLoveExtendData();

  // Nothing on a fetch error (or without a store).
  std::optional<Anniversaries> allAnniversary();
  std::shared_ptr<THAnniversaryData> anniversaryWithIdentifier(int64_t identifier);
  void removeAnniversaryWithIdentifier(int64_t identifier);
  void removeAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary);
  void removeExtendData(const std::shared_ptr<THAnniversaryLoveExtendData>& extend);
  void removeReminder(const std::shared_ptr<THAnniversaryReminderData>& reminder);
  void removeAllAnniversary();
  void removeAllExtendAnns();

  // Never nothing: an empty list on error.
  Anniversaries allShowAnniversary();
  std::optional<Anniversaries> loveAnniversary();
  std::optional<Anniversaries> extendLoveAnniversary();
  std::optional<Anniversaries> allAnniversaryExceptFestival();
  std::optional<Anniversaries> allFestivalAnniversary();
  std::optional<Extends> allExtendAnns();
  std::optional<Extends> allExtendLoveAnns();
  std::optional<Extends> allExtendSystemAnns();

  void save();
};
