// What a user waits where the account SDK takes an answer: a password login (its tickets taken and
// stored) and a transfer under the ST, each from the call to its delegate call on the main loop,
// against the devserver's login server on loopback. Manual time per iteration; the counters p50_us
// and p99_us are the median and the 99th percentile of the iterations' waits. Nothing the main thread does while it
// takes an answer may wait on the disk or a file lock: BM_PasswordLoginLongestTurn also gives the
// longest turn of the main loop during each login (turn_p50_us, turn_max_us), the figure to watch
// with the disk kept busy beside the run (a `dd ... oflag=sync` loop).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "bench/support/KynLoopbackBench.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

using kynbench::Clock;
using namespace facadetest;

const std::string kAccount = std::to_string(OrvoLoginServer::kTestUin);
constexpr uint32_t kRole = 118;

class TranWaiter : public OrvoTranCallbackProtocol_v2 {
 public:
  void tranSuccess_v2(OrvoTranSdk&, const platform::Data&) override { ++answered; }
  void tranFailed_v2(OrvoTranSdk&, int32_t, const std::optional<std::string>&) override { ++failed; }
  int answered = 0;
  int failed = 0;
};

struct World {
  std::unique_ptr<Servers> servers;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<OrvoSdk> sdk;
  std::shared_ptr<TranWaiter> tranWaiter = std::make_shared<TranWaiter>();
  std::shared_ptr<OrvoTranSdk> tran;
  bool ready = false;
};

bool gWorldMade = false;

bool logIn(World& w) {
  const size_t before = w.delegate->reports.size();
  if (w.sdk->loginWithPasswd(kAccount, kAppid, platform::Value(OrvoLoginServer::kTestPassword), kBitmap, 0) != 0) {
    return false;
  }
  return w.delegate->waitFor(before + 1) && w.delegate->last().name == "success";
}

World& world() {
  static World w;
  if (gWorldMade) return w;
  gWorldMade = true;
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  w.servers = std::make_unique<Servers>();
  w.sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, w.delegate);
  if (!waitForPing(*w.sdk) || !logIn(w)) return w;
  w.tran = OrvoTranSdk::initWithOrvoSdk(w.sdk, w.tranWaiter);
  w.ready = true;
  return w;
}

// The iteration's wait since `start`, given to the benchmark; in microseconds.
double waited(benchmark::State& state, Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  return seconds * 1e6;
}

void percentiles(benchmark::State& state, const std::vector<double>& waits) {
  state.counters["p50_us"] = kynbench::percentile(waits, 0.5);
  state.counters["p99_us"] = kynbench::percentile(waits, 0.99);
}

void BM_PasswordLogin(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no login");
    return;
  }
  std::vector<double> waits;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!logIn(w)) {
      state.SkipWithError("the login failed");
      break;
    }
    waits.push_back(waited(state, start));
  }
  percentiles(state, waits);
}

// Measures the main loop's turns while it pumps: a task that posts itself again at each turn, so
// the gap between two of its runs is the longest the loop was held by the work between them.
class TurnProbe {
 public:
  void start() {
    running_ = std::make_shared<bool>(true);
    longest_ = std::make_shared<double>(0);
    last_ = std::make_shared<Clock::time_point>(Clock::now());
    post(running_, longest_, last_);
  }
  // The longest turn since start, in microseconds.
  double stop() {
    *running_ = false;
    return *longest_;
  }

 private:
  static void post(std::shared_ptr<bool> running, std::shared_ptr<double> longest,
                   std::shared_ptr<Clock::time_point> last) {
    platform::RunLoop::main()->post([running, longest, last] {
      if (!*running) return;
      const auto now = Clock::now();
      *longest = std::max(*longest, std::chrono::duration<double, std::micro>(now - *last).count());
      *last = now;
      post(running, longest, last);
    });
  }
  std::shared_ptr<bool> running_;
  std::shared_ptr<double> longest_;
  std::shared_ptr<Clock::time_point> last_;
};

void BM_PasswordLoginLongestTurn(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no login");
    return;
  }
  std::vector<double> waits;
  std::vector<double> turns;
  for (auto _ : state) {
    TurnProbe probe;
    const auto start = Clock::now();
    probe.start();
    const bool in = logIn(w);
    turns.push_back(probe.stop());
    if (!in) {
      state.SkipWithError("the login failed");
      break;
    }
    waits.push_back(waited(state, start));
  }
  percentiles(state, waits);
  state.counters["turn_p50_us"] = kynbench::percentile(turns, 0.5);
  state.counters["turn_max_us"] = kynbench::percentile(turns, 1.0);
}

// The same, the probe kept on until the login's stores are on disk as well (wherever the SDK
// makes them, before or after it tells the app): the main loop's longest turn over the whole of a
// login's work, the figure that compares builds that tell "done" before or after the disk.
void BM_PasswordLoginLongestTurnWithItsStores(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no login");
    return;
  }
  std::vector<double> waits;
  std::vector<double> turns;
  for (auto _ : state) {
    TurnProbe probe;
    const auto start = Clock::now();
    probe.start();
    const bool in = logIn(w);
    const double told = waited(state, start);
    auto stored = std::make_shared<std::atomic<bool>>(false);
    std::thread([stored] {
      OrvoStoreWriter::shared().waitForWrites();
      *stored = true;
    }).detach();
    pumpUntil([&] { return stored->load(); });
    turns.push_back(probe.stop());
    if (!in) {
      state.SkipWithError("the login failed");
      break;
    }
    waits.push_back(told);
  }
  percentiles(state, waits);
  state.counters["turn_p50_us"] = kynbench::percentile(turns, 0.5);
  state.counters["turn_max_us"] = kynbench::percentile(turns, 1.0);
}

void BM_TransferUnderTheSt(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no login");
    return;
  }
  const platform::Data question = platform::dataFromString("my balance");
  std::vector<double> waits;
  for (auto _ : state) {
    const int before = w.tranWaiter->answered + w.tranWaiter->failed;
    const auto start = Clock::now();
    if (w.tran->sendToOrvoTran(kAccount, kAppid, kRole, question) != 0 ||
        !pumpUntil([&] { return w.tranWaiter->answered + w.tranWaiter->failed > before; }) ||
        w.tranWaiter->failed != 0) {
      state.SkipWithError("the transfer failed");
      break;
    }
    waits.push_back(waited(state, start));
  }
  percentiles(state, waits);
}

BENCHMARK(BM_PasswordLogin)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PasswordLoginLongestTurn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PasswordLoginLongestTurnWithItsStores)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_TransferUnderTheSt)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  const kynbench::TemporarySandbox sandbox("bench_orvo_answers");
  if (sandbox.root().empty()) return 1;
  platform::RunLoop::resetMain();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gWorldMade) {
    World& w = world();
    w.tran.reset();
    w.sdk.reset();
    w.servers.reset();
  }
  return 0;
}
