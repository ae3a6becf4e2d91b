/*
 * Builds the couple's score model from the settings CGI answer and sends that request through the
 * shared request helper. sharedService creates one process-wide instance on first use.
 * getHouseScoreInfoWithBlock hands a parser lambda to THServiceRequest::send. That parser runs
 * only on a successful reply and stores the resulting THScore as the reply's userInfo before the
 * caller's block sees the reply.
 */
#include "app/shell/settings/THScoreInfoService.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THServiceRequest.h"
#include "platform/foundation/Immortal.h"

namespace {

platform::Immortal<std::shared_ptr<THScoreInfoService>> gScoreInfoServiceInstance;

// Reads a number under the key through numberWithObject. When the conversion yields null the
// figure is 0, so every field of the THScore gets a definite value.
int64_t scoreInfoFigure(const platform::Value& dictionary, const char* key) {
  platform::Value number = SNSConvertUtil::numberWithObject(dictionary[key]);
  return number.isNull() ? 0 : number.int64Value();
}

}  // namespace

std::shared_ptr<THScoreInfoService> THScoreInfoService::sharedService() {
  // Created on the first call only; every later call returns the same pointer.
  if (!*gScoreInfoServiceInstance) *gScoreInfoServiceInstance = std::make_shared<THScoreInfoService>();
  return *gScoreInfoServiceInstance;
}

std::shared_ptr<THScore> THScoreInfoService::scoreWithSettingData(const platform::Value& json) {
  auto score = std::make_shared<THScore>();
  const platform::Value detail = SNSConvertUtil::dictionaryWithObject(json["expDetail"]);
  // Each of today's figures is taken unscaled, unlike the total below.
  score->basicDayScore = scoreInfoFigure(detail, "basicExp");
  score->loginScore = scoreInfoFigure(detail, "loginExp");
  score->operationScore = scoreInfoFigure(detail, "opExp");
  score->todayEarnScore = scoreInfoFigure(detail, "totalExp");
  const platform::Value house = SNSConvertUtil::dictionaryWithObject(json["house"]);
  // The server counts tenths: the whole 64-bit number divided by ten and cut towards zero (125
  // gives 12, -5 gives 0). Integer division keeps every digit of a large counter, which a
  // single-precision figure would round away.
  score->totalScore = scoreInfoFigure(house, "exp") / 10;
  return score;
}

void THScoreInfoService::getHouseScoreInfoWithBlock(Block block) {
  THServiceRequest::send(
      kCgiName, std::string(kCommand), "GET", THServiceRequest::commonParameters(), nullptr,
      [](THBaseServiceResponse& response, const platform::Value& json) {
        // The lambda captures nothing, so it does not depend on the service object staying alive
        // while the request is in flight.
        response.setUserInfo(scoreWithSettingData(json));
      },
      std::move(block));
}
