/*
 * Runs push registration requests one at a time. Each public call builds a command, and send fills
 * its head from the account, the appids and the platform GUID, then hands the frame to the
 * transfer channel. state_ and devRegCmd_ hold the request in flight until tranSuccessWithData or
 * tranFailed clears state_ and calls the delegate. A refused send restores the previous command
 * and the idle state.
 */
#include "KynSDK/extern/OrvoSDK/Services/DevRegSdk.h"

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"

DevRegSdk::DevRegSdk() {
  platformInfoHeld_ = orvo_platform_info_acquire();
}

DevRegSdk::~DevRegSdk() {
  tranSdk_.reset();
  devRegCmd_.reset();
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<DevRegSdk> DevRegSdk::initWithDevRegSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, uint32_t appid,
                                                        uint64_t uin, std::weak_ptr<DevRegDelegate> delegate) {
  return initWithDevRegSdk(std::move(orvoSdk), appid, 1, uin, std::move(delegate));
}

std::shared_ptr<DevRegSdk> DevRegSdk::initWithDevRegSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, uint32_t appid,
                                                        uint32_t subAppid, uint64_t uin,
                                                        std::weak_ptr<DevRegDelegate> delegate) {
  // The channel is created with this object as its callback target, so replies arrive in
  // tranSuccessWithData and tranFailed.
  auto sdk = std::make_shared<DevRegSdk>();
  sdk->delegate_ = std::move(delegate);
  sdk->dwPushAppid_ = appid;
  sdk->dwPushSubAppid_ = subAppid;
  sdk->ddwAccountUin_ = uin;
  sdk->tranSdk_ = OrvoTranSdk::initWithOrvoSdk(std::move(orvoSdk), sdk);
  return sdk;
}

int32_t DevRegSdk::send(const std::shared_ptr<DevRegCmd>& command, const char* enter) {
  // One request at a time: a second call before the reply returns busy and changes nothing.
  if (state_ != 0) {
    ORVO_LOG(2, "Has in Process, return error");
    return OrvoTranSdk::kBusy;
  }
  ORVO_LOG(3, "{}", enter);
  auto info = orvo_platform_info_shared();
  // On every send the head's command is synchronised from wCmd and its result reset to 0; without
  // platform information the GUID is empty and goes out as 16 zero bytes.
  command->SetPkgCmd(command->wCmd());
  command->SetPkgUin(ddwAccountUin_);
  command->SetPkgAppid(dwPushAppid_, dwPushSubAppid_);
  command->SetPkgGuid(info ? info->guid() : platform::Data());
  command->SetPkgResult(0);
  // Kept so that a refused send can put back the last request's command.
  auto previous = devRegCmd_;
  state_ = command->wCmd();
  devRegCmd_ = command;
  platform::Data buffer;
  buffer.reserve(kBufferCapacity);
  int32_t result = OrvoTranSdk::kNoData;
  // An encoding failure leaves the result at kNoData, and a missing channel gives kNoTicket.
  if (command->encode(buffer) == 0) {
    result = tranSdk_ ? tranSdk_->sendToOrvoTran(fmt::format("{}", ddwAccountUin_), dwPushAppid_, kRole, buffer)
                      : OrvoTranSdk::kNoTicket;
  }
  if (result != OrvoTranSdk::kSent) {
    // Refused: the service is idle again and keeps its last command.
    ORVO_LOG(2, "DevReg request not sent: {}", result);
    state_ = 0;
    devRegCmd_ = std::move(previous);
  }
  return result;
}

int32_t DevRegSdk::iosDevReg(const platform::Data& token, int32_t clearFlag) {
  auto command = std::make_shared<DevRegCmd_0x1>();
  if (auto info = orvo_platform_info_shared()) {
    command->setIosVer(info->iosVer());
    command->setIdentifyStr(info->appMainBundleIndentify().value_or(std::string()));
  }
  command->setToken(token);
  command->setCClearFlag(static_cast<uint8_t>(clearFlag));
  return send(command, "iosDevReg enter");
}

int32_t DevRegSdk::iosDevOffLine(int32_t offLineType) {
  auto command = std::make_shared<DevRegCmd_0x2>();
  command->setWOffLineType(static_cast<uint16_t>(offLineType));
  return send(command, "iosDevOffLine enter");
}

int32_t DevRegSdk::iosDevReport(int32_t overFlag, uint16_t msgCount) {
  auto command = std::make_shared<DevRegCmd_0x3>();
  command->setCOverFlag(static_cast<uint8_t>(overFlag));
  command->setWMsgCount(msgCount);
  return send(command, "iosDevReport enter");
}

void DevRegSdk::failed(int32_t result, const std::optional<std::string>& msg) {
  // The command comes from the stored request; state_ is used only when none is stored.
  const int32_t cmd = devRegCmd_ ? devRegCmd_->wCmd() : state_;
  state_ = 0;
  if (auto delegate = delegate_.lock()) delegate->iosDevReg_failed(cmd, result, msg);
}

void DevRegSdk::tranSuccessWithData(const platform::Data& data) {
  ORVO_LOG(3, "devReg pkg return {} bytes", data.size());
  auto command = devRegCmd_;
  // A reply that arrives while nothing is in flight reaches no delegate.
  if (!command || state_ == 0) {
    ORVO_LOG(2, "devReg reply without a request, dropped");
    return;
  }
  const int32_t cmd = command->wCmd();
  const uint8_t* cursor = data.data();
  int32_t left = static_cast<int32_t>(data.size());
  // An unreadable reply, or one for another command, fails with 17 and the kServerBusy text.
  if (command->decode(&cursor, &left) != 0) return failed(17, std::string(kServerBusy));
  ORVO_LOG(3, "devReg rsp cmd=0x{:x}", command->PkgCmd());
  // Cleared before the delegate call, so the delegate can start the next request from inside it.
  state_ = 0;
  auto delegate = delegate_.lock();
  if (command->PkgResult() == 0) {
    if (delegate) delegate->iosDevReg_succ(cmd);
    return;
  }
  ORVO_LOG(2, "DevReg server result {}", command->PkgResult());
  // The server's own result code is only logged; the delegate sees 16.
  if (delegate) delegate->iosDevReg_failed(cmd, 16, std::nullopt);
}

void DevRegSdk::tranFailed(int32_t result, const std::optional<std::string>& msg) {
  ORVO_LOG(2, "iDevRegState = {}", state_);
  ORVO_LOG(2, "DevReg local tran result {}", result);
  // Channel results 1 and 18 reach the delegate as 1, and every other result as 17.
  failed(result == 1 || result == 18 ? 1 : 17, msg);
}
