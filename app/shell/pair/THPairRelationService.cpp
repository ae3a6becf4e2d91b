/*
 * Sends the pairing requests and turns their answers into responses. Each public call builds its
 * parameters and goes through send, which wraps the caller's block and the current owner in a
 * Request, adds the account fields, and hands it to the request framework. The framework's answer
 * comes back through the Request to responseFor, which checks the owner, parses the JSON by which
 * cgi was called, and moves the user's pairing state. The Request then calls the block once.
 */
#include "app/shell/pair/THPairRelationService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::Value;

// Created on first use by sharedService; resetForTesting empties it so the next call makes a new
// one.
platform::Immortal<std::shared_ptr<THPairRelationService>> gPairRelationInstance;

// Only present values become keys: a nullopt uin leaves "fuin" out of the parameters rather than
// sending it empty.
Value pairParams(std::initializer_list<std::pair<const char*, std::optional<std::string>>> list) {
  Value params = Value::emptyDictionary();
  for (const auto& [name, value] : list) {
    if (value) params.set(name, *value);
  }
  return params;
}

}  // namespace

std::shared_ptr<THPairRelationService> THPairRelationService::sharedService() {
  // Made lazily, so the first caller creates the instance and every later caller gets that same
  // one.
  if (!*gPairRelationInstance) *gPairRelationInstance = std::make_shared<THPairRelationService>();
  return *gPairRelationInstance;
}

void THPairRelationService::resetForTesting() { gPairRelationInstance->reset(); }

// The request framework keeps it until its answer (or its withdrawal) is delivered, once.
class THPairRelationService::Request : public SNSRequestServiceDelegate {
 public:
  Request(Block block, THRequestOwner owner) : block_(std::move(block)), owner_(std::move(owner)) {}

  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& protocol) override {
    auto response = responseFor(*protocol, owner_);
    answer(response);
  }
  // Called once: a second answer to the same request finds nothing to call.
  void answer(const std::shared_ptr<THBaseServiceResponse>& response) {
    // Moving alone leaves block_ in an unspecified state, so it is also set to null. That way a
    // second answer finds nothing to call, even if the block itself leads to another answer.
    Block block = std::move(block_);
    block_ = nullptr;
    if (block) block(response);
  }

 private:
  Block block_;
  THRequestOwner owner_;
};

void THPairRelationService::send(const char* cgi, const std::string& method, Value params, Block block) {
  // The owner is taken when the request is sent, not when it is answered. This lets responseFor
  // tell whether the account, couple or store has changed in between.
  auto request = std::make_shared<Request>(std::move(block), THRequestOwner::current());
  // Every request carries "plat" as "1". "uin" and "opuin" are both set to the signed-in number,
  // and are left out when no one is signed in.
  params.set("plat", "1");
  if (auto uin = THAccount::uin()) {
    params.set("uin", *uin);
    params.set("opuin", *uin);
  }
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                       0, std::nullopt, request))
    return;
  // Refused before it went out (no loader, a veto): the caller hears a failed request at once.
  auto response = std::make_shared<THBaseServiceResponse>();
  response->setCode(kRequestFailedCode);
  request->answer(response);
}

void THPairRelationService::invitePersonWithBlock(const std::optional<std::string>& uin, Block block) {
  send(kInviteCgi, "POST", pairParams({{"fuin", uin}}), std::move(block));
}

void THPairRelationService::acceptPersonWithBlock(const std::optional<std::string>& uin, int32_t, Block block) {
  send(kAcceptCgi, "POST", pairParams({{"from", "1"}, {"fuin", uin}}), std::move(block));
}

void THPairRelationService::getInviteListWithBlock(Block block) {
  send(kInvitersCgi, "GET", Value::emptyDictionary(), std::move(block));
}

void THPairRelationService::getLumoFriendsListWithBlock(Block block) {
  send(kFriendsCgi, "GET", Value::emptyDictionary(), std::move(block));
}

