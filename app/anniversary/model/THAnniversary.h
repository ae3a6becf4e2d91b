#pragma once
// THAnniversary: an anniversary in memory only (read from a reply item, copied between screens).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Calendar/SLLunarDate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THAnniversary : public platform::ValueObject {
 public:
  std::string className() const override { return "THAnniversary"; }

  std::optional<platform::Date> date;
  std::optional<SLLunarDate> lunarDate;
  bool isLunarDate = false;
  bool isLeapYear = false;
  bool isLeapMonth = false;
  int64_t identifier = 0;
  int32_t type = 0;
  std::string name;
  bool hasReminder = true;
  std::optional<std::string> anniversaryUin;
  std::optional<std::string> creatorUin;
  std::vector<platform::Value> remindsList;
  std::optional<std::string> reviewStr;
  std::optional<std::string> remindMusicStr;
  bool isIntialized = true;

  std::shared_ptr<THAnniversary> deepCopyAnniversary() const;
  // "date: ...\nisLunarDate: ...\nidentifier: ...\nname: ...\nhasReminder: ...\ncreatorUin: ...\nanniversary: ...".
  std::string description() const;
};

// One suggested anniversary of the recommendation list, handed to the edit screen.
class THRecommendAnInfo : public platform::ValueObject {
 public:
  std::string className() const override { return "THRecommendAnInfo"; }

  std::string recommendTitleStr;  // "设置<name>"
  std::string anniversaryStr;     // the name
  int64_t annID = 0;              // -1: the fixed first entry of the list
  int32_t type = 0;               // 5 or 6; 0 when not set
};
