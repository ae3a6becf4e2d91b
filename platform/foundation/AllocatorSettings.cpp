#include "platform/foundation/AllocatorSettings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

bool applySettings() {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc from raising it after a mapped block is freed (its dynamic
  // threshold would keep later large blocks in the arenas again).
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(AllocatorSettings::kMapThresholdBytes)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(AllocatorSettings::kTrimThresholdBytes)) == 1;
  return mapped && trimmed;
#else
  return false;
#endif
}

}  // namespace

bool AllocatorSettings::applied() {
  // Once, whichever start-up code asks first.
  static const bool applied = applySettings();
  return applied;
}

namespace {

// Made before main() runs, in every program that links this file (DispatchQueue and the decoding
// budget refer to it, so every program that decodes or uses the shared pool does).
[[maybe_unused]] const bool gAppliedAtStart = AllocatorSettings::applied();

}  // namespace

}  // namespace platform
