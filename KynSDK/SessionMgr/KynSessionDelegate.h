#pragma once
// KynSessionDelegate: what a session (KynSession) tells its owner, synchronously on the session's
// thread. Every operation is optional: the default does nothing, which is how an owner that does
// not answer it behaves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class IPInfoModel;
class KynData;
class KynSession;

// What goes with a session's result.
struct KynSessionInfo {
  // The address the connection reached.
  std::optional<std::string> remoteIpAddress;
  // The carrier code the server reported in an authenticated handshake reply.
  std::optional<std::string> clientInfoCarrier;
  // Where an authenticated handshake reply sends the client.
  std::shared_ptr<IPInfoModel> redirectIpInfo;
  // A failed handshake: the server no longer knows the account's ticket (the account must log in
  // again).
  bool ticketRefused = false;

  bool empty() const { return !remoteIpAddress && !clientInfoCarrier && !redirectIpInfo && !ticketRefused; }
};

class KynSessionDelegate {
 public:
  virtual ~KynSessionDelegate() = default;

  // kynSession:result:info:msg: once the attempt ends: 0 the handshake was accepted, any other
  // value the attempt failed (KynSession's results).
  virtual void kynSessionResult(KynSession& /*session*/, int32_t /*result*/, const KynSessionInfo& /*info*/,
                                const std::optional<std::string>& /*msg*/) {}
  // The handshake has heard, so far, only packets that do not open (or do not name it), which
  // anyone on the path, a captive portal or a server in a bad state can send: told once, at the
  // first. The session keeps waiting for its own reply until its timer; the owner may go on with
  // its next candidates at once, as it would after a failure, without marking the address failed
  // (the session's own result says later whether it opened).
  virtual void kynSessionStalled(KynSession& /*session*/) {}
  // kynSession:KynData: every received packet or unit that is not the handshake reply.
  virtual void kynSessionKynData(KynSession& /*session*/, const std::shared_ptr<KynData>& /*data*/) {}
  // kynSession:event:code:msg: event 0: the connection of an open session dropped (code: the
  // connection's error code).
  virtual void kynSessionEvent(KynSession& /*session*/, int32_t /*event*/, int32_t /*code*/,
                               const std::string& /*msg*/) {}
  // kynSession:sendResult:length:tag: a packet's send result outside the handshake (2 written, 3
  // dropped, 4 timed out in the queue).
  virtual void kynSessionSendResult(KynSession& /*session*/, int32_t /*state*/, int32_t /*length*/, int64_t /*tag*/) {}
};
