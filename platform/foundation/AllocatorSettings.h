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
// a heap's free top is returned): the frames of an animation decoded on a worker stayed under the
// thumbnail made after them. Such frames are blocks of their own for that (FrameReserve, which
// also keeps a bounded number of them for the next frames instead of mapping and faulting them in
// again). Nothing here returns memory behind the allocator's back: a program that sets the
// thresholds itself after start-up (mallopt in its main) keeps what it set.

#include <cstddef>

namespace platform {

class AllocatorSettings {
 public:
  static constexpr size_t kMapThresholdBytes = 256 * 1024;
  // Above the working buffers of one deflate (zlib's ~270 KB): a heap top that held them is not
  // returned after each answer and faulted in again for the next.
  static constexpr size_t kTrimThresholdBytes = 512 * 1024;

  // True when the settings took (glibc's allocator); false under an allocator that ignores them
  // (a sanitizer's). They are made once, at start-up; calling this makes sure they are linked in.
  static bool applied();
};

}  // namespace platform
