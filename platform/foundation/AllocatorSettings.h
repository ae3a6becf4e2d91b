#pragma once
// How the process's allocator gives memory back: set by the platform library itself when a program
// that uses it starts, so that every program and test process runs with the same allocator.
//
// Work on the shared pool runs on many threads, each allocating from its own malloc arena. Without
// these settings a large buffer freed by one of them (a decode's pixels, a codec's coefficients, a
// drawing's bitmap) stays in that thread's arena, and the memory a process holds grows with the
// number of workers that ever held one, whatever the decoding budget allowed at once. With them a
// block of kMapThresholdBytes or more is mapped on its own and given back when freed, and the free
// top of a heap past kTrimThresholdBytes is returned too.

#include <cstddef>

namespace platform {

class AllocatorSettings {
 public:
  static constexpr size_t kMapThresholdBytes = 256 * 1024;
  static constexpr size_t kTrimThresholdBytes = 256 * 1024;

  // True when the settings took (glibc's allocator); false under an allocator that ignores them
  // (a sanitizer's). They are made once, at start-up; calling this makes sure they are linked in.
  static bool applied();
};

}  // namespace platform
