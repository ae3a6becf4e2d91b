#pragma once
// What the benchmarks over the network service share: per-iteration samples and their
// percentiles, the service pointed at a long-connection devserver on loopback (an account whose
// B2 ticket the server knows), waiting on the main loop, the logger's level from the command line,
// the orderly stop of the request thread's sessions, and a sandbox folder of the run's own.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/Common/tests/KynLoopbackService.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace kynbench {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kUin = 10001;

// Per-iteration times of each benchmark, in microseconds.
inline std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> s;
  return s;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

// Starts a long-connection devserver on loopback (TCP only) and points the network service at it,
// account kUin's B2 ticket known to both (see kyntest::startLoopbackService).
inline std::unique_ptr<KynDevServer> startLoopbackService(const std::string& deviceInfo) {
  return kyntest::startLoopbackService(deviceInfo, kUin);
}

// Runs the main loop until `done` (answers come on the main queue); false after the limit.
inline bool awaitOnMainLoop(const bool& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  auto loop = platform::RunLoop::main();
  while (!done) {
    if (Clock::now() > deadline) return false;
    loop->runOnce(std::chrono::milliseconds(50));
  }
  return true;
}

// --log-level=N runs the logger at another level than the app's default (3).
inline void applyLogLevelArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--log-level=", 0) == 0) KynLogger::instance()->setLogLevel(std::atoi(arg.c_str() + 12));
  }
}

// The sessions live on the request thread: stops it, then the server, before the process ends.
inline void stopLoopbackService(KynDevServer* server) {
  Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
  Request::resetForTesting();
  if (server) server->stop();
}

// The sandbox of one run: a fresh temporary folder that the service writes into (its logs, its
// cache, the account SDK's files), removed when the run ends, so a benchmark leaves nothing in the
// folder it was started from. Empty when the folder cannot be made.
class TemporarySandbox {
 public:
  explicit TemporarySandbox(const std::string& name) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / (name + "-XXXXXX")).string();
    if (!error && ::mkdtemp(pattern.data())) {
      root_ = pattern;
      platform::Sandbox::setRoot(root_);
    }
  }
  ~TemporarySandbox() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TemporarySandbox(const TemporarySandbox&) = delete;
  TemporarySandbox& operator=(const TemporarySandbox&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace kynbench
