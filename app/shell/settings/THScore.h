#pragma once
// THScore: the couple's love score. The total decides the rank; the four day figures are today's
// points by kind.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class THScore : public platform::ValueObject {
 public:
  std::string className() const override { return "THScore"; }

  int32_t totalScore = 0;
  int32_t basicDayScore = 0;
  int32_t loginScore = 0;
  int32_t operationScore = 0;
  int32_t todayEarnScore = 0;

  std::string description() const;
};
