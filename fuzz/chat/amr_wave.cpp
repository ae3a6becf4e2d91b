// An AMR file (or an Android 3GP clip) converted to WAV for playback. A WAV made from it holds
// exactly the samples its header announces, never more than the frames the input can hold.
#include <cstddef>
#include <cstdint>

#include "app/chat/voice/AmrVoiceFile.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // the readers say why they refuse a clip; millions of such lines would only fill the disk
  static const bool quiet = [] {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return true;
  }();
  (void)quiet;
  const platform::ByteView input(data, size);
  const auto wave = waveDataFromAmrData(input);
  if (!wave || wave->size() < kWaveHeaderSize || wave->at(0) != 'R') return 0;
  const uint32_t announced = uint32_t{(*wave)[44]} | uint32_t{(*wave)[45]} << 8 | uint32_t{(*wave)[46]} << 16 |
                             uint32_t{(*wave)[47]} << 24;
  if (wave->size() != kWaveHeaderSize + announced) __builtin_trap();
  if (announced / 320 > kMaxVoiceFrames || announced / 320 > size / 13 + 1) __builtin_trap();
  return 0;
}
