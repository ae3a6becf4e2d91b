#pragma once
// KynSessionRequestLayer: what the session layer (sessions, session manager, heartbeat, health
// monitor, background race) needs of the request layer above it: the handshake and heartbeat
// packets of its packet makers, the current account, its request manager (received packets, send
// results, drops, pending requests) and its push channel. The request layer installs its own
// implementation when it starts; until then this base answers: no packets, no account, nothing
// pending, and every notification is dropped.
//
// Everything is called on the thread that runs the sessions (the "RequestThread").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "platform/foundation/Data.h"

class KynData;

class KynSessionRequestLayer {
 public:
  // A finished packet of a packet maker, with the sequence number it carries and the encryption
  // mode it went out under (its reply must come back in the same mode).
  struct Packet {
    platform::Data data;
    int64_t seqNo = 0;
    uint8_t enc = 0;
  };

  virtual ~KynSessionRequestLayer() = default;

  // The installed layer (this base when none is installed).
  static std::shared_ptr<KynSessionRequestLayer> current();
  // nullptr restores the base.
  static void install(std::shared_ptr<KynSessionRequestLayer> layer);

  // ---- packet makers ----
  // The handshake ("kyn.handshake"), asking for a redirect unless the session follows one.
  virtual std::optional<Packet> createHandshakePacket(bool /*isRedirect*/) { return std::nullopt; }
  // The heartbeat ("kyn.heartbeat") of the current account, with its configuration request.
  virtual std::optional<Packet> createHeartbeatPacket() { return std::nullopt; }

  // ---- account ----
  // The name of the logged-in account, none when nobody is logged in.
  virtual std::optional<std::string> curAccount() { return std::nullopt; }
  // The account holds its B2 ticket and key (its heartbeat can be made): not yet while its login
  // is under way.
  virtual bool holdsB2() { return true; }

  // ---- request manager ----
  // A whole received packet that no session-layer part took.
  virtual void Notify(const std::shared_ptr<KynData>& /*data*/) {}
  // One unit of a streamed reply.
  virtual void NotifyTLV(const std::shared_ptr<KynData>& /*data*/) {}
  // A packet's send result (2 written, 3 dropped, 4 timed out in the queue); the tag is its seqNo.
  virtual void NotifySendResultState(int32_t /*state*/, int32_t /*length*/, int64_t /*tag*/) {}
  // The open connection dropped: every waiting request learns it.
  virtual void NotifyDisconnect() {}
  // No session could be opened: every waiting request fails.
  virtual void NotifyOpenSessionError() {}
  // A session opened late: every waiting request may extend its time-out once.
  virtual void updateRequestTimer() {}
  virtual int32_t pendingRequestCount() { return 0; }
  // The server refused the account's ticket (a handshake under it was answered with a relogin
  // code): the account must log in again.
  virtual void NotifyTicketRefused() {}

  // ---- push channel ----
  // A downstream whose business body is a push (from a heartbeat reply); the layer owns it now.
  virtual void handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> /*downstream*/) {}
};
