/*
 * Parses the score carried in a chat message reply. A non-dictionary reply, or one without a
 * numeric "exp", gives nullptr. Otherwise "exp" becomes the total without scaling, and each
 * "expDetail" figure that is present overwrites its THScore default.
 */
#include "app/shell/settings/THScoreParser.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/settings/THScore.h"

namespace {

// Sets the field only when the dictionary holds a number under the key.
void readScoreParserFigure(const platform::Value& detail, const char* key, int64_t& field) {
  platform::Value number = SNSConvertUtil::numberWithObject(detail[key]);
  if (!number.isNull()) field = number.int64Value();
}

}  // namespace

std::shared_ptr<THScore> THScoreParser::scoreWithSourceData(const platform::Value& json) {
  if (!json.isDictionary()) return nullptr;
  platform::Value exp = SNSConvertUtil::numberWithObject(json["exp"]);
  if (exp.isNull()) return nullptr;
  auto score = std::make_shared<THScore>();
  score->totalScore = exp.int64Value();
  platform::Value detail = SNSConvertUtil::dictionaryWithObject(json["expDetail"]);
  if (!detail.isNull()) {
    readScoreParserFigure(detail, "basicExp", score->basicDayScore);
    // The key is the lowercase "loginexp", so a detail that holds only "loginExp" leaves
    // loginScore at its default.
    readScoreParserFigure(detail, "loginexp", score->loginScore);
    readScoreParserFigure(detail, "opExp", score->operationScore);
    readScoreParserFigure(detail, "totalExp", score->todayEarnScore);
  }
  return score;
}
