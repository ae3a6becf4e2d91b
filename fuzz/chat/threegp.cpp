// An Android 3GP clip unwrapped to AMR: what comes out is the AMR magic and bytes of the input.
#include <cstddef>
#include <cstdint>

#include "app/chat/voice/AmrVoiceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto amr = amrDataFromThreeGpData(platform::ByteView(data, size));
  if (amr && amr->size() > size + kAmrMagicSize) __builtin_trap();
  return 0;
}
