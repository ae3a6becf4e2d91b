// Time, on the real clock, from an app request (10 s) sent while the long connection is closed to
// its answer, when some candidate addresses answer every handshake with a packet that does not
// open: a server answering under a key nobody holds (TCP), a captive portal answering HTTP with a
// page of its own. Each iteration closes the sessions, sets the candidate lists and sends one
// request; the time to the long connection's opening and to the request's answer (or failure) are
// noted. Rows:
//   0 every address good (the floor)
//   1 TCP: the remembered latest address answers garbage, then two good
//   2 TCP: the first two addresses (not latest) answer garbage, then two good
//   3 HTTP: the remembered latest address answers with a portal's page, then two good
// An address whose answers never open must not hold the connection for the handshake timer (30 s):
// rows 1-3 should stay near the floor. After the runs a table gives the median and the 99th
// percentile of each row. --benchmark_min_time=1x runs each row once (a row that waits for the
// handshake timer takes 30 s an iteration).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "bench/support/KynLoopbackBench.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using kynbench::Clock;
using kynbench::kUin;
using kynbench::percentile;
using kynbench::samples;

const char* const kRowNames[] = {"every address good", "TCP: latest answers garbage, then 2 good",
                                 "TCP: first two answer garbage, then 2 good",
                                 "HTTP: latest answers a portal page, then 2 good"};

struct World {
  std::unique_ptr<KynDevServer> loopback;  // the service's own set-up
  std::unique_ptr<KynDevServer> good;
  std::unique_ptr<KynDevServer> foreign;
  std::unique_ptr<HttpServer> portal;
};

World& world() {
  static World w;
  return w;
}

class Answer : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>&) override { done = true; }
  void didSendDataFail(const platform::Value&, int32_t) override {
    failed = true;
    done = true;
  }
  bool done = false;
  bool failed = false;
};

void onRequestThread(const std::function<void()>& task) {
  std::atomic<bool> flag{false};
  Request::performOnRequestThread([&] {
    task();
    flag = true;
  });
  auto loop = platform::RunLoop::main();
  while (!flag) loop->runOnce(std::chrono::milliseconds(1));
}

struct Entry {
  uint16_t port;
  bool latest;
};

void useLists(const std::vector<Entry>& tcp, const std::vector<Entry>& http) {
  onRequestThread([&] {
    KynSessionMgr::instance()->clear();
    auto s = IPStrategyMgr::sharedInstance();
    for (bool isHttp : {false, true}) {
      IPListMgr& list = isHttp ? s->httpListMgr() : s->tcpListMgr();
      list.clearIPList();
      list.reset();
      list.setMaxNum(2);
      const int32_t protocol = isHttp ? IPInfoModel::kProtocolHTTP : IPInfoModel::kProtocolTCP;
      for (const auto& e : isHttp ? http : tcp) {
        if (e.latest) {
          auto model = IPInfoModel::create("127.0.0.1", e.port, protocol, IPInfoModel::kTypeLatest);
          model->setSupportAPN(IpInfoMgr::getApn());
          list.addLatestIPModel(model);
        } else {
          list.loadWithIP("127.0.0.1", std::vector<int32_t>{e.port}, IPInfoModel::kTypeOptimum,
                          std::vector<int32_t>{0, 1, 2, 3, 4});
        }
      }
      list.reset();
    }
  });
}

void setUpRow(int64_t row) {
  World& w = world();
  const auto& good = *w.good;
  const auto& foreign = *w.foreign;
  switch (row) {
    case 0:
      useLists({{good.tcpPorts()[0], true}, {good.tcpPorts()[1], false}}, {});
      break;
    case 1:
      useLists({{foreign.tcpPorts()[0], true}, {good.tcpPorts()[0], false}, {good.tcpPorts()[1], false}}, {});
      break;
    case 2:
      useLists({{foreign.tcpPorts()[0], false},
                {foreign.tcpPorts()[1], false},
                {good.tcpPorts()[0], false},
                {good.tcpPorts()[1], false}},
               {});
      break;
    default:
      useLists({}, {{w.portal->port(), true}, {good.httpPorts()[0], false}, {good.httpPorts()[1], false}});
      break;
  }
}

