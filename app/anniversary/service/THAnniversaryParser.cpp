/*
 * Turns server replies, held as Value trees, into anniversary records in the shared database.
 * anniversariesWithSourceData clears the stored anniversaries and love extensions, sets the home
 * info's festival flag, parses "memos", then "top", then "recommend" entries, and saves once at
 * the end. The detail parsers read a "memoralday" object's reminder day counts: one replaces an
 * anniversary's reminders, the other returns festival offsets in seconds.
 * anniversaryWithSourceData builds a standalone THAnniversary and does not touch the database.
 */
#include "app/anniversary/service/THAnniversaryParser.h"

#include <cerrno>
#include <cstdlib>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"

namespace {

using platform::Value;

// Longer time texts are refused before any parsing.
constexpr size_t kAnnivParserMaxTimeText = 32;

// Booleans read as 1 or 0, and anything SNSConvertUtil cannot make a number gives nullopt, so
// callers can tell "absent" from 0.
std::optional<int64_t> annivParserNumber(const Value& v) {
  if (v.isBool()) return v.boolValue() ? 1 : 0;
  Value n = SNSConvertUtil::numberWithObject(v);
  if (!n.isNumber() && !n.isBool()) return std::nullopt;
  return n.int64Value();
}

std::optional<std::string> annivParserString(const Value& v) {
  if (!v.isString()) return std::nullopt;
  return v.string();
}

// A missing or non-numeric value gives the fallback; any non-zero number is true.
bool annivParserBool(const Value& v, bool fallback) {
  auto n = annivParserNumber(v);
  return n ? *n != 0 : fallback;
}

// The leading integer of a text as integerValue reads it (0 when there is none; clamped).
int64_t annivParserLeadingInteger(const std::string& text) {
  // Only leading spaces are skipped. "12abc" reads 12, text with no leading digits reads 0, and an
  // out-of-range number comes back as strtoll's clamped value.
  errno = 0;
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  long long v = std::strtoll(begin, &end, 10);
  if (end == begin) return 0;
  return v;
}

// Splitting stops after limit pieces, so with limit 4 any text of four or more parts yields four
// pieces, and the caller can reject it by count.
std::vector<std::string> annivParserSplit(const std::string& text, char separator, size_t limit) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < limit) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// Old reminders are removed first. Each day count becomes a reminder at -days × kSecondsPerDay,
// indexed 0, 1, 2… If the database cannot create one, the rest are skipped.
void annivParserReplaceReminders(const std::shared_ptr<THAnniversaryData>& anniversary,
                                 const std::vector<int32_t>& dayCounts) {
  auto db = THAnniversaryDataBase::sharedDataBase();
  for (const auto& r : anniversary->reminders()) db->removeReminder(r);
  int32_t index = 0;
  for (int32_t days : dayCounts) {
    auto reminder = db->newRemindData();
    if (!reminder) return;
    reminder->setIndex(index++);
    reminder->setOffsetTimeInterval(-static_cast<double>(days) * THAnniversaryParser::kSecondsPerDay);
    anniversary->addRemindersObject(reminder);
  }
}

}  // namespace

