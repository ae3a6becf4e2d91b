#pragma once
// THAnniversaryData: one of the couple's anniversaries as stored in the couple's store: the
// server's id, its kind (THAnniversaryKind), name, day (a solar day; for a lunar anniversary the
// solar day of its lunar date in its own lunar year), the lunar flag and its reminders. The
// countdown values are computed on every read against the server's clock in the device calendar.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversaryReminderData.h"
#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

// The kinds of anniversary (`anniversaryType`, also the `type` of extend records).
enum THAnniversaryKind : int32_t {
  kTHAnniversaryLove = 1,
  kTHAnniversaryFestival = 2,
  kTHAnniversaryCustom = 3,
  kTHAnniversaryBirthday = 4,
  kTHAnniversaryWedding = 5,
  kTHAnniversaryRecommended = 6,
  kTHAnniversaryLoveMilestone = 7,
  kTHAnniversaryMilestoneRecord = 8,
};

class THAnniversaryData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THAnniversaryData";
  static constexpr double kSecondsPerDay = 86400.0;
  // numDaysToFire of an anniversary without a next date (no day, or a lunar day the calendar
  // cannot follow).
  static constexpr int32_t kNoFireDays = -1;

  TWYN_ATTRIBUTE(int64_t, anniversaryId, setAnniversaryId)
  TWYN_ATTRIBUTE(bool, lunarDateFlag, setLunarDateFlag)
  TWYN_ATTRIBUTE(int32_t, anniversaryType, setAnniversaryType)
  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(std::string, anniversaryUin, setAnniversaryUin)
  TWYN_ATTRIBUTE(std::string, ownerUin, setOwnerUin)
  TWYN_ATTRIBUTE(std::string, note, setNote)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(int32_t, numDaysExtend, setNumDaysExtend)
  TWYN_ATTRIBUTE(platform::Date, extendDate, setExtendDate)
  TWYN_ATTRIBUTE(int32_t, index, setIndex)
  TWYN_TO_MANY(THAnniversaryReminderData, reminders, addRemindersObject, removeRemindersObject)

  // The server's id, kept whole (64 bits).
  int64_t identifier() const { return anniversaryId().value_or(0); }
  void setIdentifier(int64_t v) { setAnniversaryId(v); }
  bool isLunarDate() const { return lunarDateFlag().value_or(false); }
  void setIsLunarDate(bool v) { setLunarDateFlag(v); }
  int32_t type() const { return anniversaryType().value_or(0); }
  void setType(int32_t v) { setAnniversaryType(v); }
  // Takes every given reminder from this anniversary and deletes its row.
  void removeReminders(const std::vector<std::shared_ptr<THAnniversaryReminderData>>& reminders);
  // The reminders by their index.
  std::vector<std::shared_ptr<THAnniversaryReminderData>> sortedReminders() const;

  // Countdown values against today (the start of the server clock's day); each read recomputes.
  std::optional<platform::Date> nextFireDate();
  std::optional<platform::Date> prevFireDate();
  int32_t pastYears();
  // Day number since the anniversary's day (its own day is 1); 0 for a day after today or none.
  int32_t numDaysPast();
  // Whole days until the next date; kNoFireDays without one.
  int32_t numDaysToFire();
  void calculateDates();

  // Years completed at the next occurrence (0 when the date lies after today) and the whole days
  // from today to the date (negative for the past). False when a lunar date cannot be followed.
  static bool calculateFireYearsAndDaysWithDate(platform::Date date, bool isLunarDate, int32_t& fireYears,
                                                int32_t& fireDays);
  // 00:00 of the server clock's current day.
  static platform::Date today();

 private:
  std::optional<platform::Date> nextFireDate_;
  std::optional<platform::Date> prevFireDate_;
  int32_t pastYears_ = 0;
};
