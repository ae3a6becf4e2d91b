#pragma once
// THScoreParser: the couple's score as a sent chat message's reply carries it: "exp" is the total
// (taken as it stands) and "expDetail" holds today's figures under "basicExp", "loginexp",
// "opExp" and "totalExp". The settings' score answer is read by the score service instead, which
// scales its total and spells the login figure "loginExp".

#include <memory>

#include "platform/foundation/Value.h"

class THScore;

class THScoreParser {
 public:
  // None when the reply has no numeric "exp", even when it has an "expDetail".
  static std::shared_ptr<THScore> scoreWithSourceData(const platform::Value& json);
};