// Type 1 is split by subKind: 1 love, 2 or 3 birthday, 4 wedding. Types 2–5 map directly. Anything
// else gives nullopt, and callers then leave the kind unchanged.
std::optional<int32_t> THAnniversaryParser::itemKind(int32_t serverType, int64_t subKind) {
  switch (serverType) {
    case 1:
      if (subKind == 1) return kTHAnniversaryLove;
      if (subKind == 2 || subKind == 3) return kTHAnniversaryBirthday;
      if (subKind == 4) return kTHAnniversaryWedding;
      return std::nullopt;
    case 2:
      return kTHAnniversaryFestival;
    case 3:
      return kTHAnniversaryCustom;
    case 4:
      return kTHAnniversaryLoveMilestone;
    case 5:
      return kTHAnniversaryRecommended;
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> THAnniversaryParser::recommendationKind(int32_t serverType, int64_t subKind) {
  // For recommendations, type 4 means a milestone record rather than a love milestone.
  if (serverType == 4) return kTHAnniversaryMilestoneRecord;
  return itemKind(serverType, subKind);
}

std::optional<platform::Date> THAnniversaryParser::dateFromLunarTime(const std::string& time, bool leap) {
  if (time.size() > kAnnivParserMaxTimeText) return std::nullopt;
  auto parts = annivParserSplit(time, '-', 4);
  // Exactly three parts are needed: "2020-5-12" passes, while "2020-5" and "2020-5-12-1" are
  // refused.
  if (parts.size() != 3) return std::nullopt;
  int64_t n[3];
  for (int i = 0; i < 3; ++i) {
    if (parts[i].empty()) return std::nullopt;
    n[i] = annivParserLeadingInteger(parts[i]);
  }
  // Only dates the calendar can hold: no repair loops over absurd months or days.
  if (n[0] < SLLunarCalendarUtil::kFirstTableYear || n[0] > SLLunarCalendarUtil::kLastTableYear) return std::nullopt;
  // Months run 1–12 and days 1–30, the longest lunar month.
  if (n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > 30) return std::nullopt;
  SLLunarDate lunar = SLLunarDate::lunarDateWithYear(static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]),
                                                     static_cast<int32_t>(n[2]), leap);
  return SLLunarCalendarUtil::dateFromLunarDate(lunar);
}

std::optional<platform::Date> THAnniversaryParser::dateFromSolarTime(const std::string& time) {
  if (time.size() > kAnnivParserMaxTimeText) return std::nullopt;
  return SLDateUtil::convertToDateFromString(time, "yyyy-MM-dd");
}

