// Voice conversions of a 60-second clip (3000 frames) against opencore-amr's bare loops over the
// same frames: PCM to AMR against a loop of Encoder_Interface_Encode into a fixed buffer, AMR to WAV
// against a loop of Decoder_Interface_Decode into a fixed buffer. The conversions should cost at
// most 1.2 times the bare loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "app/chat/voice/AmrVoiceFile.h"

namespace {

constexpr size_t kClipFrames = 3000;
constexpr size_t kClipSamples = kClipFrames * kAmrFrameSamples;

// A voice-like signal: a few harmonics whose pitch drifts, with a little noise.
const std::vector<int16_t>& clipSamples() {
  static const std::vector<int16_t> samples = [] {
    std::vector<int16_t> out(kClipSamples);
    uint32_t noise = 12345;
    double phase = 0;
    for (size_t i = 0; i < kClipSamples; ++i) {
      const double t = static_cast<double>(i) / 8000.0;
      phase += 2 * std::numbers::pi * (160.0 + 40.0 * std::sin(2 * std::numbers::pi * 0.5 * t)) / 8000.0;
      noise = noise * 1103515245u + 12345u;
      const double v = 5000 * std::sin(phase) + 2500 * std::sin(2 * phase) + 1200 * std::sin(3 * phase) +
                       static_cast<double>((noise >> 16) & 0x3FF) - 512.0;
      out[i] = static_cast<int16_t>(v);
    }
    return out;
  }();
  return samples;
}

const platform::Data& clipPcm() {
  static const platform::Data pcm = [] {
    const auto& samples = clipSamples();
    platform::Data out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());  // little-endian host
    return out;
  }();
  return pcm;
}

const platform::Data& clipAmr() {
  static const platform::Data amr = *amrDataFromPcmData(clipPcm(), 1, 16);
  return amr;
}

void BM_PcmToAmr(benchmark::State& state) {
  const auto& pcm = clipPcm();
  for (auto _ : state) {
    auto amr = amrDataFromPcmData(pcm, 1, 16);
    benchmark::DoNotOptimize(amr);
  }
}

void BM_BareEncodeLoop(benchmark::State& state) {
  const auto& samples = clipSamples();
  std::vector<uint8_t> out(kClipFrames * kAmrMaxFrameSize);
  for (auto _ : state) {
    void* encoder = Encoder_Interface_init(0);
    for (size_t i = 0; i < kClipFrames; ++i) {
      Encoder_Interface_Encode(encoder, MR122, samples.data() + i * kAmrFrameSamples, out.data() + i * kAmrMaxFrameSize,
                               0);
    }
    Encoder_Interface_exit(encoder);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_AmrToWave(benchmark::State& state) {
  const auto& amr = clipAmr();
  for (auto _ : state) {
    auto wave = waveDataFromAmrData(amr);
    benchmark::DoNotOptimize(wave);
  }
}

void BM_BareDecodeLoop(benchmark::State& state) {
  const auto& amr = clipAmr();
  std::vector<int16_t> out(kClipSamples);
  for (auto _ : state) {
    void* decoder = Decoder_Interface_init();
    for (size_t i = 0; i < kClipFrames; ++i) {
      Decoder_Interface_Decode(decoder, amr.data() + kAmrMagicSize + i * kAmrMaxFrameSize,
                               out.data() + i * kAmrFrameSamples, 0);
    }
    Decoder_Interface_exit(decoder);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_PcmToAmr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEncodeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmrToWave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecodeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
