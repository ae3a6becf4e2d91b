// The app library's own cost on a CGI request: the main-page request through SNSRequestService
// (request protocol, KYNLoader, response protocol with unwrapping and JSON, the reply base) to the
// devserver's CGI backend over the long connection and back, against the bare business round trip
// of the network facade (KynSdkHelper::sendData with the same wrapped bytes, answered by the same
// backend). Each iteration is timed on its own; the table after the runs gives median, 99th
// percentile and the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/OrvoTransResponseProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/THBaseService.h"
#include "bench/support/KynLoopbackBench.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

using kynbench::Clock;
using kynbench::kUin;
using kynbench::percentile;
using kynbench::samples;

// Delegate for the bare facade round trip. Both callbacks set done, so awaitOnMainLoop returns
// whether the answer came or the send failed. failed and bytes then let the caller count a failure
// or an empty answer (bytes of 0) as an error.
class Waiter : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    bytes = piece->data().size();
    done = true;
  }
  void didSendDataFail(const platform::Value&, int32_t) override {
    failed = true;
    done = true;
  }
  bool done = false;
  bool failed = false;
  size_t bytes = 0;
};

// Delegate for the service round trip. It corrects the server time and builds the base reply
// inside the callback, so that work is part of each timed request.
class Answer : public SNSRequestServiceDelegate {
 public:
  void requestServiceResponseWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>& r) override {
    // What a feature service does first with every answer.
    THBaseService::correctServerTimeWithResponseProtocal(*r);
    // Kept so the caller can check success() after the wait.
    reply = THBaseService().responseWithResponseProtocol(*r);
    done = true;
  }
  bool done = false;
  std::shared_ptr<THBaseServiceResponse> reply;
};

// State shared by all three benchmarks and built once by world(). ready is true only if the
// session-opening request through the service came back successful.
struct World {
  std::unique_ptr<KynDevServer> server;
  std::unique_ptr<CgiBackend> backend;
  std::shared_ptr<KynSdkHelper> facade;
  bool ready = false;
};
// Set on the first call even if setup fails, so a failed start is not retried. main also reads it
// to stop the server only when world() ran.
bool gMade = false;

// On first use this starts the loopback service and installs the CGI backend in it. It then sets
// the loader name and client info and sends one main-page request through the service to open the
// session. Later calls return the same World unchanged.
World& world() {
  static World w;
  if (gMade) return w;
  gMade = true;
  w.server = kynbench::startLoopbackService("model=x86_64");
  // With no server, ready stays false and every benchmark skips.
  if (!w.server) return w;
  w.backend = std::make_unique<CgiBackend>();
  w.backend->installIn(*w.server);
  w.facade = KynSdkHelper::sharedInstance();
  SNSRequestService::setRequestServiceLoaderClassName("KYNLoader");
  OrvoTransRequestProtocol::setClientInfoProvider(
      [] { return OrvoTransRequestProtocol::ClientInfo{"2.1.0", "17.0", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}; });

  // The first request opens the session.
  auto answer = std::make_shared<Answer>();
  SNSRequestService::sharedService()->requestToURL(THBaseService::cgiPathWithCgiName("twyn_app_mainpage"),
                                                   std::string("twyn.cgireq.mainpage"), "GET", platform::Value(),
                                                   answer);
  w.ready = kynbench::awaitOnMainLoop(answer->done) && answer->reply && answer->reply->success();
  return w;
}

// Renders the main-page request as wrapped bytes once. If rawData gives nothing, the result is
// empty Data.
platform::Data mainPageBytes() {
  OrvoTransRequestProtocol p;
  p.setUrl(THBaseService::cgiPathWithCgiName("twyn_app_mainpage"));
  p.setMethod("GET");
  return p.rawData().value_or(platform::Data{});
}

