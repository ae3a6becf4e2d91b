/*
 * Gates the transfer channel's requests and relays the transport's answers to the delegate. A send
 * resolves the account to its tickets through the facade, hands the request to OrvoTransport and
 * turns its answer into a send result. A result of 0 marks the request in flight until the
 * transport calls tranSelfSuccess or tranSelfFailed; these clear the mark before notifying the
 * delegate.
 */
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"

#include <charconv>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol_v2.h"

namespace {
// The leading decimal digits of a uin text (0 when there are none).
uint32_t uinFromText(const std::string& text) {
  uint32_t uin = 0;
  // from_chars stops at the first non-digit. It leaves uin untouched when there is no digit or the
  // number overflows, so "10001x" gives 10001 and "abc" gives 0.
  std::from_chars(text.data(), text.data() + text.size(), uin);
  return uin;
}
}  // namespace

OrvoTranSdk::OrvoTranSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, std::weak_ptr<OrvoTranDelegate> delegate)
    : tranDelegate_(std::move(delegate)), orvoSdk_(std::move(orvoSdk)) {
  // Paired with the release in the destructor.
  platformInfoHeld_ = orvo_platform_info_acquire();
}

std::shared_ptr<OrvoTranSdk> OrvoTranSdk::initWithOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                          std::weak_ptr<OrvoTranDelegate> delegate) {
  auto sdk = std::make_shared<OrvoTranSdk>(orvoSdk, std::move(delegate));
  auto facade = orvoSdk.lock();
  // The transport is built after the channel exists, so the channel can be its delegate. Without a
  // facade, the pub number and client type go as 0.
  sdk->transport_ = OrvoTransport::initTranWithClientVer(kClientVer, facade ? facade->sdkPubNoForApp() : 0,
                                                         facade ? facade->sdkClientTypeForApp() : 0, sdk);
  return sdk;
}

OrvoTranSdk::~OrvoTranSdk() {
  // Drops this object's reference to the transport before giving back its platform information.
  transport_.reset();
  orvo_platform_info_release(platformInfoHeld_);
}

uint32_t OrvoTranSdk::serverTime() const {
  auto facade = orvoSdk_.lock();
  return facade ? facade->serverTime() : 0;
}

int32_t OrvoTranSdk::sendWithAccount(const std::string& account, uint32_t appid, uint32_t role,
                                     const std::optional<platform::Data>& data, bool rvf) {
  // One request at a time: the flag is set by returnTranValue on 0 and cleared by
  // resetTranProcess.
  if (iInTranProcess_) {
    ORVO_LOG(2, "Has in Tran Process, return error");
    return kBusy;
  }
  if (!data) return kNoData;
  auto facade = orvoSdk_.lock();
  if (!facade) {
    ORVO_LOG(2, "CAN NOT Sig in Mem for Appid {} {}", appid, account);
    return kNoTicket;
  }

  std::string uinText = account;
  // A name account is first turned into its uin text through the facade's name dictionary. A
  // missing or non-string entry ends with 2.
  if (facade->isNameAccount(account)) {
    platform::Value names = facade->sdkNameDictionary();
    const platform::Value* found = names.find(platform::Value(account));
    if (found && found->isString()) {
      uinText = found->string();
      ORVO_LOG(3, "Find name account in Mem for {}", account);
    } else {
      ORVO_LOG(2, "CAN NOT Sig in Mem for Appid {} {}", appid, account);
      return kNoTicket;
    }
  }

  auto sigs = facade->sdkSigDictionary();
  auto set = sigs.find(uinText);
  // The ST for the appid is taken from the sig set kept under the uin text. No set, a null set or
  // no ST all give 2.
  std::shared_ptr<MemSig> st = set != sigs.end() && set->second ? set->second->sigByAppid(appid, "ST") : nullptr;
  if (!st) {
    ORVO_LOG(2, "CAN NOT Sig in Mem for Appid {} {}", appid, account);
    return kNoTicket;
  }
  std::shared_ptr<MemSig> tgt;
  // RVF requests also need the TGT, which the transport puts in the RVF block.
  if (rvf) {
    tgt = set->second->sigByAppid(appid, "TGT");
    if (!tgt) {
      ORVO_LOG(2, "CAN NOT Sig TGT in Mem for Appid {} {}", appid, account);
      return kNoTicket;
    }
  }
  ORVO_LOG(3, "Find Sig in Mem for Appid 0x{}", appid);
  uint8_t result = transport_->sendToOrvoTran(uinFromText(uinText), appid, role,
                                              rvf ? OrvoTransport::kTypeStRvf : OrvoTransport::kTypeSt, st, tgt, *data,
                                              facade->serverTime());
  return returnTranValue(result);
}

