#pragma once
// The anniversary tests' store: the couple's store file of 10001 and 10002 with the anniversary
// entities, the device zone pinned to Asia/Shanghai, and a manual clock set to a wall time there.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "app/anniversary/THAnniversaryModule.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"

namespace annivtest {

inline void installAnniversaryStore() {
  ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
  SNSCoreData::resetForTesting();
  THAnniversaryModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
  ASSERT_NE(SNSCoreData::sharedCoreData()->context(), nullptr);
}

// 00:00 (plus hours) of a day in the device zone.
inline platform::Date day(int y, int m, int d, double hours = 0) {
  return SLDateUtil::dateWithYear(y, m, d).addingTimeInterval(hours * 3600);
}

inline std::string text(const std::optional<platform::Date>& date) {
  return date ? SLDateUtil::convertToStringFromDate(*date, std::string("yyyy-MM-dd")) : "none";
}

}  // namespace annivtest
