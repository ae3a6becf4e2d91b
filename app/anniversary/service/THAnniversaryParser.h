#pragma once
// THAnniversaryParser: the anniversary replies into the couple's store: the list (which replaces
// every stored anniversary and recommendation), single items, the reminders of a detail reply and
// the festival reminder offsets. Every value is read type-safely (a value of the wrong JSON type
// counts as missing) and every list from the reply is bounded before it is read. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversary.h"
#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/model/THAnniversaryLoveExtendData.h"
#include "platform/foundation/Value.h"

class THAnniversaryParser {
 public:
  // Items read from one "memos", "top" or "recommend" list; the rest are ignored.
  static constexpr size_t kMaxListItems = 500;
  // Reminders kept per anniversary (the app never sets more); further day counts are ignored.
  static constexpr size_t kMaxReminders = 3;
  // Day counts of a reminder outside 0 ... kMaxReminderDays are ignored.
  static constexpr int32_t kMaxReminderDays = 366;
  static constexpr double kSecondsPerDay = 86400.0;

  // The list (or the main page's "memoralday" object): sets the festival switch, replaces every
  // stored anniversary and extend record, saves the store. Nothing when no anniversary was parsed.
  static std::optional<std::vector<std::shared_ptr<THAnniversaryData>>> anniversariesWithSourceData(
      const platform::Value& json, bool fromAnnsList);
  // One item: with search the stored anniversary of its id (nothing when it exists and no update
  // is asked), else a new one. Nothing without a numeric "id".
  static std::shared_ptr<THAnniversaryData> anniversaryDataWithSourceData(const platform::Value& item, int32_t index,
                                                                          bool needUpdate, bool needSearch);
  // Replaces the anniversary's reminders with those of the reply's "memoralday" ("reminder" true
  // and an array "remind" of day counts); a reply without that object leaves them alone.
  static std::shared_ptr<THAnniversaryData> anniversaryDetailDataWithSourceData(
      const platform::Value& json, const std::shared_ptr<THAnniversaryData>& anniversary);
  static std::vector<double> festivalAnniversaryDetailDataWithSourceData(const platform::Value& json);
  static std::shared_ptr<THAnniversaryLoveExtendData> parseAndSaverecommendAnniversaryWithSourceData(
      const platform::Value& item);
  static std::vector<std::shared_ptr<THAnniversaryData>> sortAnniversaries(
      std::vector<std::shared_ptr<THAnniversaryData>> list) {
    return list;
  }
  static std::shared_ptr<THAnniversary> anniversaryWithSourceData(const platform::Value& item);

  // Kind tables: the local kind of a list item or of a recommendation from the server's "type"
  // and sub-kind; nothing where the table sets none.
  static std::optional<int32_t> itemKind(int32_t serverType, int64_t subKind);
  static std::optional<int32_t> recommendationKind(int32_t serverType, int64_t subKind);
  // The solar day of a lunar "time" ("2014-9-1") with its leap flag; nothing for a text that is
  // not three numbers or a date outside the calendar.
  static std::optional<platform::Date> dateFromLunarTime(const std::string& time, bool leap);
  // The solar day of a solar "time" ("2013-05-20").
  static std::optional<platform::Date> dateFromSolarTime(const std::string& time);
  // Day counts of "0|1|7": each part's leading integer (0 when it has none); empty parts and counts
  // outside 0 ... kMaxReminderDays are skipped; at most kMaxReminders.
  static std::vector<int32_t> dayCountsFromRemindText(const std::string& text);
};
