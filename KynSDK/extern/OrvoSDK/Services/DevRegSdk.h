#pragma once
// Device push registration for one account and push appid: register this device's push token,
// tell that it goes offline, or report how many messages it holds. Each request rides the transfer
// channel under role 118 with the account's ST ticket for the push appid; the outcome reaches the
// delegate.
//
// Request results: 0 sent (one delegate call follows); 6 a request in process or the channel busy;
// 17 the request cannot be encoded (a GUID over 16 bytes, fields too long); 2 no ST ticket for the
// account and push appid; 1, 18 the channel's other results. A refused request leaves the service
// as it was before the call. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegDelegate.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "platform/foundation/Data.h"

class OrvoTranSdk;
class DevRegCmd;

class OrvoPlatformInfo;

class DevRegSdk : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<DevRegSdk> {
 public:
  static constexpr uint32_t kRole = 118;
  static constexpr size_t kBufferCapacity = 512;
  static constexpr const char* kServerBusy = "服务器繁忙，请稍后重试";

  // initWithDevRegSdk:andAppid:andUin:andDelegate: (sub-appid 1).
  static std::shared_ptr<DevRegSdk> initWithDevRegSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, uint32_t appid,
                                                      uint64_t uin, std::weak_ptr<DevRegDelegate> delegate);
  // initWithDevRegSdk:andAppid:andSubAppid:andUin:andDelegate:
  static std::shared_ptr<DevRegSdk> initWithDevRegSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, uint32_t appid,
                                                      uint32_t subAppid, uint64_t uin,
                                                      std::weak_ptr<DevRegDelegate> delegate);
  DevRegSdk();
  ~DevRegSdk() override;
  DevRegSdk(const DevRegSdk&) = delete;
  DevRegSdk& operator=(const DevRegSdk&) = delete;

  int32_t iosDevReg(const platform::Data& token, int32_t clearFlag);
  int32_t iosDevOffLine(int32_t offLineType);
  int32_t iosDevReport(int32_t overFlag, uint16_t msgCount);

  // 0 idle, else the command in flight (1, 2 or 3).
  int32_t state() const { return state_; }
  const std::shared_ptr<DevRegCmd>& devRegCmd() const { return devRegCmd_; }

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

 private:
  int32_t send(const std::shared_ptr<DevRegCmd>& command, const char* enter);
  void failed(int32_t result, const std::optional<std::string>& msg);

  std::weak_ptr<DevRegDelegate> delegate_;
  uint32_t dwPushAppid_ = 0;
  uint32_t dwPushSubAppid_ = 1;
  uint64_t ddwAccountUin_ = 0;
  std::shared_ptr<OrvoTranSdk> tranSdk_;
  int32_t state_ = 0;
  std::shared_ptr<DevRegCmd> devRegCmd_;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
