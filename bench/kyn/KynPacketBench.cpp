// Packing a request (Brio upstream, zlib, TEA, head) and unpacking a reply (head, TEA, zlib, Brio
// downstream) with business bodies of 1 KiB, 16 KiB and 256 KiB, against zlib's compress and
// uncompress alone on the same bodies. After the runs a table gives the pipeline's time as a
// multiple of zlib's for each size.
//
// The bodies are JSON-like text (records with varying numbers and words), compressible about as
// much as the app's replies.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/CHxpCompress.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Sandbox.h"

namespace {

platform::Data key() {
  platform::Data k(16);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(0x10 + i);
  return k;
}

std::string body(size_t size) {
  static const char* words[] = {"love", "record", "anniversary", "album", "chat", "poke", "heart", "moment"};
  std::mt19937 random(static_cast<uint32_t>(size));
  std::string out = "{\"code\":0,\"list\":[";
  while (out.size() < size) {
    out += "{\"id\":" + std::to_string(random() % 1000000) + ",\"text\":\"" + words[random() % 8] + " " +
           words[random() % 8] + "\",\"ts\":" + std::to_string(1700000000 + random() % 10000000) + "},";
  }
  out.resize(size);
  return out;
}

// A reply packet as the server sends it: the downstream packed, compressed, enciphered.
platform::Data replyPacket(const std::string& text) {
  HXP_PROTOCAL::HxpDownstream down;
  down.Seq = 1;
  down.Uin = 10001;
  down.ServiceCmd = "twyn.cgireq";
  down.BusiBuff.assign(text.begin(), text.end());
  std::vector<char> buffer(text.size() + 4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  PackUvo(down, buffer.data(), length);
  platform::Data packed(buffer.begin(), buffer.begin() + length);
  uint32_t flag = KYN::kHxpFlagCompressUp | KYN::kHxpFlagAlgorithmZlib;
  auto sealed = KynPacketCodec::sealBody(&flag, kKynEncB2, key(), packed);
  KynPacketHead head;
  head.enc = kKynEncB2;
  head.flag = KYN::kHxpFlagCompressedDown | KYN::kHxpFlagAlgorithmZlib;
  head.originLength = static_cast<uint32_t>(packed.size());
  return head.packet(*sealed);
}

void BM_KynPipeline(benchmark::State& state) {
  const std::string text = body(static_cast<size_t>(state.range(0)));
  HXP_PROTOCAL::HxpUpstream up;
  up.Seq = 1;
  up.Appid = 1000005;
  up.Uin = 10001;
  up.Xua = "V1_IPH_TWHM_1.0";
  up.ServiceCmd = "twyn.cgireq";
  up.DeviceInfo = "model=x86_64&network=wifi";
  up.BusiBuff.assign(text.begin(), text.end());
  const platform::Data k = key();
  const platform::Data ticket(64, 0xB2);
  const platform::Data reply = replyPacket(text);
  for (auto _ : state) {
    auto packet = kyn_pack(3, kKynEncB2, 1, 0x9, 1000005, 10001, ticket, k, &up);
    KynPacketWrapper wrapper(k, std::nullopt, std::nullopt);
    auto down = kyn_unpack(reply, wrapper);
    if (!packet || !down || down->BusiBuff.size() != text.size()) state.SkipWithError("pipeline failed");
    benchmark::DoNotOptimize(packet);
    benchmark::DoNotOptimize(down);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

// zlib alone, with one deflate and one inflate stream reset between calls, as the pipeline keeps
// its streams.
void BM_ZlibAlone(benchmark::State& state) {
  const std::string text = body(static_cast<size_t>(state.range(0)));
  const auto* src = reinterpret_cast<const Bytef*>(text.data());
  platform::Data compressed(compressBound(text.size()));
  uLongf reference = compressed.size();
  compress(compressed.data(), &reference, src, text.size());
  z_stream deflater{};
  z_stream inflater{};
  if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inflater) != Z_OK) {
    state.SkipWithError("zlib failed");
    return;
  }
  for (auto _ : state) {
    platform::Data out(compressBound(text.size()));
    deflateReset(&deflater);
    deflater.next_in = const_cast<Bytef*>(src);
    deflater.avail_in = static_cast<uInt>(text.size());
    deflater.next_out = out.data();
    deflater.avail_out = static_cast<uInt>(out.size());
    int a = deflate(&deflater, Z_FINISH);
    platform::Data back(text.size());
    inflateReset(&inflater);
    inflater.next_in = compressed.data();
    inflater.avail_in = static_cast<uInt>(reference);
    inflater.next_out = back.data();
    inflater.avail_out = static_cast<uInt>(back.size());
    int b = inflate(&inflater, Z_FINISH);
    if (a != Z_STREAM_END || b != Z_STREAM_END) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(back);
  }
  deflateEnd(&deflater);
  inflateEnd(&inflater);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

// With repetitions, the fastest run is reported beside the mean and median: on a machine shared
// with other work it is the figure least disturbed by it.
double fastest(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_KynPipeline)->Arg(1024)->Arg(16 * 1024)->Arg(256 * 1024)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ZlibAlone)->Arg(1024)->Arg(16 * 1024)->Arg(256 * 1024)->ComputeStatistics("min", fastest);

// Prints the usual table, then the ratio of the two benchmarks for each size, by wall-clock time and
// by CPU time (the latter is steadier on a machine shared with other work).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Iterations and the mean/median/min rows; the stddev and cv rows are no times.
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "stddev" || run.aggregate_name == "cv")) continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      times_[name.substr(slash + 1)][name.substr(0, slash)] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %14s %14s %8s %10s\n", "body", "pipeline", "zlib alone", "ratio", "cpu ratio");
    for (const auto& [size, byName] : times_) {
      auto pipeline = byName.find("BM_KynPipeline");
      auto zlib = byName.find("BM_ZlibAlone");
      if (pipeline == byName.end() || zlib == byName.end()) continue;
      std::printf("%-14s %14.0f %14.0f %8.2f %10.2f\n", size.c_str(), pipeline->second.real, zlib->second.real,
                  pipeline->second.real / zlib->second.real, pipeline->second.cpu / zlib->second.cpu);
    }
    std::printf("\n");
    for (const auto& [size, byName] : times_) {
      auto pipeline = byName.find("BM_KynPipeline");
      auto zlib = byName.find("BM_ZlibAlone");
      if (pipeline == byName.end() || zlib == byName.end()) continue;
      std::printf("pipeline over zlib %s: %.2f (none)\n", size.c_str(), pipeline->second.real / zlib->second.real);
    }
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  std::map<std::string, std::map<std::string, Times>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // zlib's one-call compress allocates and frees about 270 KiB of state each time; whether glibc
  // then hands that memory back to the system (and faults it in again) depends on the heap's
  // layout, not on the code measured. Keep freed memory in the process for both benchmarks.
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  // A temporary folder of this run's own, removed at the end.
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_kyn-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::string root = pattern;
  platform::Sandbox::setRoot(root);
  KynLogger::setConsoleEchoEnabled(false);
  KynLogger::instance()->setLogLevel(-1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  KynLogger::resetForTesting();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
