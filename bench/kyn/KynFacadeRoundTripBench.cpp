// Round trip of one 1 KiB business request through the network service's facade
// (KynSdkHelper::sendData: transfer request, request manager and request thread, packing with
// zlib and TEA, the session's TCP connection) to the long-connection devserver on loopback, which
// echoes the body, and back to the caller on the main queue; against a bare TCP ping-pong of the
// same 1 KiB on loopback (a plain blocking socket and an echo thread).
//
// Each iteration is timed on its own. The fair floor is the devserver's own share: the same
// request, packed beforehand, written to the same devserver on a plain blocking socket and its
// reply bytes read back unopened. After the runs a table gives the median and the 99th
// percentile of each, the process CPU time and context switches per round trip (the devserver
// runs in this process, so both the facade's and the floor's figures include it), one hop
// main -> request thread -> main with no work, the wire format's own client work (packing the
// request, opening the reply) on one thread, the caller's share of one log line, and the facade's
// round trip by phase from the requests' own timing records. The least this design can take is
// the floor plus the protocol work plus one hop; its ratio to the floor is printed too. Each
// ratio is printed on its own line as "name: ratio (target)". On a virtual machine a thread
// woken on a halted processor can take tens of microseconds to run, so the floor and the hop move
// with how busy the machine's other processors are; compare ratios within one run. The logger
// runs at its default level (--log-level=N changes it), without echoing to the console, as in the
// app.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/RequestMgr/Request.h"
#include "bench/support/KynLoopbackBench.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

using kynbench::Clock;
using kynbench::kUin;
using kynbench::percentile;
using kynbench::samples;
constexpr size_t kBodySize = 1024;

// A JSON-like request text of the size, as the app's request wrappers carry.
platform::Data body() {
  static const char* words[] = {"love", "record", "anniversary", "album", "chat", "poke", "heart", "moment"};
  std::mt19937 random(7);
  std::string out = "{\"cmd\":\"twyn.cgireq.chat\",\"list\":[";
  while (out.size() < kBodySize) {
    out += "{\"id\":" + std::to_string(random() % 100000) + ",\"w\":\"" + words[random() % 8] + "\"},";
  }
  out.resize(kBodySize);
  return platform::dataFromString(out);
}

// Process CPU time (microseconds) and context switches, to give per round trip figures.
struct Usage {
  double cpu = 0;
  double switches = 0;
  static Usage now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    r.switches = static_cast<double>(u.ru_nvcsw + u.ru_nivcsw);
    return r;
  }
};

// CPU and switches per round trip, by benchmark.
std::map<std::string, std::pair<double, double>>& perRoundTrip() {
  static std::map<std::string, std::pair<double, double>> s;
  return s;
}

void recordUsage(benchmark::State& state, const std::string& name, const Usage& before) {
  const Usage after = Usage::now();
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double cpu = (after.cpu - before.cpu) / n, switches = (after.switches - before.switches) / n;
  state.counters["cpu_us_per_rt"] = cpu;
  state.counters["switches_per_rt"] = switches;
  perRoundTrip()[name] = {cpu, switches};
}

// ---- the facade ----

class Waiter : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    bytes = piece->data().size();
    done = true;
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    failed = dict["sdkcode"].int64Value();
    done = true;
  }
  bool done = false;
  size_t bytes = 0;
  int64_t failed = 0;
};

struct FacadeWorld {
  std::unique_ptr<KynDevServer> server;
  std::shared_ptr<KynSdkHelper> facade;
  bool ready = false;
};

bool gWorldMade = false;

FacadeWorld& facadeWorld() {
  static FacadeWorld world;
  if (gWorldMade) return world;
  gWorldMade = true;
  world.server = kynbench::startLoopbackService("model=x86_64&ios=iOS/17.0&display=750*1334");
  if (!world.server) return world;
  world.facade = KynSdkHelper::sharedInstance();

  // The first request opens the session.
  auto waiter = std::make_shared<Waiter>();
  world.facade->sendData(body(), "twyn.cgireq", 10, waiter);
  world.ready = kynbench::awaitOnMainLoop(waiter->done) && waiter->failed == 0 && waiter->bytes == kBodySize;
  return world;
}

