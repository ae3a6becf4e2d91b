#pragma once
// SessionMgrLog: the statistics of the session manager's attempts to open the long connection.
// Its own text is the manager's running diary (bounded: the oldest text goes first). One attempt:
// sessionRun, any number of openSessionError, then openSessionSuccess or openSessionFail; at most
// one "kyn.internal.opensession" report (or its .bg, .nr, .noroute variants) per attempt, and one
// "kyn.internal.opensession.time" in the life of the object, for its first opening.
//
// It reaches the session manager and the health monitor through two hooks their owners set: the
// manager's state (for the first-opening timer) and the monitor's renewal result.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/Protocol/KSTraceString_.h"

namespace platform {
class Timer;
}

class SessionMgrLog : public KSTraceString_ {
 public:
  static constexpr const char* kOpenSessionFailEvent = "OpenSessionFailEvent";
  // The host the reachability probe asks about.
  static constexpr const char* kProbeHost = "www.example.com";
  // The diary keeps at most this many bytes of its newest text.
  static constexpr size_t kMaxDiaryLength = 16 * 1024;

  // What the statistics read of a candidate address.
  struct Address {
    std::string ip;
    int32_t port = 0;
    int32_t protocol = 0;  // 0 TCP, 1 HTTP
    int32_t type = 0;      // SessionLog::AddressType
  };

  SessionMgrLog();
  ~SessionMgrLog() override;
  SessionMgrLog(const SessionMgrLog&) = delete;
  SessionMgrLog& operator=(const SessionMgrLog&) = delete;

  // ---- the session manager's calls ----
  void sessionRun();
  void setTheEndModel(std::optional<Address> model) { theEndModel_ = std::move(model); }
  const std::optional<Address>& theEndModel() const { return theEndModel_; }
  void openSessionSuccess(const std::optional<Address>& address, bool isRedirect);
  void openSessionError(const std::optional<Address>& address, bool isRedirect, int32_t result,
                        const std::optional<std::string>& msg);
  void openSessionFail();

  // ---- hooks ----
  // The session manager's state now (2: available); without it the manager counts as unavailable.
  void setManagerStateProvider(std::function<int32_t()> provider) { managerState_ = std::move(provider); }
  // Told whether a renewal session opened.
  void setRenewSessionResultHandler(std::function<void(bool)> handler) { renewResult_ = std::move(handler); }
  // The sampling draw of the failure notification (the shared generator by default).
  void setRandomSource(std::function<uint32_t()> source) { random_ = std::move(source); }

  // ---- steps ----
  void resetAttempt();
  int32_t costTime();
  void beginReport(int32_t code, const std::optional<std::string>& ip, int32_t port, const std::string& detail);
  void reportNotReachable(int32_t code, const std::string& trace);
  void reportNoRouteToHost(int32_t code, const std::string& trace);
  void openSessionTimeReportLog(uint32_t milliseconds, int32_t code);
  void startOpenSessionTimer();
  void stopOpenSessionTimer();
  void openSessionTimeout();
  bool isNetReachable();
  void appendTraceInfo();
  bool shouldPostFailEvent();
  void notifyFailEvent();
  // "ip:%@ port:%d protocol:%@ type:%@" of an address ("(null)" for what is missing).
  static std::string ipModelDetail(const std::optional<Address>& address);
  static std::string carrierName();
  static std::optional<std::string> getWiFiInfo();
  static const char* descProtocol(int32_t protocol);
  static const char* descIPType(int32_t type);
  // The address code of theEndModel's type (no model reads as type 0, Unknow).
  int32_t ipCode() const;
  // 8 in the background, 7 in the foreground.
  static int32_t backgroundCode();
  int32_t getSuccessCode() const { return backgroundCode() * 10 + ipCode(); }
  int32_t getFailCode() const { return -getSuccessCode(); }

  // ---- fields ----
  double beginTime() const { return beginTime_; }
  double finishTime() const { return finishTime_; }
  const KSTraceString_& sTrace() const { return sTrace_; }
  int32_t failCnt() const { return failCnt_; }
  bool haveReport() const { return haveReport_; }
  bool openSessionReport() const { return openSessionReport_; }
  const std::shared_ptr<platform::Timer>& openSessionTimer() const { return openSessionTimer_; }
  int32_t lastResult() const { return lastResult_; }
  void setLastResult(int32_t v) { lastResult_ = v; }

 private:
  void appendDiary(const std::string& text);

  double beginTime_ = 0;
  double finishTime_ = 0;
  KSTraceString_ sTrace_;
  std::optional<Address> theEndModel_;
  int32_t failCnt_ = 0;
  bool haveReport_ = false;
  bool openSessionReport_ = false;
  std::shared_ptr<platform::Timer> openSessionTimer_;
  int32_t lastResult_ = 0;
  std::function<int32_t()> managerState_;
  std::function<void(bool)> renewResult_;
  std::function<uint32_t()> random_;
};
