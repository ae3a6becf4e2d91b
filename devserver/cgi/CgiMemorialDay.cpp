// The anniversary CGIs ("twyn.cgireq.memoralday"): the list, the reminders of one anniversary or
// of the festivals, save, custom delete, festival reminders on and off; and the reminder pushes.

#include "devserver/cgi/CgiMemorialDay.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Brio/PackUvo.h"
#include "Brio/UniAttribute.h"
#include "Brio/hxp/PUSHAPI.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// With type 2, this subtype makes the detail call answer the couple's festival reminders instead
// of looking up an anniversary id.
constexpr int32_t kCgiMemorialFestivalSubtype = 201;
// Upper bound on the "time" text; longer values fail validation before any scanning.
constexpr size_t kCgiMemorialMaxTimeBytes = 16;

// A decimal number of at most 9 digits.
std::optional<int64_t> cgiMemorialNumber(const std::optional<std::string>& text) {
  // Only plain digits pass: no sign, space or empty text. Nine digits keep the value under 10^9,
  // so strtoll cannot overflow and the later casts to int32_t and uint64_t keep it; "007" gives 7.
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  if (!std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::strtoll(text->c_str(), nullptr, 10);
}

// "y-m-d" with numbers (the app writes four-digit years and two-digit months and days).
bool cgiMemorialValidTime(const std::string& time) {
  // Accepts exactly three non-empty digit runs split by '-', with no calendar check: "1-2-3"
  // passes, "1--3" fails at the second dash, "1-2-" fails the closing digit check, "1-2-3-4" ends
  // with four parts.
  if (time.empty() || time.size() > kCgiMemorialMaxTimeBytes) return false;
  int parts = 1;
  bool digit = false;
  for (char c : time) {
    if (c == '-') {
      if (!digit) return false;
      ++parts;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return parts == 3 && digit;
}

// Day counts joined by "_": each 0, 1, 2, 3 or 7; at most three. Nothing when malformed.
std::optional<std::vector<int32_t>> cgiMemorialRemindDays(const std::optional<std::string>& reminder,
                                                          const std::optional<std::string>& remind) {
  std::vector<int32_t> days;
  // An absent or "0" reminder means no reminders, whatever "remind" holds; any other value
  // requires a valid "remind", and an empty one fails because its single part is empty.
  if (reminder.value_or("0") == "0") return days;
  const std::string text = remind.value_or("");
  size_t start = 0;
  while (true) {
    size_t at = text.find('_', start);
    auto n = cgiMemorialNumber(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    // Duplicates pass: "1_1" gives {1, 1}.
    if (!n || (*n != 0 && *n != 1 && *n != 2 && *n != 3 && *n != 7)) return std::nullopt;
    days.push_back(static_cast<int32_t>(*n));
    // Checked after the push, so a fourth day rejects the whole text: "1_3_7" gives {1, 3, 7},
    // "1_3_7_0" gives nothing.
    if (days.size() > kCgiMemorialMaxReminders) return std::nullopt;
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return days;
}

Value cgiMemorialDaysArray(const std::vector<int32_t>& days) {
  Value out = Value::emptyArray();
  for (int32_t d : days) out.push(Value(d));
  return out;
}

CgiCoupleWorld::MemorialDay* cgiMemorialFind(CgiCoupleWorld::Couple& couple, uint64_t id) {
  for (auto& d : couple.memorialDays) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// A caller without a couple answers kCgiMemorialNotPaired, as every handler here checks first.
CgiReply cgiMemorialList(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  return CgiReply::ok(memorialDayListFields(*couple));
}

// Both "type" and "subtype" must be numbers. Any pair other than type 2 with the festival subtype
// treats the subtype as an anniversary id, whatever the type says.
CgiReply cgiMemorialDetail(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  auto type = cgiMemorialNumber(request.param("type"));
  auto subtype = cgiMemorialNumber(request.param("subtype"));
  if (!type || !subtype) return CgiReply::error(kCgiMemorialBadRequest, "bad anniversary");
  Value memorial = Value::emptyDictionary();
  if (*type == 2 && *subtype == kCgiMemorialFestivalSubtype) {
    // Reminders count as on only when the switch is on and at least one day is kept; a switch
    // turned on with no days reads as off.
    memorial.set("reminder", couple->festivalRemind && !couple->festivalRemindDays.empty());
    memorial.set("remind", cgiMemorialDaysArray(couple->festivalRemindDays));
  } else {
    const CgiCoupleWorld::MemorialDay* day = cgiMemorialFind(*couple, static_cast<uint64_t>(*subtype));
    if (!day) return CgiReply::error(kCgiMemorialBadRequest, "no such anniversary");
    memorial.set("reminder", !day->remindDays.empty());
    memorial.set("remind", cgiMemorialDaysArray(day->remindDays));
  }
  Value fields = Value::emptyDictionary();
  fields.set("memoralday", memorial);
  return CgiReply::ok(fields);
}

// Saves one anniversary: type 1, 3 or 5 with a valid time and reminders. Type 1 needs a subtype of
// 1 to 4 and may leave the name empty; the other types need a name of at most
// kCgiMemorialMaxNameBytes.
CgiReply cgiMemorialSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  auto type = cgiMemorialNumber(request.param("type"));
  auto subtype = cgiMemorialNumber(request.param("subtype"));
  const std::string time = request.param("time").value_or("");
  const std::string name = request.param("name").value_or("");
  auto days = cgiMemorialRemindDays(request.param("reminder"), request.param("remind"));
  if (!type || !subtype || (*type != 1 && *type != 3 && *type != 5) || !cgiMemorialValidTime(time) || !days ||
      name.size() > kCgiMemorialMaxNameBytes || (*type != 1 && name.empty()) ||
      (*type == 1 && (*subtype < 1 || *subtype > 4))) {
    return CgiReply::error(kCgiMemorialBadRequest, "bad anniversary");
  }
  // A positive subtype that matches an id updates that entry, its type included; otherwise a new
  // entry is made, and only new entries meet the kMaxEntries cap.
  CgiCoupleWorld::MemorialDay* day = *subtype > 0 ? cgiMemorialFind(*couple, static_cast<uint64_t>(*subtype)) : nullptr;
  if (!day) {
    if (couple->memorialDays.size() >= CgiCoupleWorld::kMaxEntries) {
      return CgiReply::error(kCgiMemorialBadRequest, "too many anniversaries");
    }
    CgiCoupleWorld::MemorialDay fresh;
    // Type 1 takes its subtype as the id, so saving type 1 subtype 2 twice updates one entry;
    // other types draw the next world-wide id, ignoring a subtype that matched nothing.
    fresh.id = *type == 1 ? static_cast<uint64_t>(*subtype) : world.nextMemorialId++;
    fresh.creator = request.uin;
    couple->memorialDays.push_back(fresh);
    day = &couple->memorialDays.back();
  }
  day->type = static_cast<int32_t>(*type);
  // A type 1 save with an empty name keeps the earlier name.
  if (!name.empty() || *type != 1) day->name = name;
  day->date = time;
  day->lunar = request.param("lunar").value_or("0") == "1";
  // The leap flag is kept only for lunar dates; a solar date always clears it.
  day->leap = day->lunar && request.param("leap").value_or("0") == "1";
  day->remindDays = *days;
  Value fields = Value::emptyDictionary();
  fields.set("memoralday", memorialDayItem(*day));
  return CgiReply::ok(fields);
}

// Removes the entry whose id equals "subtype", of any type; an unknown id answers
// kCgiMemorialBadRequest.
CgiReply cgiMemorialDelete(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  auto subtype = cgiMemorialNumber(request.param("subtype"));
  if (!subtype) return CgiReply::error(kCgiMemorialBadRequest, "bad anniversary");
  auto& days = couple->memorialDays;
  auto it = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.id == static_cast<uint64_t>(*subtype); });
  if (it == days.end()) return CgiReply::error(kCgiMemorialBadRequest, "no such anniversary");
  days.erase(it);
  return CgiReply::ok();
}

CgiReply cgiMemorialReminderSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  auto days = cgiMemorialRemindDays(request.param("reminder"), request.param("remind"));
  // Only type "2" is taken. The switch is turned on even when "reminder" is "0" and the day list
  // ends up empty.
  if (request.param("type").value_or("") != "2" || !days) {
    return CgiReply::error(kCgiMemorialBadRequest, "bad reminders");
  }
  couple->festivalRemind = true;
  couple->festivalRemindDays = *days;
  return CgiReply::ok();
}

CgiReply cgiMemorialReminderDelete(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(kCgiMemorialNotPaired, "not paired");
  if (request.param("type").value_or("") != "2") return CgiReply::error(kCgiMemorialBadRequest, "bad reminders");
  couple->festivalRemind = false;
  couple->festivalRemindDays.clear();
  return CgiReply::ok();
}

// One recommendation dictionary; "lunar" is always 0 for these suggestions.
Value cgiMemorialRecommendation(const char* name, const char* desc, int32_t count, int32_t subType, int32_t type) {
  Value r = Value::emptyDictionary();
  r.set("name", name);
  r.set("desc", desc);
  r.set("count", count);
  r.set("sub_type", subType);
  r.set("type", type);
  r.set("lunar", 0);
  return r;
}

}  // namespace

// Days are joined with "|" here while requests separate them with "_": {1, 3} is sent as "1|3".
// "leap" appears only for lunar dates, and "reminder" is 1 whenever any day is kept.
Value memorialDayItem(const CgiCoupleWorld::MemorialDay& day) {
  Value item = Value::emptyDictionary();
  item.set("id", static_cast<int64_t>(day.id));
  item.set("type", day.type);
  item.set("lunar", day.lunar ? 1 : 0);
  item.set("name", day.name);
  item.set("time", day.date);
  if (day.lunar) item.set("leap", day.leap ? 1 : 0);
  item.set("uin", std::to_string(day.creator));
  item.set("reminder", day.remindDays.empty() ? 0 : 1);
  std::string remind;
  for (int32_t d : day.remindDays) {
    if (!remind.empty()) remind += "|";
    remind += std::to_string(d);
  }
  item.set("remind", remind);
  return item;
}

namespace {

// Days from today (the couple's day, China time, on the server's clock) to the next time the
// month and day of a "yyyy-MM-dd" day come round, counted on a year of 12 months of 31 days,
// which keeps the order; a day that cannot be read comes last.
int64_t cgiMemorialDaysAhead(const std::string& date) {
  int y = 0, m = 0, d = 0;
  // The year must parse but plays no part; a month or day out of range, or text that is not three
  // numbers, sorts last through INT64_MAX.
  if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) {
    return INT64_MAX;
  }
  constexpr int64_t kChinaOffset = 8 * 3600;
  // Today is taken from the wall clock shifted by eight hours, then floored to a whole day.
  const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(static_cast<int64_t>(platform::Clock::wallTime()) + kChinaOffset))));
  // Each month gets 31 slots, so results are not real day counts but keep the order; adding 372
  // before the remainder keeps earlier dates non-negative: today month 3 day 5 gives 66, a date of
  // month 3 day 1 gives 62, and (62 - 66 + 372) % 372 = 368, almost a year ahead; today's own
  // month and day give 0.
  const int64_t now = (static_cast<unsigned>(today.month()) - 1) * 31 + static_cast<unsigned>(today.day()) - 1;
  const int64_t then = (m - 1) * 31 + d - 1;
  return (then - now + 12 * 31) % (12 * 31);
}