void BM_FacadeRoundTrip(benchmark::State& state) {
  FacadeWorld& world = facadeWorld();
  if (!world.ready) {
    state.SkipWithError("no session to the devserver");
    return;
  }
  const platform::Data data = body();
  auto& times = samples()["facade"];
  const Usage before = Usage::now();
  for (auto _ : state) {
    auto waiter = std::make_shared<Waiter>();
    const auto start = Clock::now();
    int32_t seq = world.facade->sendData(data, "twyn.cgireq", 10, waiter);
    if (!kynbench::awaitOnMainLoop(waiter->done) || waiter->failed != 0 || waiter->bytes != kBodySize) {
      state.SkipWithError("request failed");
      break;
    }
    const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    times.push_back(total);
    // Where the time went, from the request's own timing record (seconds).
    if (auto info = world.facade->getRequestInfo(seq)) {
      const double queue = (*info)["queuetime"].doubleValue() * 1e6;
      const double send = (*info)["sendtime"].doubleValue() * 1e6;
      const double recv = (*info)["recvtime"].doubleValue() * 1e6;
      samples()["phase: 1 admitted to packed and handed to the session"].push_back(queue);
      samples()["phase: 2 handed to written"].push_back(send);
      samples()["phase: 3 written to reply on request thread"].push_back(recv);
      samples()["phase: 4 reply to delegate on main queue"].push_back(total - queue - send - recv);
    }
  }
  recordUsage(state, "facade", before);
}

// ---- the bare socket ----

bool sendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool recvAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void noDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// An echo server of fixed 1 KiB messages on one connection.
struct BareEcho {
  int listener = -1;
  int client = -1;
  std::thread thread;

  bool start() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      return false;
    thread = std::thread([this] {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      noDelay(fd);
      std::vector<uint8_t> buffer(kBodySize);
      while (recvAll(fd, buffer.data(), buffer.size()) && sendAll(fd, buffer.data(), buffer.size())) {
      }
      ::close(fd);
    });
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    noDelay(client);
    return true;
  }
  void stop() {
    if (client >= 0) ::shutdown(client, SHUT_RDWR), ::close(client);
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
  }
};

void BM_BareTcpPingPong(benchmark::State& state) {
  BareEcho echo;
  if (!echo.start()) {
    state.SkipWithError("no loopback socket");
    echo.stop();
    return;
  }
  const platform::Data data = body();
  std::vector<uint8_t> back(kBodySize);
  auto& times = samples()["bare"];
  const Usage before = Usage::now();
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!sendAll(echo.client, data.data(), data.size()) || !recvAll(echo.client, back.data(), back.size())) {
      state.SkipWithError("echo failed");
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  recordUsage(state, "bare", before);
  echo.stop();
}

// ---- the devserver alone ----

// The request packet the facade sends for the body, packed as the request thread packs it.
std::optional<platform::Data> packRequest(const platform::Data& data) {
  RequestDataPacker packer;
  packer.setCommand("twyn.cgireq");
  packer.setEnc(1);
  packer.setSeqNo(1);
  packer.setUin(kUin);
  packer.setForceAddLongIndetifier(true);
  packer.setFlag(0x1 | 0x8);
  packer.setBusiBufDownFlag(1);
  if (!packer.doPack(data)) return std::nullopt;
  return packer.generateRequestData();
}

// A blocking connection to the devserver's long-connection port.
int connectToDevServer(const KynDevServer& server) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.port());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  noDelay(fd);
  return fd;
}

// Writes the packet and reads one reply packet whole (head and body, unopened).
bool exchange(int fd, const platform::Data& packet, std::vector<uint8_t>& reply) {
  reply.resize(8);
  if (!sendAll(fd, packet.data(), packet.size()) || !recvAll(fd, reply.data(), 8)) return false;
  const uint32_t total = (uint32_t(reply[4]) << 24) | (uint32_t(reply[5]) << 16) | (uint32_t(reply[6]) << 8) | reply[7];
  if (total < 8 || total > (1u << 20)) return false;
  reply.resize(total);
  return recvAll(fd, reply.data() + 8, total - 8);
}

