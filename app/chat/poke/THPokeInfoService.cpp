/*
 * Fetches the signed-in user's poke totals and stores them in user defaults. Each request gets its
 * own THPokeInfoCall, which holds the service, the caller's block and the request owner that was
 * current when the request was made. A reply goes through the call to handleResponse. That method
 * builds the caller's response and, when the server code is a success, hands the JSON to
 * storePokeInfo. The pokeInfoUin and pokeInfoCount helpers turn loosely typed reply fields into an
 * account text and a clamped 32-bit total.
 */
#include "app/chat/poke/THPokeInfoService.h"

#include <algorithm>
#include <limits>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::Value;

// Empty until the first sharedService call; resetForTesting clears it, so the next call creates a
// fresh service.
platform::Immortal<std::shared_ptr<THPokeInfoService>> gPokeInfoService;

class THPokeInfoCall : public SNSRequestServiceDelegate {
 public:
  THPokeInfoCall(std::shared_ptr<THPokeInfoService> service, THPokeInfoService::Block block)
      : service_(std::move(service)), block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // The service and block are moved out on the first reply, so any later reply on the same call
    // sees a null service and does nothing.
    auto service = std::move(service_);
    auto block = std::move(block_);
    if (!service) return;
    // Asked by an account, couple or store that is gone: nothing of it is stored.
    if (response && !response->isCancelled() && !owner_.isCurrent()) {
      auto withdrawn = std::make_shared<THBaseServiceResponse>();
      withdrawn->setCode(THBaseServiceResponse::kCancelledCode);
      if (block) block(withdrawn);
      return;
    }
    service->handleResponse(response, block);
  }

 private:
  std::shared_ptr<THPokeInfoService> service_;
  THPokeInfoService::Block block_;
  THRequestOwner owner_;
};

// An account as text: a number as its decimal digits.
std::optional<std::string> pokeInfoUin(const Value& v) {
  if (v.isString()) return v.string();
  // Bools are excluded because they can also report as numbers. An integral 12345 becomes "12345";
  // a non-integral number uses its description.
  if (v.isNumber() && !v.isBool()) return v.isIntegral() ? std::to_string(v.int64Value()) : v.description();
  return std::nullopt;
}

// A total as the user defaults keep it (32 bits, saturated); 0 when not a number.
int32_t pokeInfoCount(const Value& v) {
  if (!v.isNumber() || v.isBool()) return 0;
  if (v.isIntegral()) {
    // Integral values are clamped in 64 bits before narrowing, so 5000000000 is stored as
    // 2147483647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v.int64Value(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  const double d = v.doubleValue();
  // A NaN is the only value that is unequal to itself; it becomes 0 instead of being cast.
  if (d != d) return 0;
  return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

}  // namespace

std::shared_ptr<THPokeInfoService> THPokeInfoService::sharedService() {
  if (!*gPokeInfoService) *gPokeInfoService = std::make_shared<THPokeInfoService>();
  return *gPokeInfoService;
}

void THPokeInfoService::resetForTesting() {
  gPokeInfoService->reset();
}

std::string THPokeInfoService::accountKey(const std::string& name) {
  const auto me = THAccount::uin();
  return me ? name + "_" + *me : name;
}

void THPokeInfoService::getPokeInfoWithBlock(Block block) {
  // shared_from_this requires the service to be owned by a shared_ptr, which sharedService
  // provides. The call keeps the service alive until the reply arrives.
  auto call = std::make_shared<THPokeInfoCall>(shared_from_this(), block);
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgi), std::string(kCommand), "GET",
                                                       Value::emptyDictionary(), call))
    return;
  // Refused before it went out: answered as a failure at once.
  auto response = std::make_shared<THBaseServiceResponse>();
  response->setCode(kTransferFailedCode);
  if (block) block(response);
}

void THPokeInfoService::storePokeInfo(const Value& json) {
  if (!json.isDictionary() || !json.contains("poke")) return;
  const Value& entries = json["poke"];
  if (!entries.isArray()) return;
  const auto me = THAccount::uin();
  if (!me) return;
  // At most kMaxEntries entries are examined; the rest of a longer array is ignored.
  const size_t n = std::min(entries.size(), kMaxEntries);
  for (size_t i = 0; i < n; ++i) {
    const Value& e = entries.at(i);
    if (!e.isDictionary()) continue;
    // An entry counts only when its uin, read as text, equals the signed-in account. Every
    // matching entry overwrites the three totals and flushes.
    if (pokeInfoUin(e["uin"]) != *me) continue;
    SNSUserDefaultsUtil::setIntValue(pokeInfoCount(e["count"]), accountKey(kMsgCountKey));
    SNSUserDefaultsUtil::setIntValue(pokeInfoCount(e["waves"]), accountKey(kShakeCountKey));
    SNSUserDefaultsUtil::setIntValue(pokeInfoCount(e["max"]), accountKey(kMaxCountKey));
    SNSUserDefaultsUtil::flush();
  }
}

void THPokeInfoService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, const Block& block) {
  auto response = std::make_shared<THBaseServiceResponse>();
  if (protocol && protocol->isSuccess()) {
    // Server time is corrected from every successful transfer, even when the server's own code
    // then reports a failure.
    correctServerTimeWithResponseProtocal(*protocol);
    const Value json = protocol->jsonData();
    response->setSourceData(json);
    if (response->success()) storePokeInfo(json);
  } else {
    // A null protocol is treated as a failed transfer (-404), not as a cancellation.
    response->setCode(protocol && protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode
                                                          : kTransferFailedCode);
  }
  if (block) block(response);
}