void BM_TimeToAnswerPastGarbage(benchmark::State& state) {
  const int64_t row = state.range(0);
  state.SetLabel(kRowNames[row]);
  auto& answered = samples()[std::string("answered: ") + kRowNames[row]];
  auto& failed = samples()[std::string("failed: ") + kRowNames[row]];
  auto& opened = samples()[std::string("opened: ") + kRowNames[row]];
  for (auto _ : state) {
    state.PauseTiming();
    setUpRow(row);
    auto answer = std::make_shared<Answer>();
    auto request = TransferRequest::create(platform::dataFromString("hello"), "twyn.cgireq");
    request->setTimeout(10);
    request->setDelegate(answer);
    // The moment the long connection opens (told on the request thread).
    auto openedAt = std::make_shared<std::atomic<int64_t>>(0);
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        KynSessionMgr::kStateChangedNotification, platform::Value(), [openedAt](const platform::Notification& n) {
          auto manager = n.object.objectAs<KynSessionMgr>();
          if (manager && manager->state() == KynSessionMgr::kStateAvailable && *openedAt == 0)
            *openedAt = Clock::now().time_since_epoch().count();
        });
    state.ResumeTiming();
    const auto start = Clock::now();
    RequestMgr::sharedInstance()->enqueueRequest(request);
    const bool heard = kynbench::awaitOnMainLoop(answer->done, std::chrono::seconds(60));
    const double toAnswer = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    (answer->failed || !heard ? failed : answered).push_back(toAnswer);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto loop = platform::RunLoop::main();
    while (*openedAt == 0 && Clock::now() < deadline) loop->runOnce(std::chrono::milliseconds(5));
    if (*openedAt != 0) {
      opened.push_back(
          std::chrono::duration<double, std::micro>(Clock::time_point(Clock::duration(*openedAt)) - start).count());
    }
  }
}

BENCHMARK(BM_TimeToAnswerPastGarbage)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  const kynbench::TemporarySandbox sandbox("bench_kyn_opening");
  if (sandbox.root().empty()) return 1;
  kynbench::applyLogLevelArgument(argc, argv);
  World& w = world();
  w.loopback = kynbench::startLoopbackService("model=x86_64");
  RequestLayer::install();
  KynDevServer::Options options;
  options.tcpPorts = {0, 0};
  options.httpPorts = {0, 0};
  w.good = std::make_unique<KynDevServer>("good", options);
  w.foreign = std::make_unique<KynDevServer>("foreign", options);
  if (!w.loopback || !w.good->start() || !w.foreign->start()) {
    std::fprintf(stderr, "the devservers did not start\n");
    return 1;
  }
  for (auto* server : {w.good.get(), w.foreign.get()})
    server->accounts().addB2(platform::dataFromString("B2-TICKET-10001"), platform::Data(16, 0x42), kUin);
  // Every handshake answer of this server is sealed under a key nobody holds.
  platform::Data otherKey(16, 0x77);
  w.foreign->misbehaveOn("kyn.handshake", KynDevMisbehaviour::otherMode(kKynEncB2, otherKey), -1);
  w.portal = std::make_unique<HttpServer>("portal");
  w.portal->setFallback([](const HttpRequest&) {
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = platform::dataFromString("<html><body>Sign in to use this Wi-Fi</body></html>");
    return response;
  });
  if (!w.portal->start()) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-62s %10s %10s %6s\n", "from the request (10 s) to", "median ms", "p99 ms", "n");
  for (const char* what : {"opened: ", "answered: ", "failed: "}) {
    for (const char* name : kRowNames) {
      const auto& v = samples()[std::string(what) + name];
      if (v.empty()) continue;
      std::printf("%-62s %10.2f %10.2f %6zu\n", (std::string(what) + name).c_str(), percentile(v, 0.5) / 1000,
                  percentile(v, 0.99) / 1000, v.size());
    }
  }
  kynbench::stopLoopbackService(w.loopback.get());
  w.good->stop();
  w.foreign->stop();
  w.portal->stop();
  return 0;
}
