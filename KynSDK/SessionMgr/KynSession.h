#pragma once
// KynSession: one attempt to open the long connection on one candidate address and, once open,
// the channel requests are sent on. It creates the connection that fits the address (TCP or
// HTTP), connects it, sends the handshake, judges the reply, reports the outcome to its delegate,
// and from then on passes packets down and received data up. It can carry a redirect session (a
// second session to the address the server named), which then takes the traffic.
//
// The handshake reply must come back in the encryption mode its request went out under (the
// handshake goes under the B2 key while the account holds one). A carrier code is taken only from
// a reply enciphered under the account's key (mode 1 or 3); so is a redirect, except one to an
// address the service configured itself, which a plain reply may name too. A packet that does not
// open (or names another handshake) ends nothing: the handshake waits for its own reply until its
// timer, and the delegate is told at the first such packet (kynSessionStalled) so that it need not
// wait too.
//
// Results: 0 accepted; 1 connect failure (other codes); 2 host unreachable (106); 3 reset (104);
// 4 stream error (105); 5 overflow (100); 6 underflow (101); 7 write error (-1); 8 bad address;
// 9 network (text only); 10 no handshake packet; 11 handshake time-out; 12 handshake dropped or
// its reply unreadable. Every failed attempt ends in exactly one result; a drop after success is
// event 0 instead; a cancelled session (and its redirect session with it) reports nothing more
// than the packets of the layer above that its connection dropped (send result 3), so that they
// can go out again on another session.
//
// Sessions are made with std::make_shared and live on one thread (the "RequestThread").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Connection/KynConnectionV2Delegate.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/SessionMgr/KynSessionDelegate.h"
#include "platform/foundation/Data.h"

namespace platform {
class Timer;
}

class IPInfoModel;
class KynConnectionV2;
class RequestDataPacker;

class KynSession : public KynConnectionV2Delegate, public std::enable_shared_from_this<KynSession> {
 public:
  enum State : int32_t {
    kStateInit = 0,
    kStateConnecting = 1,
    kStateConnected = 2,
    kStateHandshaking = 3,
    kStateSuccess = 4,
    kStateError = 5,
    kStateCancelled = 6,
  };
  static constexpr int32_t kPriorityTCP = 10;
  static constexpr int32_t kPriorityHTTP = 5;
  static constexpr int32_t kConnectTimeout = 20;
  static constexpr int32_t kEventDisconnect = 0;

  // initWithModel:delegate:
  static std::shared_ptr<KynSession> create(std::shared_ptr<IPInfoModel> model,
                                            std::weak_ptr<KynSessionDelegate> delegate);
  KynSession(std::shared_ptr<IPInfoModel> model, std::weak_ptr<KynSessionDelegate> delegate);
  ~KynSession() override;
  KynSession(const KynSession&) = delete;
  KynSession& operator=(const KynSession&) = delete;

  void run();
  void cancel();
  // Its follower (a redirect or a renewal) opened and carries the traffic from now on: this
  // session takes no more, reports nothing more of its own, and its connection closes once the
  // replies to what was sent on it have had kRetireGraceSeconds to come (the packets still queued
  // then are reported dropped, so that they go out again on the follower).
  static constexpr double kRetireGraceSeconds = 20;
  void retire();
  bool isRetired() const { return retired_; }
  // Retired and its grace time over: its connection is closed and let go.
  bool hasClosedRetiredConnection() const { return retired_ && !connection_; }
  // Through the redirect session when it takes them, else on this session when it is open.
  bool send(const platform::Data& bytes, int64_t tag);
  bool sendWithPacker(RequestDataPacker& packer, int64_t tag);
  bool canSessionProcess();
  bool isOk() const;
  bool isError() const;
  bool isContainOfSession(const KynSession* session) const;
  void clearSessionHashID();
  // Leaves the long identifier out of a packer whose session id this session already sent.
  void operatePacker(RequestDataPacker& packer);

  static const char* descState(int32_t state);
  // The text of a result ("%d" for one without a text).
  static std::string descSessionResult(int32_t result);
  static int32_t transNetworkErrcode(int32_t code);

  // ---- fields ----
  const std::shared_ptr<IPInfoModel>& ipModel() const { return ipModel_; }
  void setIpModel(std::shared_ptr<IPInfoModel> model) { ipModel_ = std::move(model); }
  int32_t priority() const { return priority_; }
  void setPriority(int32_t v) { priority_ = v; }
  int32_t state() const { return state_; }
  bool isRedirect() const { return isRedirect_; }
  void setIsRedirect(bool v) { isRedirect_ = v; }
  const std::shared_ptr<KynSession>& redirectSession() const { return redirectSession_; }
  void setRedirectSession(std::shared_ptr<KynSession> session) { redirectSession_ = std::move(session); }
  SessionLog& log() { return log_; }
  uint32_t sessionHashId() const { return sessionHashId_; }
  const std::shared_ptr<KynConnectionV2>& connection() const { return connection_; }
  std::shared_ptr<KynSessionDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KynSessionDelegate> delegate) { delegate_ = std::move(delegate); }

  // ---- KynConnectionV2Delegate ----
  void NotifyOldState(KynConnectionV2& connection, int32_t oldState, int32_t newState, int32_t errCode,
                      const std::optional<std::string>& msg) override;
  void NotifyKynData(KynConnectionV2& connection, const std::shared_ptr<KynData>& data) override;
  void NotifySendResultState(KynConnectionV2& connection, int32_t state, int32_t length, int32_t tag) override;

 private:
  void setState(int32_t state);
  void connect();
  void performHandshake();
  void handshakeTimerFired();
  void closeRetiredConnection();
  void stopTimer();
  // YES when the data was the handshake reply (taken, whatever its outcome).
  bool processHandshakeReply(const std::shared_ptr<KynData>& data);
  // A packet that is not the handshake's reply came while it waits: the owner is told once.
  void reportStalled();
  KynSessionInfo readHandshakeReply(const std::vector<char>& body, bool authenticated);
  // A handshake result (0, 10, 11, 12): the reached address goes with it.
  void reportHandshakeResult(int32_t result, KynSessionInfo info, const std::optional<std::string>& msg);
  void reportResult(int32_t result, const KynSessionInfo& info, const std::optional<std::string>& msg);
  std::string modelText() const;

  std::shared_ptr<IPInfoModel> ipModel_;
  int32_t priority_;
  int32_t state_ = kStateInit;
  std::shared_ptr<KynConnectionV2> connection_;
  std::weak_ptr<KynSessionDelegate> delegate_;
  bool isRedirect_ = false;
  std::shared_ptr<KynSession> redirectSession_;
  std::shared_ptr<platform::Timer> timer_;
  SessionLog log_;
  uint32_t sessionHashId_ = 0;
  uint8_t handshakeEnc_ = 0;
  bool retired_ = false;
  // The sequence number of this session's own handshake packet (0 before it is made).
  int64_t handshakeSeqNo_ = 0;
  // The owner was told the handshake heard only packets that do not open.
  bool stallReported_ = false;
};
