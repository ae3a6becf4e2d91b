// What a user waits where the network service takes an answer: a streamed reply of 16 units and
// a plain request, each from the request going out to its last piece on the main queue, through
// the request manager, the request thread and a TCP session to the long-connection devserver on
// loopback. Manual time per iteration; the counters p50_us and p99_us are the median and the 99th
// percentile of the iterations' waits. Nothing on the path may wait on the disk or a file lock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "bench/support/KynLoopbackBench.h"
#include "platform/foundation/RunLoop.h"

namespace {

using kynbench::Clock;
constexpr int kUnits = 16;

class Waiter : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    ++pieces;
    done = done || piece->isFinish();
  }
  void didSendDataFail(const platform::Value&, int32_t) override {
    failed = true;
    done = true;
  }
  int pieces = 0;
  bool done = false;
  bool failed = false;
};

struct World {
  std::unique_ptr<KynDevServer> server;
  bool ready = false;
};

bool gWorldMade = false;

// One request asking for units or not; the pieces heard, or -1 when it failed or timed out.
int ask(bool units, const std::string& text) {
  auto waiter = std::make_shared<Waiter>();
  auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
  request->setCanRecvTLV(units);
  request->setTimeout(10);
  request->setDelegate(waiter);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  if (!kynbench::awaitOnMainLoop(waiter->done) || waiter->failed) return -1;
  return waiter->pieces;
}

World& world() {
  static World w;
  if (gWorldMade) return w;
  gWorldMade = true;
  w.server = kynbench::startLoopbackService("model=x86_64&ios=iOS/17.0&display=750*1334");
  if (!w.server) return w;
  // "units ..." is answered with a head and 16 units of 14 bytes (each its own row); anything else
  // with a whole reply.
  w.server->setBusinessHandler([](const KynDevRequest& request) {
    const std::string body = platform::stringFromData(request.body);
    KynDevReply reply = KynDevReply::with(platform::dataFromString("echo:" + body));
    if (body.rfind("units", 0) == 0) {
      static int row = 0;
      for (int i = 0; i < kUnits; ++i) {
        char text[15];
        std::snprintf(text, sizeof text, "row %010d", row++);
        reply.units.push_back(platform::dataFromString(text));
      }
    }
    return reply;
  });
  // The first request opens the session.
  w.ready = ask(false, "warm-up") == 1;
  return w;
}

void run(benchmark::State& state, bool units) {
  if (!world().ready) {
    state.SkipWithError("no session to the devserver");
    return;
  }
  const int expected = units ? kUnits + 1 : 1;
  std::vector<double> waits;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (ask(units, units ? "units please" : "a plain question") != expected) {
      state.SkipWithError("the request was not answered whole");
      break;
    }
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(waited);
    waits.push_back(waited * 1e6);
  }
  state.counters["p50_us"] = kynbench::percentile(waits, 0.5);
  state.counters["p99_us"] = kynbench::percentile(waits, 0.99);
}

void BM_StreamedReplyOf16Units(benchmark::State& state) {
  run(state, true);
}
void BM_PlainRequest(benchmark::State& state) {
  run(state, false);
}

BENCHMARK(BM_StreamedReplyOf16Units)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_PlainRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  const kynbench::TemporarySandbox sandbox("bench_kyn_answers");
  if (sandbox.root().empty()) return 1;
  platform::RunLoop::resetMain();
  KynLogger::setConsoleEchoEnabled(false);
  kynbench::applyLogLevelArgument(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gWorldMade) kynbench::stopLoopbackService(world().server.get());
  return 0;
}
