#pragma once
// RequestLayer: the request layer as the session layer sees it: the handshake and heartbeat packet
// makers, the current account and the request manager's notifications. install() puts it in place
// together with what the request layer gives the rest of the service: the speed test's requests,
// the log reporter's channel and the server's two log orders ("kyn.logcontrol", "kyn.logupload")
// routed to it, and the configuration request the configuration handler starts.

#include <optional>
#include <vector>

#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"

class RequestLayer : public KynSessionRequestLayer {
 public:
  // Posted on the request thread after a log-upload order was handed to the log reporter.
  static constexpr const char* kUploadLogEvent = "KynUploadLogEvent";

  static void install();
  // The server's log orders as the log reporter takes them; none when the body does not unpack.
  static std::optional<LogControlOrder> logControlOrder(const std::vector<char>& body);
  static std::optional<LogUploadOrder> logUploadOrder(const std::vector<char>& body);

  std::optional<Packet> createHandshakePacket(bool isRedirect) override;
  std::optional<Packet> createHeartbeatPacket() override;
  std::optional<std::string> curAccount() override;
  bool holdsB2() override;
  void Notify(const std::shared_ptr<KynData>& data) override;
  void NotifyTLV(const std::shared_ptr<KynData>& data) override;
  void NotifySendResultState(int32_t state, int32_t length, int64_t tag) override;
  void NotifyDisconnect() override;
  void NotifyOpenSessionError() override;
  void updateRequestTimer() override;
  int32_t pendingRequestCount() override;
  void NotifyTicketRefused() override;
  void handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) override;
};
