/*
 * Sends the get and set requests for the two visibility rights through THServiceRequest and maps
 * their levels to display texts. One shared instance is made lazily. The static text helpers
 * return nothing for a level outside their enum, and the screens use that as the validity test for
 * fetched levels.
 */
#include "app/shell/rights/THRightInfoService.h"

#include <fmt/format.h>

#include "app/shell/settings/THServiceRequest.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THRightInfoService>> gRightInfoServiceInstance;
}  // namespace

std::shared_ptr<THRightInfoService> THRightInfoService::sharedService() {
  // Created on the first call and kept in the Immortal holder, so later calls return the same
  // instance.
  if (!*gRightInfoServiceInstance) *gRightInfoServiceInstance = std::make_shared<THRightInfoService>();
  return *gRightInfoServiceInstance;
}

void THRightInfoService::getOpenRightInfoWithBlock(Block block) {
  THServiceRequest::send(kGetCgi, std::string(kCommand), "GET", THServiceRequest::commonParameters(), nullptr,
                         nullptr, std::move(block));
}

void THRightInfoService::setOpenRightInfoWithType(THRightType type, int32_t level, Block block) {
  platform::Value params = THServiceRequest::commonParameters();
  // For example, HouseVisit at level 3 adds cmd "2" and level "3", both as decimal strings, to the
  // common parameters.
  params.set("cmd", fmt::format("{}", static_cast<int32_t>(type)));
  params.set("level", fmt::format("{}", level));
  THServiceRequest::send(kSetCgi, std::string(kCommand), "POST", params, nullptr, nullptr, std::move(block));
}

std::optional<std::string> THRightInfoService::loveStateText(int32_t level) {
  switch (level) {
    case kLoveStateEveryone:
      return "所有人可见";
    case kLoveStateFriends:
      return "仅情侣和好友可见";
    case kLoveStatePartners:
      return "仅情侣彼此可见";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> THRightInfoService::partnerLoveStateText(int32_t level) {
  auto text = loveStateText(level);
  // An unknown level yields no text at all, rather than the bare prefix.
  if (!text) return std::nullopt;
  return "TA的恋爱状态外显设置：" + *text;
}

std::optional<std::string> THRightInfoService::houseVisitText(int32_t level) {
  switch (level) {
    case kHouseVisitEveryone:
      return "所有人可访问";
    case kHouseVisitFriends:
      return "仅情侣和好友可访问";
    case kHouseVisitQuestion:
      return "回答问题可访问";
    case kHouseVisitPartners:
      return "仅情侣彼此可访问";
    default:
      return std::nullopt;
  }
}