Value memorialDayListFieldsOrdered(const CgiCoupleWorld::Couple& couple) {
  // The list comes nearest first, as the app shows it.
  std::vector<const CgiCoupleWorld::MemorialDay*> ordered;
  for (const auto& d : couple.memorialDays) ordered.push_back(&d);
  // stable_sort keeps the stored order among entries the same distance ahead, including all
  // unreadable ones.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    return cgiMemorialDaysAhead(a->date) < cgiMemorialDaysAhead(b->date);
  });
  Value memos = Value::emptyArray();
  for (const auto* d : ordered) memos.push(memorialDayItem(*d));
  return memos;
}

}  // namespace

// Wraps the ordered list with the suggestions. The wedding suggestion is left out once a type 1
// entry with id 4 exists; the two day-count suggestions are always sent, and "top" is always
// empty.
Value memorialDayListFields(const CgiCoupleWorld::Couple& couple) {
  Value memos = memorialDayListFieldsOrdered(couple);
  Value recommend = Value::emptyArray();
  const bool hasWedding = std::any_of(couple.memorialDays.begin(), couple.memorialDays.end(),
                                      [](const auto& d) { return d.type == 1 && d.id == 4; });
  if (!hasWedding) recommend.push(cgiMemorialRecommendation("结婚纪念日", "记住你们的婚礼", 0, 4, 1));
  recommend.push(cgiMemorialRecommendation("相恋100天", "在一起的第100天", 100, 100, 4));
  recommend.push(cgiMemorialRecommendation("相恋1000天", "在一起的第1000天", 1000, 1000, 4));
  Value fields = Value::emptyDictionary();
  fields.set("festremind", couple.festivalRemind ? 1 : 0);
  fields.set("memos", memos);
  fields.set("top", Value::emptyArray());
  fields.set("recommend", recommend);
  return fields;
}

