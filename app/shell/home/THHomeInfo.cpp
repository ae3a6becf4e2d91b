/*
 * Builds a multi-line debug text of the counters, the picture, the anniversary count and both
 * users, printing "(null)" for each absent part.
 */
#include "app/shell/home/THHomeInfo.h"

#include <fmt/format.h>

std::string THHomeInfo::description() const {
  return fmt::format("\nunreadSharedNum:{}\nunreadMessageNum:{}\nphotoUrl: {} \naniversaries {} \nuserInfo: {}\npairUserInfo:{}",
                     unreadSharedFeedsNum, unreadMessageNum, photoUrl.value_or("(null)"),
                     anniversaries.isNull() ? "(null)" : std::to_string(anniversaries.size()) + " items",
                     userInfo ? userInfo->description() : "(null)", pairInfo ? pairInfo->description() : "(null)");
}
