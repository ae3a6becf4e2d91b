#pragma once
// A named festival and the rule by which it falls on a date.

#include <cstdint>
#include <string>

class SLFestival {
 public:
  // Rule kinds.
  static constexpr int32_t kTypeSolar = 1;                       // fixed solar month and day
  static constexpr int32_t kTypeLunar = 2;                       // fixed lunar month and day
  static constexpr int32_t kTypeSolarWithWeekAndDay = 3;         // n-th weekday of a solar month
  static constexpr int32_t kTypeLunarWithSpecialDayInMonth = 4;  // day 0: last day of a lunar month
  static constexpr int32_t kDefaultPriority = 5;

  SLFestival() = default;
  SLFestival(std::string name, int32_t type, int32_t month, int32_t day, int32_t priority = kDefaultPriority);
  SLFestival(std::string name, int32_t type, int32_t month, int32_t day, int32_t weekOrder, int32_t weekday,
             int32_t priority);
  static SLFestival createWithWeek(std::string name, int32_t type, int32_t month, int32_t weekOrder, int32_t weekday,
                                   int32_t priority = kDefaultPriority);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  // Higher sorts first; 1, 5 (the default) and 9 are in use.
  int32_t priority() const { return priority_; }
  void setPriority(int32_t priority) { priority_ = priority; }
  // Solar month for the solar kinds, lunar month for the lunar ones.
  int32_t month() const { return month_; }
  void setMonth(int32_t month) { month_ = month; }
  int32_t day() const { return day_; }
  void setDay(int32_t day) { day_ = day; }
  // The n-th occurrence of the weekday in the month (1 for the first).
  int32_t weekOrder() const { return weekOrder_; }
  void setWeekOrder(int32_t order) { weekOrder_ = order; }
  // Place of the day in its week, 1 being the calendar's first weekday.
  int32_t weekday() const { return weekday_; }
  void setWeekday(int32_t weekday) { weekday_ = weekday; }

  bool operator==(const SLFestival&) const = default;

 private:
  std::string name_;
  int32_t type_ = 0;
  int32_t priority_ = kDefaultPriority;
  int32_t month_ = 0;
  int32_t day_ = 0;
  int32_t weekOrder_ = 0;
  int32_t weekday_ = 0;
};