int32_t OrvoTranSdk::sendWithoutAccount(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data,
                                        bool rvf) {
  if (iInTranProcess_) {
    ORVO_LOG(2, "Has in Tran Process, return error");
    return kBusy;
  }
  if (!data) return kNoData;
  // Type 0 or 3, with uin 0 and no tickets. serverTime() gives 0 when the facade is gone.
  uint8_t result = transport_->sendToOrvoTran(0, appid, role, rvf ? OrvoTransport::kTypeRvf : OrvoTransport::kTypePlain,
                                              nullptr, nullptr, *data, serverTime());
  return returnTranValue(result);
}

int32_t OrvoTranSdk::sendToOrvoTran(const std::string& account, uint32_t appid, uint32_t role,
                                    const std::optional<platform::Data>& data) {
  return sendWithAccount(account, appid, role, data, false);
}

int32_t OrvoTranSdk::sendToOrvoTranRVF(const std::string& account, uint32_t appid, uint32_t role,
                                       const std::optional<platform::Data>& data) {
  return sendWithAccount(account, appid, role, data, true);
}

int32_t OrvoTranSdk::sendToOrvoTran(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data) {
  return sendWithoutAccount(appid, role, data, false);
}

int32_t OrvoTranSdk::sendToOrvoTranRVF(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data) {
  return sendWithoutAccount(appid, role, data, true);
}

int32_t OrvoTranSdk::returnTranValue(uint8_t result) {
  // Transport answer 0 becomes 0 and marks the request in flight, 1 stays 1, 5 becomes 18, and
  // every other value becomes 17.
  switch (result) {
    case 0:
      iInTranProcess_ = 1;
      return kSent;
    case 1:
      return 1;
    case 5:
      return kNoConnection;
    default:
      return kNoData;
  }
}

bool OrvoTranSdk::resetTranProcess() {
  // Resets the transport first, which closes its connection and drops the kept request, then
  // allows a new send.
  transport_->resetTransport();
  iInTranProcess_ = 0;
  return true;
}

void OrvoTranSdk::tranSelfSuccess(OrvoTransport&, const platform::Data& data) {
  // A late answer with no request in flight is ignored.
  if (!iInTranProcess_) {
    ORVO_LOG(3, "Has Not In tran process");
    return;
  }
  // Keeps this object alive while the delegate runs, since the delegate may drop its last
  // reference.
  auto self = shared_from_this();
  // The flag is cleared before the delegate is told, so the delegate can start the next request
  // from inside the callback without getting 6.
  resetTranProcess();
  auto delegate = tranDelegate_.lock();
  // A delegate that implements both protocols is told only through the v2 one.
  if (auto v2 = std::dynamic_pointer_cast<OrvoTranCallbackProtocol_v2>(delegate)) {
    v2->tranSuccess_v2(*this, data);
  } else if (auto v1 = std::dynamic_pointer_cast<OrvoTranCallbackProtocol>(delegate)) {
    v1->tranSuccessWithData(data);
  }
}

void OrvoTranSdk::tranSelfFailed(OrvoTransport&, int32_t result, const std::optional<std::string>& msg) {
  if (!iInTranProcess_) {
    ORVO_LOG(3, "Has Not In tran process");
    return;
  }
  auto self = shared_from_this();
  resetTranProcess();
  auto delegate = tranDelegate_.lock();
  if (auto v2 = std::dynamic_pointer_cast<OrvoTranCallbackProtocol_v2>(delegate)) {
    v2->tranFailed_v2(*this, result, msg);
  } else if (auto v1 = std::dynamic_pointer_cast<OrvoTranCallbackProtocol>(delegate)) {
    v1->tranFailed(result, msg);
  }
}
