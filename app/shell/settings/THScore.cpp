/*
 * Renders the five score counters as labelled name:value text, mostly one per line.
 */
#include "app/shell/settings/THScore.h"

#include <fmt/format.h>

std::string THScore::description() const {
  return fmt::format("\ntotalScore:{} \nbasicDayScore:{} \nloginScore:{} operationScore:{}\ntodayEarnScore:{}",
                     totalScore, basicDayScore, loginScore, operationScore, todayEarnScore);
}