std::vector<int32_t> THAnniversaryParser::dayCountsFromRemindText(const std::string& text) {
  std::vector<int32_t> out;
  size_t start = 0;
  // The text is read as "|"-separated day counts, for example "0|3|7" gives {0, 3, 7}. Empty
  // parts, such as those from "3||7" or a trailing "|", are skipped, counts outside
  // 0–kMaxReminderDays are dropped, and reading stops once kMaxReminders are kept.
  while (out.size() < kMaxReminders && start <= text.size()) {
    size_t at = text.find('|', start);
    const std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!part.empty()) {
      const int64_t days = annivParserLeadingInteger(part);
      if (days >= 0 && days <= kMaxReminderDays) out.push_back(static_cast<int32_t>(days));
    }
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

std::shared_ptr<THAnniversaryData> THAnniversaryParser::anniversaryDataWithSourceData(const Value& item, int32_t index,
                                                                                      bool needUpdate,
                                                                                      bool needSearch) {
  if (!item.isDictionary()) return nullptr;
  auto id = annivParserNumber(item["id"]);
  if (!id) return nullptr;
  const int64_t identifier = *id;
  auto db = THAnniversaryDataBase::sharedDataBase();
  std::shared_ptr<THAnniversaryData> anniversary;
  // When searching, an item whose id the database already holds is skipped unless needUpdate is
  // set. Otherwise the stored record is reused, or a new one is made.
  if (needSearch) {
    anniversary = db->anniversaryWithIdentifier(identifier);
    if (anniversary && !needUpdate) return nullptr;
  }
  if (!anniversary) {
    anniversary = db->newAnniversaryData();
    if (!anniversary) return nullptr;
    anniversary->setIdentifier(identifier);
  }
  anniversary->setIndex(index);
  if (auto type = annivParserNumber(item["type"])) {
    // The kind comes from the "type" value together with the item's id.
    if (auto kind = itemKind(static_cast<int32_t>(*type), identifier)) anniversary->setType(*kind);
  }
  if (auto lunar = annivParserNumber(item["lunar"])) anniversary->setIsLunarDate(*lunar != 0);
  if (auto name = annivParserString(item["name"])) anniversary->setName(*name);

  const auto time = annivParserString(item["time"]);
  // A missing or empty time clears the date. A lunar record reads it as a lunar date using "leap",
  // and any other as yyyy-MM-dd.
  if (!time || time->empty()) {
    anniversary->setDate(std::nullopt);
  } else if (anniversary->isLunarDate()) {
    anniversary->setDate(dateFromLunarTime(*time, annivParserBool(item["leap"], false)));
  } else {
    anniversary->setDate(dateFromSolarTime(*time));
  }
  if (auto uin = SNSConvertUtil::stringWithObject(item["uin"])) anniversary->setOwnerUin(*uin);

  const auto reminder = annivParserNumber(item["reminder"]);
  const auto remind = annivParserString(item["remind"]);
  // Reminders are replaced only when "reminder" is above 0 and "remind" holds at least one usable
  // count; otherwise the stored reminders are left as they are.
  if (reminder && *reminder > 0 && remind) {
    auto counts = dayCountsFromRemindText(*remind);
    if (!counts.empty()) annivParserReplaceReminders(anniversary, counts);
  }
  return anniversary;
}

std::optional<std::vector<std::shared_ptr<THAnniversaryData>>> THAnniversaryParser::anniversariesWithSourceData(
    const Value& json, bool fromAnnsList) {
  if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) {
    // The flag is set on every call, and becomes false when the reply is not a dictionary or lacks
    // "festremind".
    home->festivalRemindEnable = json.isDictionary() && annivParserBool(json["festremind"], false);
  }
  auto db = THAnniversaryDataBase::sharedDataBase();
  db->removeAllAnniversary();
  db->removeAllExtendAnns();
  std::vector<std::shared_ptr<THAnniversaryData>> out;
  const Value memos = json.isDictionary() ? SNSConvertUtil::arrayWithObject(json["memos"]) : Value();
  const Value top = json.isDictionary() ? SNSConvertUtil::arrayWithObject(json["top"]) : Value();
  size_t memoCount = 0;
  if (memos.isArray()) {
    memoCount = memos.size();
    // Outside the list screen only the first memo is parsed. The memo count still sets where top
    // indices start: with 5 memos, top items begin at index 5.
    const size_t limit = std::min(memoCount, fromAnnsList ? kMaxListItems : size_t{1});
    for (size_t i = 0; i < limit; ++i) {
      if (auto a = anniversaryDataWithSourceData(memos.at(i), static_cast<int32_t>(i), false, false)) out.push_back(a);
    }
  }
  if (top.isArray()) {
    const size_t limit = std::min(top.size(), kMaxListItems);
    for (size_t i = 0; i < limit; ++i) {
      const auto index = static_cast<int32_t>(std::min(memoCount, kMaxListItems) + i);
      // Top items search the database, so an id already stored is not returned a second time.
      if (auto a = anniversaryDataWithSourceData(top.at(i), index, false, true)) out.push_back(a);
    }
  }
  // Recommendations are read only when the reply has a memos or top array.
  if (memos.isArray() || top.isArray()) {
    const Value recommend = SNSConvertUtil::arrayWithObject(json["recommend"]);
    if (recommend.isArray()) {
      const size_t limit = std::min(recommend.size(), kMaxListItems);
      for (size_t i = 0; i < limit; ++i) parseAndSaverecommendAnniversaryWithSourceData(recommend.at(i));
    }
  }
  // The database is saved even when nothing was parsed, in which case nullopt is returned.
  db->save();
  if (out.empty()) return std::nullopt;
  return out;
}

