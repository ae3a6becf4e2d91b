// Throughput of one 10 MiB video upload (streamed over the socket) through KSUploadManager (request thread, session,
// handshake, control, data, progress and final replies) to the devserver's upload server on
// loopback, against writing the same 10 MiB over a bare TCP socket to a reader thread that
// answers one byte at the end. After the runs the ratio of the two throughputs is printed as
// "upload over bare TCP: ratio (target >= 0.70)" (the server letting the bytes go, as the bare
// reader does), and the same with the server keeping them; then the ratio of the median runs.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Request/KSUploadRequest.h"

namespace {

constexpr size_t kUploadBenchBytes = 10u << 20;
double gUploadBenchManagerSeconds[2] = {0, 0};
double gUploadBenchBareSeconds = 0;
// Each upload's own time, for the medians (on a shared virtual machine a few slow runs move the
// means a lot).
std::vector<double> gUploadBenchManagerRuns[2];
std::vector<double> gUploadBenchBareRuns;

double uploadBenchMedian(std::vector<double> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// The file to upload. One file serves every run: the server answers a finished file's control
// request with offset 0, so each run sends the whole file again (and a server keeping the bytes
// replaces them instead of piling up copies).
std::string uploadBenchFile(int64_t run) {
  auto p =
      (std::filesystem::path(platform::Sandbox::documentsPath()) / ("bench" + std::to_string(run) + ".mp4")).string();
  std::ofstream out(p, std::ios::binary);
  std::vector<char> block(1 << 16);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 31 + static_cast<size_t>(run)) & 0xff);
  for (size_t written = 0; written < kUploadBenchBytes; written += block.size()) out.write(block.data(), block.size());
  return p;
}

class UploadBenchDelegate : public KSUploadDelegate {
 public:
  void ksUploadFinish(int32_t succ, int32_t fail, bool) override {
    done = true;
    ok = succ == 1 && fail == 0;
  }
  bool done = false;
  bool ok = false;
};

void BM_ManagerUpload10MiB(benchmark::State& state) {
  UploadDevServer server;
  // Argument 0: the server reads the body and lets it go, as the bare reader below does;
  // argument 1: it keeps every upload's bytes (as in the tests).
  server.setKeepUploadBytes(state.range(0) != 0);
  if (!server.start()) {
    state.SkipWithError("devserver did not start");
    return;
  }
  auto& config = KSUploadConfigManager::sharedInstance();
  config.setPhotoUrl("127.0.0.1", "127.0.0.1");
  config.appConfig().photoUploadCfg->uploadPort = {server.port()};
  double total = 0;
  int64_t runs = 0;
  const std::string path = uploadBenchFile(state.range(0));
  for (auto _ : state) {
    auto delegate = std::make_shared<UploadBenchDelegate>();
    auto manager = KSUploadManager::create();
    manager->setUploaddelegate(delegate);
    auto photo = std::make_shared<KSUploadVideo>();
    photo->uin = 1;
    photo->setFilePath(path);
    photo->title = "run" + std::to_string(runs);
    const auto start = std::chrono::steady_clock::now();
    manager->setFiles({photo});
    manager->start();
    while (!delegate->done)
      platform::RunLoop::main()->runUntil([&] { return delegate->done; }, std::chrono::milliseconds(2));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += took;
    gUploadBenchManagerRuns[state.range(0) != 0 ? 1 : 0].push_back(took);
    ++runs;
    if (!delegate->ok) {
      state.SkipWithError("upload failed");
      break;
    }
  }
  if (runs > 0) gUploadBenchManagerSeconds[state.range(0) != 0 ? 1 : 0] = total / static_cast<double>(runs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kUploadBenchBytes));
  server.stop();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void BM_BareTcp10MiB(benchmark::State& state) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 4);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<char> payload(kUploadBenchBytes, 'x');
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([listener] {
      int c = ::accept(listener, nullptr, nullptr);
      std::vector<char> buffer(1 << 16);
      size_t got = 0;
      while (got < kUploadBenchBytes) {
        ssize_t n = ::read(c, buffer.data(), buffer.size());
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      char ack = 1;
      (void)::write(c, &ack, 1);
      ::close(c);
    });
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    size_t sent = 0;
    while (sent < payload.size()) {
      ssize_t n = ::write(s, payload.data() + sent, payload.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    char ack = 0;
    (void)::read(s, &ack, 1);
    ::close(s);
    reader.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += took;
    gUploadBenchBareRuns.push_back(took);
    ++runs;
  }
  if (runs > 0) gUploadBenchBareSeconds = total / static_cast<double>(runs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kUploadBenchBytes));
  ::close(listener);
}

BENCHMARK(BM_ManagerUpload10MiB)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ManagerUpload10MiB)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareTcp10MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_upload-XXXXXX").string();
  const std::string root = ::mkdtemp(pattern.data()) ? pattern : std::string();
  if (root.empty()) return 1;
  platform::Sandbox::setRoot(root);
  platform::RunLoop::resetMain();
  KSUploadConfigManager::setLogDelegate([](int, const std::string&) {}, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gUploadBenchManagerSeconds[0] > 0 && gUploadBenchBareSeconds > 0) {
    std::printf("upload over bare TCP: %.2f (target >= 0.70)\n",
                gUploadBenchBareSeconds / gUploadBenchManagerSeconds[0]);
  }
  if (gUploadBenchManagerSeconds[1] > 0 && gUploadBenchBareSeconds > 0) {
    std::printf("upload over bare TCP, server keeping the bytes: %.2f\n",
                gUploadBenchBareSeconds / gUploadBenchManagerSeconds[1]);
  }
  const double bareMedian = uploadBenchMedian(gUploadBenchBareRuns);
  const double managerMedian = uploadBenchMedian(gUploadBenchManagerRuns[0]);
  if (bareMedian > 0 && managerMedian > 0) {
    std::printf("upload over bare TCP, medians: %.2f (upload %.2f ms, bare %.2f ms)\n", bareMedian / managerMedian,
                managerMedian * 1e3, bareMedian * 1e3);
  }
  KSUploadRequest::resetSharedQueueForTesting();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
