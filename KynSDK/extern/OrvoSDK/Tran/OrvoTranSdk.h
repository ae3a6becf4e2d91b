#pragma once
// The transfer channel as the account services and the app's account-channel loader use it: an
// opaque request with an appid and a role goes to the account server under command 0x812 and the
// answer's payload comes back through the delegate. It looks up the account's tickets through the
// facade, allows one request at a time and translates the transport's results.
//
// Send answers: 0 sent, 2 no ticket for the account and appid, 6 a request is already in flight,
// 17 no data or the request does not fit, 18 no connection could be started. Failures through the
// delegate: 1 network failure after the one resend, 16 malformed reply ("rsp pkg error") or a
// non-zero reply code. Main thread only; each user keeps its own channel.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranDelegate.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTransport.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTransportDelegate.h"
#include "platform/foundation/Data.h"

class OrvoPlatformInfo;

class OrvoTranSdk : public OrvoTransportDelegate, public std::enable_shared_from_this<OrvoTranSdk> {
 public:
  static constexpr uint16_t kClientVer = 8001;
  static constexpr int32_t kSent = 0;
  static constexpr int32_t kNoTicket = 2;
  static constexpr int32_t kBusy = 6;
  static constexpr int32_t kNoData = 17;
  static constexpr int32_t kNoConnection = 18;

  // initWithOrvoSdk:andDelegate: (neither is owned).
  static std::shared_ptr<OrvoTranSdk> initWithOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                      std::weak_ptr<OrvoTranDelegate> delegate);
  ~OrvoTranSdk() override;
  OrvoTranSdk(const OrvoTranSdk&) = delete;
  OrvoTranSdk& operator=(const OrvoTranSdk&) = delete;

  void setTranDelegate(std::weak_ptr<OrvoTranDelegate> delegate) { tranDelegate_ = std::move(delegate); }

  // Type 1: under the account's ST ticket for the appid.
  int32_t sendToOrvoTran(const std::string& account, uint32_t appid, uint32_t role,
                         const std::optional<platform::Data>& data);
  // Type 2: the RVF block with the account's TGT, under its ST ticket.
  int32_t sendToOrvoTranRVF(const std::string& account, uint32_t appid, uint32_t role,
                            const std::optional<platform::Data>& data);
  // Type 0: without an account (uin 0, no ticket).
  int32_t sendToOrvoTran(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data);
  // Type 3: the RVF block without an account.
  int32_t sendToOrvoTranRVF(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data);

  // The transport's answer as a send result (0 also marks the request in flight).
  int32_t returnTranValue(uint8_t result);
  // Abandons the request in flight and closes the connection.
  bool resetTranProcess();

  // OrvoTransportDelegate
  void tranSelfSuccess(OrvoTransport& transport, const platform::Data& data) override;
  void tranSelfFailed(OrvoTransport& transport, int32_t result, const std::optional<std::string>& msg) override;

  bool isInTranProcess() const { return iInTranProcess_ != 0; }
  const std::shared_ptr<OrvoTransport>& transport() const { return transport_; }

  OrvoTranSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, std::weak_ptr<OrvoTranDelegate> delegate);

 private:
  int32_t sendWithAccount(const std::string& account, uint32_t appid, uint32_t role,
                          const std::optional<platform::Data>& data, bool rvf);
  int32_t sendWithoutAccount(uint32_t appid, uint32_t role, const std::optional<platform::Data>& data, bool rvf);
  uint32_t serverTime() const;

  std::shared_ptr<OrvoTransport> transport_;
  std::weak_ptr<OrvoTranDelegate> tranDelegate_;
  int32_t iInTranProcess_ = 0;
  std::weak_ptr<OrvoSdkFacade> orvoSdk_;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
