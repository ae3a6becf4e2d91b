#pragma once
// THAnniversaryReminderData: one reminder of an anniversary: an offset in seconds from the
// anniversary's day (0 or a negative number of whole days; the server pushes it at nine in the
// morning), its place among the anniversary's reminders and a sound name.

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"

class THAnniversaryData;

class THAnniversaryReminderData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THAnniversaryReminderData";

  TWYN_ATTRIBUTE(std::string, sound, setSound)
  TWYN_ATTRIBUTE(int32_t, index, setIndex)
  TWYN_ATTRIBUTE(double, offsetTime, setOffsetTime)
  TWYN_TO_ONE(THAnniversaryData, anniversary, setAnniversary)

  double offsetTimeInterval() const { return offsetTime().value_or(0); }
  void setOffsetTimeInterval(double seconds) { setOffsetTime(seconds); }

  // "当天(早上9:00)", "一天前(早上9:00)" ... for the offsets the app offers; "" for any other.
  std::string remindDescription() const;
  static std::string remindDescriptionForOffset(double offset);
};
