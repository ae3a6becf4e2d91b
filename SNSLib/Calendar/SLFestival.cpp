/*
 * Builds festival values, either from a month and a day, or from a month with a week order and a
 * weekday.
 */
#include "SNSLib/Calendar/SLFestival.h"

SLFestival::SLFestival(std::string name, int32_t type, int32_t month, int32_t day, int32_t priority)
    : name_(std::move(name)), type_(type), priority_(priority), month_(month), day_(day) {}

SLFestival::SLFestival(std::string name, int32_t type, int32_t month, int32_t day, int32_t weekOrder, int32_t weekday,
                       int32_t priority)
    : name_(std::move(name)),
      type_(type),
      priority_(priority),
      month_(month),
      day_(day),
      weekOrder_(weekOrder),
      weekday_(weekday) {}

SLFestival SLFestival::createWithWeek(std::string name, int32_t type, int32_t month, int32_t weekOrder, int32_t weekday,
                                      int32_t priority) {
  // The day is fixed at 0 because rules of the week kind are matched by weekOrder and weekday.
  return SLFestival(std::move(name), type, month, 0, weekOrder, weekday, priority);
}
