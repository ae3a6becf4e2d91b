/*
 * Runs the account binding service: search, bind (with an SMS code round) and unbind. All
 * instances share one AccountState, so the latest initAccountWithOrvoSdk sets the channel, ticket,
 * delegate, appid and uin for all of them. start stamps the key, appid and uin on a command,
 * records it as the operation in flight and sends it. tranSuccessWithData decodes the reply into
 * that command and dispatches on its command; the reply or fail clears the operation.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountSdk.h"

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x3.h"
#include "platform/foundation/Immortal.h"

namespace {
// Shared by every object of the service.
struct AccountState {
  // The channel of the latest init; tranOwner is the object that created it, and only that
  // object's destructor tears the shared state down.
  std::shared_ptr<OrvoTranSdk> tranSdk;
  const OrvoAccountSdk* tranOwner = nullptr;
  std::shared_ptr<MemSig> skey;
  std::weak_ptr<OrvoAccountDelegate> delegate;
  uint32_t appid = 0;
  uint32_t uin = 0;
  // The request the next reply is decoded into; a reply or a failure clears the operation but
  // leaves this in place.
  std::shared_ptr<AccountCmd> command;
  // kNone when idle; it stays kBind while an SMS code is awaited.
  int32_t operation = 0;
};
AccountState& state() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<AccountState> sHolder;
  AccountState& s = *sHolder;
  return s;
}
}  // namespace

OrvoAccountSdk::OrvoAccountSdk() {
  platformInfoHeld_ = orvo_platform_info_acquire();
}

OrvoAccountSdk::~OrvoAccountSdk() {
  // An older object going away after a newer init leaves the newer channel and state in place.
  if (state().tranOwner == this) {
    state().tranSdk.reset();
    state().tranOwner = nullptr;
    state().command.reset();
    state().skey.reset();
  }
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<OrvoAccountSdk> OrvoAccountSdk::initAccountWithOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                                       uint32_t uin, uint32_t loginAppid,
                                                                       std::shared_ptr<MemSig> skey,
                                                                       std::weak_ptr<OrvoAccountDelegate> delegate) {
  auto sdk = std::make_shared<OrvoAccountSdk>();
  AccountState& s = state();
  // Replaces any earlier channel, ticket and delegate and drops a stored command; the operation is
  // left as it was.
  s.tranSdk = OrvoTranSdk::initWithOrvoSdk(std::move(orvoSdk), sdk);
  s.tranOwner = sdk.get();
  s.skey = std::move(skey);
  s.delegate = std::move(delegate);
  s.appid = loginAppid;
  s.uin = uin;
  s.command.reset();
  return sdk;
}

int32_t OrvoAccountSdk::currentOperation() {
  return state().operation;
}
std::shared_ptr<AccountCmd> OrvoAccountSdk::currentCommand() {
  return state().command;
}

void OrvoAccountSdk::resetForTesting() {
  // Replaces every shared field with its default, the channel included.
  state() = AccountState{};
}

void OrvoAccountSdk::resetRegProcess() {
  AccountState& s = state();
  s.command.reset();
  s.operation = kNone;
  if (s.tranSdk) s.tranSdk->resetTranProcess();
}

int32_t OrvoAccountSdk::encodeAndSend(const std::shared_ptr<AccountCmd>& command) {
  AccountState& s = state();
  platform::Data buffer;
  buffer.reserve(kBufferCapacity);
  // Encoding is tried first, so a request that is too long reports kNoData even without a channel.
  if (command->encode(buffer) != 0) return OrvoTranSdk::kNoData;
  if (!s.tranSdk) return OrvoTranSdk::kNoTicket;
  return s.tranSdk->sendToOrvoTran(fmt::format("{}", s.uin), s.appid, kRole, buffer);
}

int32_t OrvoAccountSdk::start(Operation operation, std::shared_ptr<AccountCmd> command) {
  AccountState& s = state();
  if (s.operation != kNone) {
    ORVO_LOG(2, "Has in Process, return error");
    return OrvoTranSdk::kBusy;
  }
  static const char* const kEnter[] = {"", "searchAccount enter", "accountBindAccount enter",
                                       "accountUnBindAccount enter"};
  ORVO_LOG(3, "{}", kEnter[operation]);
  // Without a ticket the key is empty and the head carries key length 0.
  command->setKeyData(s.skey ? s.skey->sig() : platform::Data());
  command->setDwAppid(s.appid);
  command->setDdwUin(s.uin);
  // Kept so that a refused send restores the stored command along with the idle state.
  auto previous = s.command;
  s.operation = operation;
  s.command = command;
  const int32_t result = encodeAndSend(command);
  if (result != OrvoTranSdk::kSent) {
    ORVO_LOG(2, "Account request not sent: {}", result);
    s.operation = kNone;
    s.command = std::move(previous);
  }
  return result;
}

int32_t OrvoAccountSdk::searchAccountWithAttr(const AccountCmd::AttrArray& attrs) {
  auto command = std::make_shared<AccountCmd_0x1>();
  command->setReqAttrArray(attrs);
  return start(kSearch, command);
}

int32_t OrvoAccountSdk::accountBindAccount(const std::string& account, const AccountCmd::AttrArray& attrs) {
  auto command = std::make_shared<AccountCmd_0x2>();
  command->setAccount(account);
  command->setReqAttrArray(attrs);
  return start(kBind, command);
}

int32_t OrvoAccountSdk::accountUnBindAccount(const std::string& account) {
  auto command = std::make_shared<AccountCmd_0x3>();
  command->setAccount(account);
  return start(kUnbind, command);
}

int32_t OrvoAccountSdk::accountSubmitBindCode(const std::string& code) {
  AccountState& s = state();
  auto bind = std::dynamic_pointer_cast<AccountCmd_0x2>(s.command);
  // Allowed only while a bind is waiting for its code and no transfer is in process; the operation
  // stays kBind.
  if (s.operation != kBind || !bind || (s.tranSdk && s.tranSdk->isInTranProcess())) {
    ORVO_LOG(2, "Has in Process, return error");
    return OrvoTranSdk::kBusy;
  }
  ORVO_LOG(3, "accountSubmitBindCode enter");
  // A copy, so that a refused send leaves the waiting bind as it was.
  auto resend = std::make_shared<AccountCmd_0x2>(*bind);
  resend->setVerifyCode(code);
  s.command = resend;
  const int32_t result = encodeAndSend(resend);
  // A refused resend puts the waiting bind back, so the code can be submitted again.
  if (result != OrvoTranSdk::kSent) s.command = std::move(bind);
  return result;
}

// The stored command is kept; only the operation is cleared before the delegate sees 17.
void OrvoAccountSdk::fail() {
  state().operation = kNone;
  if (auto delegate = state().delegate.lock()) delegate->accountFailed(17, std::nullopt);
}

void OrvoAccountSdk::tranSuccessWithData(const platform::Data& data) {
  AccountState& s = state();
  ORVO_LOG(3, "Account pkg return {} bytes", data.size());
  auto command = s.command;
  // A reply with no stored command fails with 17.
  if (!command) {
    fail();
    return;
  }
  const uint8_t* cursor = data.data();
  int32_t left = static_cast<int32_t>(data.size());
  if (command->decode(&cursor, &left) != 0) {
    fail();
    return;
  }
  ORVO_LOG(3, "Account rsp cmd=0x{:x}", command->rspCmd());
  auto delegate = s.delegate.lock();
  const uint8_t result = command->cResult();
  // Dispatches on the command named in the reply head, which the decode has already matched
  // against the stored command's, so each cast fits.
  switch (command->rspCmd()) {
    case 3: {
      s.operation = kNone;
      auto unbind = std::static_pointer_cast<AccountCmd_0x3>(command);
      if (!delegate) return;
      if (result == 0) {
        delegate->accountUnBind_secc(unbind->account());
      } else {
        delegate->accountUnBind_failed(result);
      }
      return;
    }
    case 2: {
      auto bind = std::static_pointer_cast<AccountCmd_0x2>(command);
      // The bind stays in progress; the delegate gets nextTime before timeout and answers with
      // accountSubmitBindCode.
      if (result == 0x22 || result == 0x23) {
        if (delegate) delegate->accountBind_sms(bind->dwNextTime(), bind->dwTimeout());
        return;
      }
      s.operation = kNone;
      if (!delegate) return;
      if (result == 0) {
        delegate->accountBind_secc(bind->account());
      } else {
        delegate->accountBind_failed(result);
      }
      return;
    }
    case 1: {
      s.operation = kNone;
      auto search = std::static_pointer_cast<AccountCmd_0x1>(command);
      if (!delegate) return;
      if (result == 0) {
        delegate->accountSearch_secc(search->rspAccountArray());
      } else {
        delegate->accountSearch_failed(result);
      }
      return;
    }
    default:
      // A reply naming no known command fails with 17, the same as an unreadable one.
      fail();
  }
}

void OrvoAccountSdk::tranFailed(int32_t result, const std::optional<std::string>&) {
  ORVO_LOG(2, "Account tran failed {}", result);
  // Channel failures of any kind reach the delegate as 17 with no text; the channel's message is
  // dropped.
  fail();
}
