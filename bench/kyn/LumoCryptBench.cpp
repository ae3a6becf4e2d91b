// The chained TEA mode alone: enciphering and deciphering bodies of the sizes a compressed 1 KiB,
// 16 KiB and 256 KiB business body comes to, and one 16-round block.

#include <benchmark/benchmark.h>

#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/Data.h"

namespace {

const platform::Data kKey(16, 0x5A);

platform::Data plainText(size_t size) {
  platform::Data d(size);
  for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(i * 131 + 7);
  return d;
}

void BM_LumoEncrypt(benchmark::State& state) {
  const platform::Data plain = plainText(static_cast<size_t>(state.range(0)));
  platform::Data out(plain.size() + 17);
  for (auto _ : state) {
    int32_t length = static_cast<int32_t>(out.size());
    if (!LumoEncrypt(plain.data(), static_cast<int32_t>(plain.size()), kKey.data(), out.data(), &length))
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_LumoDecrypt(benchmark::State& state) {
  const platform::Data cipher = *lumoEncryptData(plainText(static_cast<size_t>(state.range(0))), kKey);
  platform::Data out(cipher.size());
  for (auto _ : state) {
    int32_t length = static_cast<int32_t>(out.size());
    if (!LumoDecrypt(cipher.data(), static_cast<int32_t>(cipher.size()), kKey.data(), out.data(), &length))
      state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_TeaBlock(benchmark::State& state) {
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    orvo_tea_encrypt_block(block, kKey.data(), block);  // each block feeds the next, as in the mode
    benchmark::DoNotOptimize(block);
  }
}

BENCHMARK(BM_LumoEncrypt)->Arg(512)->Arg(8 * 1024)->Arg(128 * 1024);
BENCHMARK(BM_LumoDecrypt)->Arg(512)->Arg(8 * 1024)->Arg(128 * 1024);
BENCHMARK(BM_TeaBlock);

}  // namespace

BENCHMARK_MAIN();
