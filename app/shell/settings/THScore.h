#pragma once
// THScore: the couple's love score. The total decides the rank; the four day figures are today's
// points by kind.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class THScore : public platform::ValueObject {
 public:
  std::string className() const override { return "THScore"; }

  // Server counters, kept 64-bit.
  int64_t totalScore = 0;
  int64_t basicDayScore = 0;
  int64_t loginScore = 0;
  int64_t operationScore = 0;
  int64_t todayEarnScore = 0;

  std::string description() const;
};