// Each iteration is timed in microseconds from requestToURL until the Answer is done on the main
// loop. A failure skips the benchmark and leaves the loop before its time is recorded.
void BM_CgiThroughRequestService(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no session to the devserver");
    return;
  }
  auto service = SNSRequestService::sharedService();
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_app_mainpage");
  // A reference into the shared map, so samples from every call of this function add up in one
  // list. That includes the library's calibration runs, and RatioReporter reads the whole list.
  auto& times = samples()["cgi"];
  for (auto _ : state) {
    auto answer = std::make_shared<Answer>();
    const auto start = Clock::now();
    service->requestToURL(url, std::string("twyn.cgireq.mainpage"), "GET", platform::Value(), answer);
    if (!kynbench::awaitOnMainLoop(answer->done) || !answer->reply || !answer->reply->success()) {
      state.SkipWithError("request failed");
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// The same timing pattern as the service benchmark, but it sends the pre-rendered bytes straight
// through the facade with the same command name.
void BM_BareFacadeRoundTrip(benchmark::State& state) {
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no session to the devserver");
    return;
  }
  const platform::Data bytes = mainPageBytes();
  auto& times = samples()["bare"];
  for (auto _ : state) {
    auto waiter = std::make_shared<Waiter>();
    const auto start = Clock::now();
    w.facade->sendData(bytes, "twyn.cgireq.mainpage", 10, waiter);
    if (!kynbench::awaitOnMainLoop(waiter->done) || waiter->failed || waiter->bytes == 0) {
      state.SkipWithError("request failed");
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// The app library's work on one request without the network: render and wrap the request, unwrap,
// gunzip and parse a main-page answer, read its code.
void BM_ClientWorkOnly(benchmark::State& state) {
  // World is needed here only for the backend. No network is used: the backend's handle is called
  // directly with a request built by hand.
  World& w = world();
  if (!w.ready) {
    state.SkipWithError("no devserver");
    return;
  }
  KynDevRequest fake;
  fake.accountUin = kUin;
  fake.body = mainPageBytes();
  // The reply is made once outside the loop, so the loop times only request rendering and response
  // parsing.
  const platform::Data reply = w.backend->handle(fake).body;
  for (auto _ : state) {
    OrvoTransRequestProtocol p;
    p.setUrl(THBaseService::cgiPathWithCgiName("twyn_app_mainpage"));
    p.setMethod("GET");
    benchmark::DoNotOptimize(p.rawData());
    OrvoTransResponseProtocol r;
    // Set by hand, since no transport ran to set it.
    r.setIsSuccess(true);
    r.setRawData(reply);
    auto out = THBaseService().responseWithResponseProtocol(r);
    benchmark::DoNotOptimize(out->code());
  }
}

BENCHMARK(BM_ClientWorkOnly);
// Real time is measured because the wait happens on the main loop. Each benchmark runs for at
// least two seconds, which gives more samples for the percentiles.
BENCHMARK(BM_BareFacadeRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CgiThroughRequestService)->UseRealTime()->MinTime(2.0);

// After the console output, this prints the median and 99th percentile of both sample lists and
// the service-over-bare ratios. It prints nothing if either list is empty. A ratio is shown as 0
// when its bare value is 0.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& cgi = samples()["cgi"];
    const auto& bare = samples()["bare"];
    if (cgi.empty() || bare.empty()) return;
    const double cm = percentile(cgi, 0.5), c99 = percentile(cgi, 0.99);
    const double bm = percentile(bare, 0.5), b99 = percentile(bare, 0.99);
    std::printf("\nmain-page CGI round trip on loopback (microseconds)\n");
    std::printf("%-30s %10s %10s %10s\n", "", "samples", "median", "p99");
    std::printf("%-30s %10zu %10.1f %10.1f\n", "SNSRequestService+KYNLoader", cgi.size(), cm, c99);
    std::printf("%-30s %10zu %10.1f %10.1f\n", "bare facade sendData", bare.size(), bm, b99);
    std::printf("%-30s %10s %10.2f %10.2f\n", "ratio", "", bm > 0 ? cm / bm : 0, b99 > 0 ? c99 / b99 : 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "bench_snslib_cgi").string());
  platform::RunLoop::resetMain();
  KynLogger::setConsoleEchoEnabled(false);
  // This is applied before benchmark::Initialize, which takes its own flags out of argv.
  kynbench::applyLogLevelArgument(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (gMade) kynbench::stopLoopbackService(world().server.get());
  // std::_Exit skips static destructors and need not flush streams, so stdout is flushed first to
  // keep the table.
  std::fflush(stdout);
  std::_Exit(0);
}
