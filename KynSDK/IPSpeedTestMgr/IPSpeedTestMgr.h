#pragma once
// IPSpeedTestMgr: measures how well the server's test addresses can be reached and reports the
// measurements. It fetches the test addresses ("kyn.gettestip") when the last fetch is old enough
// (interval seconds after a fetch that brought addresses, 86400 when not given; failInterval
// after one that did not, 3600 when not given), then probes the addresses one after the other:
// over a raw TCP connection of the service and, when that fails, over a raw HTTP stream, timing
// connect, send, wait and receive of one probe packet; finally it reports every result
// ("kyn.speed4test").
//
// Only addresses of the service's own server lists (or its own host names) are probed; others the
// server names are left out. A probe that gets no answer within testSpeedReqTimeout seconds (30
// when not set) fails like any other.
//
// A process-wide object (GetInstance()) on the thread that starts the test.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Connection/KynConnectionV2Delegate.h"
#include "KynSDK/Connection/KynHttpStreamDelegate.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedInfo.h"
#include "platform/foundation/Data.h"

namespace platform {
class Timer;
}

class KynHttpStream;
class KynTcpConnection;

class IPSpeedTestMgr : public KynConnectionV2Delegate,
                       public KynHttpStreamDelegate,
                       public std::enable_shared_from_this<IPSpeedTestMgr> {
 public:
  static constexpr const char* kLastGetTimeKey = "GetTestIPListTime";
  static constexpr const char* kLastGetResultKey = "GetTestIPListResult";
  static constexpr int32_t kDefaultInterval = 86400;
  static constexpr int32_t kDefaultFailInterval = 3600;
  static constexpr size_t kBodyBufferSize = 4096;

  static std::shared_ptr<IPSpeedTestMgr> GetInstance();
  static void resetForTesting();
  // On a request thread that replaces one given up: the probe under way was served by the old
  // thread's loop and is dropped with its connections (the next test starts afresh).
  static void takeOverOnCurrentThread();

  IPSpeedTestMgr() = default;
  ~IPSpeedTestMgr() override;

  // ---- the bodies of the two requests ----
  static platform::Data buildGetTestIpBody(int32_t apn);
  // The test addresses of a "kyn.gettestip" reply body, in server order (an entry with neither
  // address nor host name is left out); none when the body cannot be read.
  static std::optional<std::vector<IPSpeedInfo>> parseTestIpList(const std::vector<char>& body);
  static platform::Data buildReportBody(const std::vector<IPSpeedInfo>& list, int32_t apn);
  // Whether the address is one of the service's own servers.
  static bool isServiceAddress(const IPSpeedInfo& info);

  // ---- the test ----
  void getTestIpList(int32_t interval, int32_t failInterval);
  bool canGetTestIpList(int32_t interval, int32_t failInterval);
  void recordLastGetTime();
  void recordLastGetResult(bool result);
  double lastGetTime();
  bool lastGetResult();
  void onGetTestIPList(const std::optional<std::vector<IPSpeedInfo>>& list);
  void testIpSpeed();
  IPSpeedInfo* getCurrentIpInfo();
  void testWithTCP();
  void sendWithTCP();
  void testWithHttp();
  void finishTestCurrentIP(bool succeeded);
  void allTestsFinished();
  void clearTCPConnection();
  void clearHTTPConnection();
  void clearIPTestData();
  void didSpeedTestReportSuccess();
  void didSpeedTestReportFail(int32_t code);

  // ---- KynConnectionV2Delegate ----
  void NotifyOldState(KynConnectionV2& connection, int32_t oldState, int32_t newState, int32_t errCode,
                      const std::optional<std::string>& msg) override;
  void NotifyKynData(KynConnectionV2& connection, const std::shared_ptr<KynData>& data) override;
  void NotifySendResultState(KynConnectionV2& connection, int32_t state, int32_t length, int32_t tag) override;
  void NotifyBytesAvailable(KynConnectionV2& connection) override;

  // ---- KynHttpStreamDelegate ----
  void connectiondidConnected(RawHttpStream& stream) override;
  void connectionDidSendBodyData(RawHttpStream& stream, int32_t bytesWritten, int32_t totalBytesWritten,
                                 int32_t totalBytesExpectedToWrite) override;
  void connectionbytesAvailable(RawHttpStream& stream) override;
  void connectionDidFinishLoading(RawHttpStream& stream) override;
  void connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& error) override;

  const std::vector<IPSpeedInfo>& ipSpeedList() const { return ipSpeedList_; }
  int32_t currIpIndex() const { return currIpIndex_; }
  bool isTesting() const { return tcpConn_ != nullptr || httpConn_ != nullptr; }

 private:
  static double now();
  void startProbeTimer(bool overHttp);
  void stopProbeTimer();
  // Continues with the next step on the next turn of the run loop (never inside a connection's
  // own report).
  void later(void (IPSpeedTestMgr::*step)());
  void laterFinish(bool succeeded);

  std::vector<IPSpeedInfo> ipSpeedList_;
  int32_t currIpIndex_ = 0;
  std::shared_ptr<KynTcpConnection> tcpConn_;
  std::shared_ptr<KynHttpStream> httpConn_;
  platform::Data dataToSend_;
  std::shared_ptr<platform::Timer> probeTimer_;
  bool receiving_ = false;
  // Bumped whenever a probe ends, so reports of an earlier probe are ignored.
  uint64_t probe_ = 0;
};
