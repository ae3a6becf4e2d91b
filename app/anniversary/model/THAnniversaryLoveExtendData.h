#pragma once
// THAnniversaryLoveExtendData: a recommended anniversary the server suggests with the list (a day
// count from the love day, or a fixed kind the couple has not set yet).

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"

class THAnniversaryLoveExtendData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THAnniversaryLoveExtendData";

  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(std::string, desc, setDesc)
  TWYN_ATTRIBUTE(int32_t, numDays, setNumDays)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(std::string, recommendID, setRecommendID)
  TWYN_ATTRIBUTE(bool, isLeap, setIsLeap)
  TWYN_ATTRIBUTE(bool, isLunar, setIsLunar)
  TWYN_ATTRIBUTE(int32_t, type, setType)
};
