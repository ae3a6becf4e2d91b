#include "app/anniversary/model/THAnniversaryReminderData.h"

std::string THAnniversaryReminderData::remindDescription() const {
  return remindDescriptionForOffset(offsetTimeInterval());
}

std::string THAnniversaryReminderData::remindDescriptionForOffset(double offset) {
  if (offset == 0) return "当天(早上9:00)";
  if (offset == -86400) return "一天前(早上9:00)";
  if (offset == -172800) return "两天前(早上9:00)";
  if (offset == -259200) return "三天前(早上9:00)";
  if (offset == -604800) return "一星期前(早上9:00)";
  return "";
}
