// An Android 3GP clip unwrapped to AMR: what comes out is the AMR magic and bytes of the input.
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
  const auto amr = amrDataFromThreeGpData(platform::ByteView(data, size));
  if (amr && amr->size() > size + kAmrMagicSize) __builtin_trap();
  return 0;
}
