// The play-together requests and the game's server calls withdrawn before their answers (every
// request is withdrawn at a relogin): each caller hears once, with the cancelled code, and
// nothing after.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/tests/HeldLoader.h"
#include "app/together/THNativeAdapters.h"
#include "app/together/THPlayTogetherInfoService.h"

namespace {


// Each case starts one request and hands expectWithdrawnOnce the start function with the same
// canned body. The cases share one info service, one adapter and one proxy.
TEST(WithdrawnTogetherRequestsTest, EveryCallerHearsOnceWithTheCancelledCode) {
  snstest::installHeldLoader();
  auto info = THPlayTogetherInfoService::sharedService();
  auto adapter = std::make_shared<THServiceNativeAdapter>();
  CgiTaskNativeProxy proxy("twyn_game_home", CgiTaskNativeProxy::kCommand);
  // The proxy's first callback records 0 for success, and the second records the code it is given.
  // Both cast the user data back to a vector, so the user data must point at a live vector before
  // a request starts.
  proxy.setCallbacks(
      [](const std::string&, void* codes) { static_cast<std::vector<int32_t>*>(codes)->push_back(0); },
      [](int code, const std::string&, void* codes) { static_cast<std::vector<int32_t>*>(codes)->push_back(code); });

  struct Case {
    const char* name;
    std::function<void(std::vector<int32_t>&)> start;
  };
  // Turns a case's vector into a completion block. A response adds its code, and a null response
  // adds 1, so every call is counted either way.
  auto relay = [](std::vector<int32_t>& codes) {
    return [&codes](const std::shared_ptr<THBaseServiceResponse>& r) { codes.push_back(r ? r->code() : 1); };
  };
  const std::vector<Case> cases = {
      {"list", [&](std::vector<int32_t>& codes) { info->getPlayTogetherListInfoWithBlock(relay(codes)); }},
      {"unread counts",
       [&](std::vector<int32_t>& codes) {
         info->updateUnreadMsgInfoWithBlockWithUpdateType(false, std::string("7"), relay(codes));
       }},
      {"package",
       [&](std::vector<int32_t>& codes) {
         info->getPlayTogetherResourceUrlWithAppID(std::string("7"), std::string("1"), relay(codes));
       }},
      {"game call",
       [&](std::vector<int32_t>& codes) {
         // Points the shared proxy's callbacks at this case's vector before the request goes out.
         proxy.setUserData(&codes);
         adapter->requestStandardCgi(proxy.cgi(), proxy.command(), {}, &proxy);
       }},
  };
  for (const auto& c : cases) {
    // Puts the case's name into any failure reported inside this loop pass.
    SCOPED_TRACE(c.name);
    snstest::expectWithdrawnOnce(c.start, R"({"code":0,"list":[]})");
  }
}

}  // namespace
