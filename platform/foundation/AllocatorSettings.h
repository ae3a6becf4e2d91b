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
//
// A smaller block freed below one still in use stays in its arena whatever the thresholds say (only
// a heap's free top is returned): the frames of an animation (300 frames of 250 x 250 pixels are
// each below the map threshold and 73 MiB together) left a worker's arena holding them once a
// thumbnail made after them outlived them. Owners of such blocks report them as they free them;
// past kReturnAfterBytes reported, the free pages of every arena go back to the system.

#include <cstddef>

namespace platform {

class AllocatorSettings {
 public:
  static constexpr size_t kMapThresholdBytes = 256 * 1024;
  static constexpr size_t kTrimThresholdBytes = 256 * 1024;

  // True when the settings took (glibc's allocator); false under an allocator that ignores them
  // (a sanitizer's). They are made once, at start-up; calling this makes sure they are linked in.
  static bool applied();

  static constexpr size_t kReturnAfterBytes = 16 * 1024 * 1024;
  // A block of `bytes` below kMapThresholdBytes was freed (any thread). Returns the arenas' free
  // pages once kReturnAfterBytes of them have been reported since the last return.
  static void smallBlockFreed(size_t bytes);
};

}  // namespace platform