void THPairRelationService::twynByebyeWithBlock(const std::optional<std::string>& uin, int32_t, Block block) {
  send(kByebyeCgi, "POST", pairParams({{"from", "1"}, {"fuin", uin}, {"subcmd", "0"}}), std::move(block));
}

void THPairRelationService::rejectPersonWithBlock(const std::optional<std::string>& uin, int32_t, Block block) {
  send(kByebyeCgi, "POST", pairParams({{"fuin", uin}, {"from", "1"}, {"subcmd", "1"}}), std::move(block));
}

void THPairRelationService::cancelInviteWithBlock(const std::optional<std::string>& uin, int32_t, Block block) {
  send(kByebyeCgi, "POST", pairParams({{"fuin", uin}, {"from", "1"}, {"subcmd", "2"}}), std::move(block));
}

void THPairRelationService::setUserState(int32_t state) {
  if (auto owner = THDataCenter::defaultDataCenter()->ownerInfo()) owner->setState(state);
}

// The server time is corrected from every answer, including failed and cancelled ones, before
// anything else.
std::shared_ptr<THBaseServiceResponse> THPairRelationService::responseFor(SNSResponseProtocol& protocol,
                                                                          const THRequestOwner& owner) {
  correctServerTimeWithResponseProtocal(protocol);
  auto response = std::make_shared<THBaseServiceResponse>();
  // A request that was not cancelled but whose owner is no longer current is reported as
  // cancelled, and its JSON is never read.
  if (!protocol.isCancelled() && !owner.isCurrent()) {
    // Asked by an account, couple or store that is gone: no state is set for the owner of now.
    response->setCode(THBaseServiceResponse::kCancelledCode);
  } else if (!protocol.isSuccess()) {
    // A cancelled request keeps kCancelledCode; any other failure gets kRequestFailedCode (-404).
    response->setCode(protocol.isCancelled() ? THBaseServiceResponse::kCancelledCode : kRequestFailedCode);
  } else {
    const Value json = protocol.jsonData();
    response->setSourceData(json);
    const std::string url = protocol.url().value_or("");
    // State changes and userInfo only follow an answer that the response itself counts as a
    // success. The friends cgi has no branch and gets only its source data.
    if (response->success()) {
      if (url == cgiPathWithCgiName(kInviteCgi)) {
        auto info = std::make_shared<InviteInfo>();
        for (const char* key : {"pairuin", "pairnick", "type"}) {
          if (auto text = SNSConvertUtil::stringWithObject(json[key])) (*info)[key] = *text;
        }
        response->setUserInfo(info);
        // Inviting leaves the owner in state 2. The three byebye subcommands (dissolve 0, reject
        // 1, cancel 2) share one cgi, so all of them land on state 1.
        setUserState(2);
      } else if (url == cgiPathWithCgiName(kAcceptCgi)) {
        setUserState(3);
      } else if (url == cgiPathWithCgiName(kByebyeCgi)) {
        setUserState(1);
      } else if (url == cgiPathWithCgiName(kInvitersCgi)) {
        auto list = std::make_shared<Inviters>();
        const Value& inviters = json["inviters"];
        if (inviters.isArray()) {
          for (const Value& element : inviters.array()) {
            // An inviter whose "plat" reads as 2 is skipped. For example, "plat": "2" is left out,
            // while an element with no readable "plat" is kept.
            if (auto plat = SNSConvertUtil::stringWithObject(element["plat"]);
                plat && Value(*plat).intValue() == kHiddenInviterPlat) {
              continue;
            }
            std::map<std::string, std::string> entry;
            // A missing "uin" or "nick" just leaves that key out of the entry; the inviter is
            // still listed.
            for (const char* key : {"uin", "nick"}) {
              if (auto text = SNSConvertUtil::stringWithObject(element[key])) entry[key] = *text;
            }
            list->push_back(std::move(entry));
          }
        }
        response->setUserInfo(list);
      }
    }
  }
  return response;
}