std::shared_ptr<THAnniversaryData> THAnniversaryParser::anniversaryDetailDataWithSourceData(
    const Value& json, const std::shared_ptr<THAnniversaryData>& anniversary) {
  if (!anniversary) return nullptr;
  std::vector<int32_t> counts;
  const Value memorial = json.isDictionary() ? SNSConvertUtil::dictionaryWithObject(json["memoralday"]) : Value();
  // A reply without the object says nothing about the reminders: they stay as they are.
  if (!memorial.isDictionary()) return anniversary;
  if (annivParserBool(memorial["reminder"], false)) {
    const Value remind = SNSConvertUtil::arrayWithObject(memorial["remind"]);
    const size_t limit = remind.isArray() ? std::min(remind.size(), kMaxReminders) : 0;
    for (size_t i = 0; i < limit; ++i) {
      auto days = annivParserNumber(remind.at(i));
      if (days && *days >= 0 && *days <= kMaxReminderDays) counts.push_back(static_cast<int32_t>(*days));
    }
  }
  annivParserReplaceReminders(anniversary, counts);
  return anniversary;
}

// The same day counts come back as seconds before the day, for example 1 gives -1 ×
// kSecondsPerDay. The result is empty when reminders are off or the object is missing.
std::vector<double> THAnniversaryParser::festivalAnniversaryDetailDataWithSourceData(const Value& json) {
  std::vector<double> out;
  const Value memorial = json.isDictionary() ? SNSConvertUtil::dictionaryWithObject(json["memoralday"]) : Value();
  if (!memorial.isDictionary() || !annivParserBool(memorial["reminder"], false)) return out;
  const Value remind = SNSConvertUtil::arrayWithObject(memorial["remind"]);
  const size_t limit = remind.isArray() ? std::min(remind.size(), kMaxReminders) : 0;
  for (size_t i = 0; i < limit; ++i) {
    auto days = annivParserNumber(remind.at(i));
    if (days && *days >= 0 && *days <= kMaxReminderDays) out.push_back(-static_cast<double>(*days) * kSecondsPerDay);
  }
  return out;
}

std::shared_ptr<THAnniversaryLoveExtendData> THAnniversaryParser::parseAndSaverecommendAnniversaryWithSourceData(
    const Value& item) {
  if (!item.isDictionary()) return nullptr;
  auto extend = THAnniversaryDataBase::sharedDataBase()->newLoveExtendData();
  if (!extend) return nullptr;
  if (auto name = annivParserString(item["name"])) extend->setName(*name);
  if (auto desc = annivParserString(item["desc"])) extend->setDesc(*desc);
  if (auto count = annivParserNumber(item["count"])) extend->setNumDays(static_cast<int32_t>(*count));
  const auto sub = annivParserNumber(item["sub_type"]);
  // Only a positive sub_type becomes the recommendation id; it also chooses the kind, with 0 used
  // when absent.
  if (sub && *sub > 0) extend->setRecommendID(std::to_string(*sub));
  if (auto type = annivParserNumber(item["type"])) {
    if (auto kind = recommendationKind(static_cast<int32_t>(*type), sub ? *sub : 0)) {
      extend->setType(*kind);
    }
  }
  if (auto lunar = annivParserNumber(item["lunar"])) extend->setIsLunar(*lunar != 0);
  return extend;
}

// A new object is returned even for a non-dictionary item, with only its default fields. The time
// is read as a solar yyyy-MM-dd text.
std::shared_ptr<THAnniversary> THAnniversaryParser::anniversaryWithSourceData(const Value& item) {
  auto a = std::make_shared<THAnniversary>();
  if (!item.isDictionary()) return a;
  if (auto id = annivParserNumber(item["id"])) a->identifier = *id;
  if (auto time = annivParserString(item["time"])) a->date = dateFromSolarTime(*time);
  a->name = annivParserString(item["name"]).value_or("");
  a->isLunarDate = annivParserBool(item["lunar"], false);
  a->hasReminder = annivParserBool(item["reminder"], false);
  a->creatorUin = SNSConvertUtil::stringWithObject(item["uin"]);
  return a;
}
