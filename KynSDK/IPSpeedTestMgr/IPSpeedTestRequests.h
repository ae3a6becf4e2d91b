#pragma once
// IPSpeedTestRequests: the speed test's requests, which the request layer sends for it: the list
// of test addresses ("kyn.gettestip", no encryption, 60-second time-out), the report of the
// results ("kyn.speed4test") and the probe packet of one address (a "kyn.heartbeat" packet without
// cipher, login or session, head flag 0x100). The bodies come from IPSpeedTestMgr
// (buildGetTestIpBody, buildReportBody); the request layer installs its implementation. Until
// then nothing is sent and there is no probe packet.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

class IPSpeedTestRequests {
 public:
  // The reply's business buffer; none when the reply carries none, and when the request fails or
  // times out (the caller always hears once).
  using ListReply = std::function<void(const std::optional<std::vector<char>>& body)>;

  virtual ~IPSpeedTestRequests() = default;

  static std::shared_ptr<IPSpeedTestRequests> current();
  static void install(std::shared_ptr<IPSpeedTestRequests> requests);

  virtual void sendGetTestIP(const platform::Data& /*body*/, ListReply /*onReply*/) {}
  // onFail gets the request's failure code; a time-out is a failure too (-621 not sent, -622 no
  // answer, -602 without network).
  virtual void sendSpeedTestReport(const platform::Data& /*body*/, std::function<void()> /*onSuccess*/,
                                   std::function<void(int32_t)> /*onFail*/) {}
  virtual std::optional<platform::Data> probePacket(const std::string& /*ip*/, int32_t /*port*/) {
    return std::nullopt;
  }
};
