#pragma once
// RequestTimeoutMgr: counts consecutive request time-outs, marks that a reconnect is due once the
// count reaches the threshold, and reports how the reconnect ended ("kyn.internal.timeoutreconnect"):
// -10 three replies after a successful reconnect, -11 the reconnect failed, -12 a new run of
// time-outs before any reply, -13 a new run after one or two replies. Renewing the session is the
// caller's job.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class RequestTimeoutMgr {
 public:
  static constexpr const char* kCommand = "kyn.internal.timeoutreconnect";

  static std::shared_ptr<RequestTimeoutMgr> instance();
  static void resetForTesting();

  // The number of consecutive time-outs so far (0 after a reply).
  void setTimeoutCnt(int32_t count);
  void reconnectResult(bool ok, const std::string& text);
  // A reply arrived at this time.
  void recvRequestData(double time);
  void reportTimeoutState(int32_t code);

  bool toReconnect();
  double costTimes();
  int32_t monitorRequest();
  std::string trace();

 private:
  void traceFormat(const std::string& piece);
  void traceFormatWithTime(const std::string& piece);

  std::recursive_mutex mutex_;
  double firstTimeout_ = 0;
  double costTimes_ = 0;
  bool toReconnect_ = false;
  // A reconnect was marked and its outcome is not reported yet (pending or being watched).
  bool marked_ = false;
  int32_t monitorRequest_ = 3;
  std::string trace_;
};