// The same request, packed once beforehand, written to the devserver on a blocking socket and its
// reply read back: the server's own share of the facade's round trip.
void BM_DevServerAlone(benchmark::State& state) {
  FacadeWorld& world = facadeWorld();
  if (!world.ready) {
    state.SkipWithError("no devserver");
    return;
  }
  const std::optional<platform::Data> packet = packRequest(body());
  const int fd = packet ? connectToDevServer(*world.server) : -1;
  if (fd < 0) {
    state.SkipWithError("no packet or connection");
    return;
  }
  auto& times = samples()["server"];
  std::vector<uint8_t> reply;
  const Usage before = Usage::now();
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!exchange(fd, *packet, reply)) {
      state.SkipWithError("exchange failed");
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  recordUsage(state, "server", before);
  ::close(fd);
}

// ---- the protocol's own work on the client ----

// What any client of this wire format does per round trip, on one thread with no hand-off: pack
// the request (Brio upstream, zlib, TEA, head) and open a reply the devserver gave for it (head,
// TEA, zlib, Brio downstream, then the compressed business body inflated as its control asks).
void BM_ClientProtocolWork(benchmark::State& state) {
  FacadeWorld& world = facadeWorld();
  const platform::Data data = body();
  const std::optional<platform::Data> packet = packRequest(data);
  const int fd = world.ready && packet ? connectToDevServer(*world.server) : -1;
  std::vector<uint8_t> reply;
  const bool replied = fd >= 0 && exchange(fd, *packet, reply);
  if (fd >= 0) ::close(fd);
  if (!replied) {
    state.SkipWithError("no reply to open");
    return;
  }
  auto& times = samples()["protocol"];
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::optional<platform::Data> request = packRequest(data);
    auto down = RequestUtil::sharedInstance()->unpackPacket(platform::ByteView(reply.data(), reply.size()), 1);
    size_t bodySize = 0;
    if (down && !down->Extra.empty()) {
      uvo::UniAttribute<> extra;
      extra.decode(down->Extra);
      HXP_PROTOCAL::HxpBusiControl control;
      extra.get(RequestDataPacker::kBusiCompCtl, control);
      std::vector<uint8_t> out;
      KYN::CHxpCompressCli compressor;
      if (control.CompressFlag != 1) {
        out.assign(down->BusiBuff.begin(), down->BusiBuff.end());
      } else if (compressor.Uncompress(0xA, reinterpret_cast<const uint8_t*>(down->BusiBuff.data()),
                                       static_cast<uint32_t>(down->BusiBuff.size()),
                                       static_cast<uint32_t>(control.OriginLength), out) != 0) {
        out.clear();
      }
      bodySize = out.size();
    }
    if (!request || bodySize != kBodySize) {
      state.SkipWithError("packing or opening failed");
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// ---- one hop of the run loops ----

// The main thread hands a task to the request thread, which hands one back to the main queue:
// the two thread hops every request makes besides the network, with no work in them.
void BM_RequestThreadHop(benchmark::State& state) {
  auto& times = samples()["hop"];
  auto loop = platform::RunLoop::main();
  for (auto _ : state) {
    bool back = false;
    const auto start = Clock::now();
    Request::performOnRequestThread([loop, &back] { loop->post([&back] { back = true; }); });
    while (!back) loop->runOnce(std::chrono::milliseconds(50));
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// ---- one log line ----

// One line at the logger's level from the calling thread, as the request path logs about ten per
// round trip: the caller's share (formatting, stamping, handing over); the batch writes happen on
// the logger's own queue.
void BM_LogLine(benchmark::State& state) {
  int64_t n = 0;
  auto& times = samples()["log"];
  for (auto _ : state) {
    const auto start = Clock::now();
    KYN_LOG(2, "sendData seqNo:{} cmd:{} length:{}", ++n, "twyn.cgireq", kBodySize);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

BENCHMARK(BM_DevServerAlone)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ClientProtocolWork)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RequestThreadHop)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FacadeRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareTcpPingPong)->UseRealTime()->MinTime(2.0);
// Last: its lines keep the logger's queue busy for a while after it.
BENCHMARK(BM_LogLine)->UseRealTime();

// Prints the usual table, then the medians and 99th percentiles, the cost per round trip and the
// ratios.
class LatencyReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& facade = samples()["facade"];
    const auto& floor = samples()["server"];
    const auto& bare = samples()["bare"];
    std::printf("\n1 KiB round trip on loopback (microseconds; CPU of the whole process)\n");
    std::printf("%-30s %8s %9s %9s %10s %9s\n", "", "samples", "median", "p99", "cpu/rt", "switch/rt");
    auto row = [](const char* label, const std::string& name) {
      const auto& values = samples()[name];
      if (values.empty()) return;
      auto usage = perRoundTrip().find(name);
      std::printf("%-30s %8zu %9.1f %9.1f", label, values.size(), percentile(values, 0.5), percentile(values, 0.99));
      if (usage != perRoundTrip().end()) std::printf(" %10.1f %9.2f", usage->second.first, usage->second.second);
      std::printf("\n");
    };
    row("facade sendData", "facade");
    row("fair floor (devserver alone)", "server");
    row("bare TCP ping-pong", "bare");
    row("client protocol work alone", "protocol");
    row("main -> request -> main", "hop");
    row("one log line (caller's share)", "log");

    std::printf("\nfacade round trip by phase (microseconds)\n");
    for (const auto& [name, values] : samples()) {
      if (name.rfind("phase: ", 0) != 0) continue;
      std::printf("%-55s median %8.1f  p99 %8.1f\n", name.c_str() + 7, percentile(values, 0.5),
                  percentile(values, 0.99));
    }

    if (facade.empty() || floor.empty() || bare.empty()) return;
    const double fm = percentile(facade, 0.5), f99 = percentile(facade, 0.99);
    const double sm = percentile(floor, 0.5), s99 = percentile(floor, 0.99);
    const double bm = percentile(bare, 0.5), b99 = percentile(bare, 0.99);
    std::printf("\n");
    std::printf("facade over fair floor, median: %.2f (<= 2)\n", sm > 0 ? fm / sm : 0);
    std::printf("facade over fair floor, p99: %.2f (<= 4)\n", s99 > 0 ? f99 / s99 : 0);
    const auto facadeCpu = perRoundTrip().find("facade");
    const auto floorCpu = perRoundTrip().find("server");
    if (facadeCpu != perRoundTrip().end() && floorCpu != perRoundTrip().end() && floorCpu->second.first > 0)
      std::printf("facade over fair floor, cpu/rt: %.2f (<= 2)\n", facadeCpu->second.first / floorCpu->second.first);
    std::printf("facade over bare ping-pong, median: %.2f (none)\n", bm > 0 ? fm / bm : 0);
    std::printf("facade over bare ping-pong, p99: %.2f (none)\n", b99 > 0 ? f99 / b99 : 0);
    // The least this design can take: the server's share, the wire format's client work and the
    // two hand-offs between the caller's main queue and the request thread, with nothing else.
    const auto& protocol = samples()["protocol"];
    const auto& hop = samples()["hop"];
    if (protocol.empty() || hop.empty() || sm <= 0) return;
    const double least = sm + percentile(protocol, 0.5) + percentile(hop, 0.5);
    std::printf("floor + protocol work + hop over fair floor, median: %.2f (none)\n", least / sm);
    std::printf("facade over floor + protocol work + hop, median: %.2f (none)\n", fm / least);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const kynbench::TemporarySandbox sandbox("bench_kyn_facade");
  if (sandbox.root().empty()) return 1;
  platform::RunLoop::resetMain();
  KynLogger::setConsoleEchoEnabled(false);
  kynbench::applyLogLevelArgument(argc, argv);
  benchmark::Initialize(&argc, argv);
  LatencyReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (gWorldMade) kynbench::stopLoopbackService(facadeWorld().server.get());
  return 0;
}