// The type travels as decimal text and "ts" as the current wall-clock seconds; "data" is the JSON
// of {"id"}, or "{}" if writing it fails.
platform::Data memorialDayReminderPushBytes(int32_t type, uint64_t id, const std::string& alert) {
  Value data = Value::emptyDictionary();
  data.set("id", static_cast<int64_t>(id));
  UniAttribute attributes;
  UniAttribute::setInAttributes(Value(alert), attributes, "alert");
  UniAttribute::setInAttributes(Value(std::to_string(type)), attributes, "type");
  UniAttribute::setInAttributes(Value(std::to_string(static_cast<int64_t>(platform::Clock::wallTime()))), attributes,
                                "ts");
  UniAttribute::setInAttributes(Value(platform::Json::write(data).value_or("{}")), attributes, "data");
  return attributes.attributeData();
}

size_t pushMemorialDayReminder(KynDevServer& server, uint64_t uin, int32_t type, uint64_t id,
                               const std::string& alert) {
  // The count is whatever pushMessages answers for this one message.
  return server.pushMessages(uin, {memorialDayReminderPushBytes(type, id, alert)});
}

void addMemorialDayHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_memorialday_get_v3", cgiMemorialList);
  backend.setHandler("twyn_memorialday_get_detail", cgiMemorialDetail);
  backend.setHandler("twyn_memorialday_set_v2", cgiMemorialSet);
  backend.setHandler("twyn_memoralday_custom_del", cgiMemorialDelete);
  backend.setHandler("twyn_reminder_set", cgiMemorialReminderSet);
  backend.setHandler("twyn_reminder_delete", cgiMemorialReminderDelete);
}
