/*
 * Declares the codes and the callback interface that a session uses to report to its owner. The
 * constructor is private, so `create` is the only way to get a session, and it always comes back
 * as a `shared_ptr`, which `enable_shared_from_this` requires. The session receives its
 * connection's callbacks through the `notify*` overrides and reports upward through
 * `UpSessionDelegate`. `state_` tracks how far the attempt has got. `status_` is a separate flag
 * that the manager sets to 1 on whichever session of an original/redirect pair it treats as
 * active.
 */
#pragma once
// One attempt to reach one upload address: connects, hand-shakes within 30 seconds, then carries
// the request's packets and hands up the server's replies. The outcome of the attempt is one
// session result; a drop after the handshake is an event. May own a redirect session to the
// address the server named in its handshake reply. Lives on the thread that runs it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "upload/KSUploadModule2/Connection/KSUploadTraceString.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"
#include "upload/KSUploadModule2/IP/KSUpIpInfo.h"

namespace platform {
class Timer;
}

class UploadSession;

// Progress of one attempt. `currentOk` is true only at `kUpSessionSuccess`, so a connected session
// that is still hand-shaking does not count.
enum UploadSessionState : int32_t {
  kUpSessionInit = 0,
  kUpSessionConnecting = 1,
  kUpSessionConnected = 2,
  kUpSessionHandshaking = 3,
  kUpSessionSuccess = 4,
  kUpSessionError = 5,
};

// Only `kUpResultSuccess` (0) leads the manager down its success path. The manager's
// `shouldRunNextSession` uses every other value to decide whether to try the next address, wait,
// or stop.
enum UploadSessionResult : int32_t {
  kUpResultSuccess = 0,
  kUpResultConnectTimeout = 1,
  kUpResultHostNotReach = 2,
  kUpResultSocketReset = 3,
  kUpResultSocketError = 4,
  kUpResultOverflow = 5,
  kUpResultUnderflow = 6,
  kUpResultSendError = 7,
  kUpResultAddrError = 8,
  kUpResultNetworkError = 9,
  kUpResultHandshakePacketError = 10,
  kUpResultHandshakeTimeout = 11,
  kUpResultHandshakeFail = 12,
  kUpResultNoMemory = 13,
};

// What a successful handshake learnt: a redirect address and the ip a domain resolved to.
struct UpSessionInfo {
  // Absent when the server named no redirect. The manager follows a present address only after
  // `KSUpIpMgr` allows it.
  std::optional<KSUpIpInfo> redirectIpInfo;
  // When the session's own address has an empty ip, the manager copies this value into it after
  // success.
  std::optional<std::string> domainIp;
};

// The session's extension map.
struct UploadSessionExt {
  bool isWifiNetwork = false;
  bool isVideoPacket = false;
};

class UpSessionDelegate {
 public:
  virtual ~UpSessionDelegate() = default;
  // The manager reads `info` only when `result` is 0. For any other value it removes the session,
  // or, for a redirect, falls back to the original.
  virtual void upSessionResult(UploadSession& session, int32_t result, const std::optional<UpSessionInfo>& info,
                               const std::string& msg) = 0;
  virtual void upSessionData(UploadSession& session, const platform::Data& data) = 0;
  virtual void upSessionSendResult(UploadSession& session, int32_t result, int64_t length, int64_t tag) = 0;
  virtual void upSessionWriteNum(UploadSession& session, int64_t writeNum, int64_t totalNum) = 0;
  // The manager acts only on event 0, treated as a disconnect, and only when the session is
  // active. Other events are ignored.
  virtual void upSessionEvent(UploadSession& session, int32_t event, int32_t result, int32_t code,
                              const std::string& msg) = 0;
};

class UploadSession : public UploadDelegate, public std::enable_shared_from_this<UploadSession> {
 public:
  // Limit for the handshake phase, measured in seconds.
  static constexpr double kHandshakeTimeoutSeconds = 30.0;

  static std::shared_ptr<UploadSession> create(KSUpIpInfo model, UpSessionDelegate* delegate, UploadSessionExt ext);
  ~UploadSession() override;

  void run();
  void cancel();
  bool send(const platform::Data& data, int64_t tag);
  bool sendRaw(platform::ByteView data, int64_t tag);

  bool isOk() const;
  bool isConnected() const;
  bool isError() const;
  bool currentOk() const { return state_ == kUpSessionSuccess; }
  // The manager sets status 1 on the member of an original/redirect pair that it uses. Disconnect
  // events from a session whose status is not 1 are ignored.
  bool isActive() const { return status_ == 1; }
  int inputStreamStatus() const;

  static std::string descState(int32_t state);
  static std::string descSessionResult(int32_t result);

  KSUpIpInfo& ipModel() { return ipModel_; }
  const KSUpIpInfo& ipModel() const { return ipModel_; }
  int32_t status() const { return status_; }
  void setStatus(int32_t status) { status_ = status; }
  int32_t state() const { return state_; }
  void setState(int32_t state);
  bool isRedirect() const { return isRedirect_; }
  void setIsRedirect(bool redirect) { isRedirect_ = redirect; }
  const std::shared_ptr<UploadSession>& redirectSession() const { return redirectSession_; }
  void setRedirectSession(std::shared_ptr<UploadSession> session) { redirectSession_ = std::move(session); }
  KSUploadTraceString& log() { return log_; }
  const UploadSessionExt& extMap() const { return extMap_; }
  const std::shared_ptr<UploadConnectionV2>& connection() const { return connection_; }

  // Connection callbacks.
  void notifyState(UploadConnectionV2& c, int32_t oldState, int32_t newState, int32_t errCode,
                   const std::string& msg) override;
  void notifyData(UploadConnectionV2& c, const platform::Data& data) override;
  void notifyWrite(UploadConnectionV2& c, int64_t written, int64_t total) override;
  void notifySendResult(UploadConnectionV2& c, int32_t state, int64_t length) override;

 private:
  UploadSession(KSUpIpInfo model, UpSessionDelegate* delegate, UploadSessionExt ext);
  void performHandshake();
  void handshakeTimeout();
  void handshakeSendResult(int32_t state);
  bool processHandshakeResp(const platform::Data& data);
  void sessionNotifyResult(int32_t result, const std::optional<UpSessionInfo>& info, const std::string& msg);
  void stopTimer();
  // True only when the address's `ipType` is not 2 and this session is not itself a redirect.
  bool asksRedirect() const { return ipModel_.ipType != 2 && !isRedirect_; }

  KSUpIpInfo ipModel_;
  int32_t priority_ = 0;
  int32_t status_ = 0;
  // Moves from Init through the connect and handshake stages to Success or Error.
  int32_t state_ = kUpSessionInit;
  std::shared_ptr<UploadConnectionV2> connection_;
  UpSessionDelegate* delegate_ = nullptr;  // the session manager; not owned
  bool isRedirect_ = false;
  // Owned by this session. The manager retires it before replacing it or when the original goes
  // away.
  std::shared_ptr<UploadSession> redirectSession_;
  std::shared_ptr<platform::Timer> timer_;
  KSUploadTraceString log_;
  UploadSessionExt extMap_;
};
