#pragma once
// The network service's own commands: the B2 ticket fetch ("kyn.login") and the packet makers of
// the session layer, the handshake ("kyn.handshake") and the heartbeat ("kyn.heartbeat").

#include <memory>
#include <optional>

#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/Value.h"

// What the login bridge hears of a B2 fetch, on the queue that made the request.
class KynB2LoginDelegate {
 public:
  virtual ~KynB2LoginDelegate() = default;
  // {"b2", "gtkey_b2", "uid"} as bytes.
  virtual void didB2LoginSuccess(const platform::Value& /*info*/) {}
  // None when the fetch was cancelled.
  virtual void didB2LoginFail(const std::optional<platform::Value>& /*errorDict*/) {}
  virtual void didB2LoginTimeout() {}
};

class B2Request : public Request {
 public:
  static constexpr int32_t kNoBusinessData = -807;

  static std::shared_ptr<B2Request> create(bool enablePush = false, bool requireB2 = true);
  void setDelegate(std::weak_ptr<KynB2LoginDelegate> delegate) { delegate_ = std::move(delegate); }

  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;
  // Runs at once on the calling thread: the delegate hears a failure without a dictionary.
  void cancelRequest() override;
  void cancelNow() { cancelRequest(); }
  // The statistics record of the outcome (none: success) for the statistics reporter.
  platform::Value statisticsDict(const std::optional<platform::Value>& errorDict) const;

  B2Request() = default;

 private:
  void reportSuccessInfo(const platform::Value& info);
  std::weak_ptr<KynB2LoginDelegate> delegate_;
  bool enablePush_ = false;
  bool requireB2_ = true;
};

// Packet maker of the handshake: no login, no connection needed, no resend. It goes out under the
// B2 key while the account holds a B2 ticket and key (so the reply's redirect and carrier can be
// trusted), with no cipher otherwise.
class HandShakeRequest : public Request {
 public:
  static std::shared_ptr<HandShakeRequest> create(bool requireRedirect);
  void buildBusiData() override;
  bool requireRedirect() const { return requireRedirect_; }
  HandShakeRequest() = default;

 private:
  bool requireRedirect_ = false;
};

// Packet maker of the heartbeat: under the B2 key, with the configuration request
// ("conf_info_req") among its extra values.
class HeartBeatReqeust : public Request {
 public:
  static std::shared_ptr<HeartBeatReqeust> create();
  void buildBusiData() override;
  HeartBeatReqeust() = default;
};

// What the login bridge hears of a logoff, on the queue that made the request.
class KynLogoffDelegate {
 public:
  virtual ~KynLogoffDelegate() = default;
  virtual void didLogoffSuccess() {}
  virtual void didLogoffFail(const platform::Value& /*errorDict*/) {}
};

// "kyn.logoff": no cipher, no login, the long identifier again and the session id cleared.
class LogoffRequest : public Request {
 public:
  static std::shared_ptr<LogoffRequest> create();
  void setDelegate(std::weak_ptr<KynLogoffDelegate> delegate) { delegate_ = std::move(delegate); }
  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void reportSuccess(const platform::Value& result) override;
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;
  LogoffRequest() = default;

 private:
  std::weak_ptr<KynLogoffDelegate> delegate_;
};

// What the facade hears of a push registration.
class KynDeviceTokenRequestDelegate {
 public:
  virtual ~KynDeviceTokenRequestDelegate() = default;
  virtual void setDeviceTokenSuccess() {}
  virtual void setDeviceTokenFail(const platform::Value& /*errorDict*/) {}
  virtual void setDeviceTokenTimeout() {}
};

// "kyn.push.register" under the ST key.
class DeviceTokenRequest : public Request {
 public:
  static std::shared_ptr<DeviceTokenRequest> create(std::optional<std::string> deviceToken, bool enablePush);
  void setDelegate(std::weak_ptr<KynDeviceTokenRequestDelegate> delegate) { delegate_ = std::move(delegate); }
  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void reportSuccess(const platform::Value& result) override;
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;
  // A cancelled registration (by the app, a login or a logout) still answers: a failure with -809.
  void cancelRequestInThread() override;
  static constexpr int32_t kCancelled = -809;
  DeviceTokenRequest() = default;

 private:
  std::optional<std::string> deviceToken_;
  bool enablePush_ = false;
  std::weak_ptr<KynDeviceTokenRequestDelegate> delegate_;
};

// "kyn.getconfig" under the B2 key; reports to the configuration handler.
class GetConfigRequest : public Request {
 public:
  static std::shared_ptr<GetConfigRequest> create(int32_t appId, int32_t scene, std::string cookie);
  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void reportSuccess(const platform::Value& result) override;
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;
  GetConfigRequest() = default;

 private:
  int32_t appId_ = 0;
  int32_t scene_ = 0;
  std::string cookie_;
};

// Packet maker of the speed-test probe: a heartbeat command without body, ticket or cipher, with
// bit 0x100 of the head flags set.
class SpeedTestRequest : public Request {
 public:
  static constexpr uint32_t kFlagSpeedTest = 0x100;
  static std::shared_ptr<SpeedTestRequest> create(std::string ip, int32_t port);
  // The probe's packet.
  std::optional<platform::Data> probePacket();
  const std::string& ip() const { return ip_; }
  int32_t port() const { return port_; }
  SpeedTestRequest() = default;

 private:
  std::string ip_;
  int32_t port_ = 0;
};
