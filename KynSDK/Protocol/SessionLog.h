#pragma once
// SessionLog: the statistics of one session, with the session's trace as its own text: connect
// and handshake times and results, reported as "kyn.internal.connect" and
// "kyn.internal.handshake" to the service's report manager.
//
// Also the home of the statistics codes the session layer shares: the address code of an address
// type, and a connection's fail code (-500 - 10 x address code - error code).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "KynSDK/Protocol/KSTraceString_.h"

class SessionLog : public KSTraceString_ {
 public:
  // Address types of a candidate address and their texts.
  enum AddressType : int32_t {
    kTypeUnknow = 0,
    kTypeOptimum = 1,
    kTypeRedirect = 2,
    kTypeLatest = 3,
    kTypeDNS = 4,
    kTypeBackup = 5,
    kTypeCDN = 6,
    kTypeDEV = 999,
  };

  // One statistics record as the session layer files it.
  struct Report {
    std::string command;
    int32_t ret = 0;
    int64_t uin = 0;
    int32_t tmcost = 0;
    std::optional<std::string> serverip;
    int32_t port = 0;
    std::optional<std::string> detail;
  };
  using Reporter = std::function<void(const Report&)>;
  // Where the records go (nullptr: the service's report manager, KynReportMgr).
  static void setReporter(Reporter reporter);

  // The current time, absolute seconds.
  static double now();
  // One record for the report manager, with the fixed fields of the session layer: the current
  // uin, request and reply sizes 0, version "2.0" and an empty sequence.
  static void report(const std::string& command, int32_t ret, int32_t tmcost, const std::optional<std::string>& ip,
                     int32_t port, const std::optional<std::string>& detail);

  // Address code of an address type: Latest 0, Optimum 1, DNS 2, Backup 3, CDN 4, Redirect 5,
  // Unknow 6, DEV 8, any other 9.
  static int32_t ipCodeOf(int32_t addressType);
  // 1 for the connect time-out (103), 2 for host unreachable (106), 0 for any other error code.
  static int32_t connectCode(int32_t errorCode);
  // -500 - 10 x ipCodeOf(type) - connectCode(code): from -500 to -592.
  static int32_t getFailCode(int32_t errorCode, int32_t addressType);

  // The session starts running.
  void start() { startTime_ = now(); }
  // connedTime = now (startTime now when unset); milliseconds between them.
  int32_t connectTime();
  // finishTime = now (connedTime now when unset); milliseconds between them.
  int32_t handshakeTime();
  // Milliseconds from startTime to the given time (startTime = that time when unset).
  int32_t costTime(double time);

  void connectOk(const std::optional<std::string>& ip, int32_t port);
  void connectError(const std::optional<std::string>& ip, int32_t port, int32_t errorCode, int32_t addressType);
  void handshakeOk(const std::optional<std::string>& ip, int32_t port);
  void handshakeTimeout(const std::optional<std::string>& ip, int32_t port);

  double startTime() const { return startTime_; }
  double connedTime() const { return connedTime_; }
  double finishTime() const { return finishTime_; }

 private:
  double startTime_ = 0;
  double connedTime_ = 0;
  double finishTime_ = 0;
};
