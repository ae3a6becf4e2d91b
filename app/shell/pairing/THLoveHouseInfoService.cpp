/*
 * Sends the house-setting requests as POSTs through THServiceRequest from one lazily made shared
 * instance. Each public method builds the common parameters plus its own fields, then goes through
 * send. send supplies the response factory, parses the JSON into the response's house record, and
 * passes the typed response to the caller's block.
 */
#include "app/shell/pairing/THLoveHouseInfoService.h"

#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/settings/THServiceRequest.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THLoveHouseInfoService>> gLoveHouseInfoServiceInstance;
}  // namespace

std::shared_ptr<THLoveHouseInfoService> THLoveHouseInfoService::sharedService() {
  // Made on first use; the Immortal holder is never destroyed at program exit.
  if (!*gLoveHouseInfoServiceInstance) *gLoveHouseInfoServiceInstance = std::make_shared<THLoveHouseInfoService>();
  return *gLoveHouseInfoServiceInstance;
}

// Drops the instance, so the next sharedService call makes a fresh one.
void THLoveHouseInfoService::resetForTesting() { gLoveHouseInfoServiceInstance->reset(); }

void THLoveHouseInfoService::send(const char* cgi, const char* command, const platform::Value& params, Block block) {
  THServiceRequest::send(
      cgi, std::string(command), "POST", params, [] { return std::make_shared<THLoveHouseInfoResponse>(); },
      [](THBaseServiceResponse& response, const platform::Value& json) {
        // Every parsed JSON body is turned into the house record on the response.
        static_cast<THLoveHouseInfoResponse&>(response).mLoveHouse = THLoveHouseParser::homeInfoWithSourceData(json);
      },
      [block = std::move(block)](const std::shared_ptr<THBaseServiceResponse>& response) {
        // A null block is allowed; the request still goes out, and its answer is dropped.
        if (block) block(std::static_pointer_cast<THLoveHouseInfoResponse>(response));
      });
}

void THLoveHouseInfoService::setLoveHouseHeadImageWithBlock(const std::optional<std::string>& pictureUrl, bool isAdd,
                                                            Block block) {
  platform::Value params = THServiceRequest::commonParameters();
  if (isAdd) {
    params.set("cmd", "0");
    if (pictureUrl) params.set("picurl", *pictureUrl);
  } else {
    params.set("cmd", "1");
  }
  send(kPicwallSetCgi, kSettingCommand, params, std::move(block));
}

void THLoveHouseInfoService::setPushDetailWithBlock(bool showDetail, Block block) {
  platform::Value params = THServiceRequest::commonParameters();
  params.set("push", showDetail ? "0" : "1");
  params.set("subcmd", "4");
  send(kHouseSetCgi, kSettingCommand, params, std::move(block));
}

void THLoveHouseInfoService::getAppSettingWithBlock(Block block) {
  // Sends only the common parameters; the setting values come back in the reply.
  send(kAppSettingCgi, kSettingCommand, THServiceRequest::commonParameters(), std::move(block));
}

void THLoveHouseInfoService::setCanAcceptInviteWithBlock(bool canAccept, Block block) {
  platform::Value params = THServiceRequest::commonParameters();
  params.set("status", canAccept ? "1" : "0");
  send(kInviteSetCgi, kCommand, params, std::move(block));
}
