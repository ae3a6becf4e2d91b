// A CAF recording scanned for its samples and encoded to AMR (the first bytes choose the PCM
// layout, so every reader of a frame is reached). The AMR output is at most 32 bytes a frame.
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
  if (size < 1) return 0;
  const int32_t channels = (data[0] & 1) + 1;
  const int32_t bits = (data[0] & 2) ? 16 : 8;
  const platform::ByteView input(data + 1, size - 1);
  const auto offset = cafDataChunkOffset(input);
  if (offset && *offset > input.size()) __builtin_trap();
  const auto amr = amrDataFromCafData(input, channels, bits);
  if (amr && amr->size() > kAmrMagicSize + input.size() / 160 * kAmrMaxFrameSize) __builtin_trap();
  return 0;
}
