#pragma once
// The pixel buffers of animation frames and of drawings, kept once they are gone for the frames
// decoded and the bitmaps drawn next, up to a bound.
//
// An animation's frames are made and freed together, again and again (a chat row's sticker made
// and dropped as the list scrolls, animations decoded one after another on the pool), and so are
// the bitmaps a screen or a cell is drawn into and a reduced drawing's working copy (every frame
// of a scrolled screen): fresh memory for each is mapped and faulted in page by page, and given
// back when freed. The buffers taken
// here are blocks of their own (at least the allocator's mapping threshold, so that one freed
// below a block still in use never stays in a thread's arena), and a buffer given back is kept for
// the next frame of its size while the reserve holds no more than its bound; past that it is
// freed and goes back to the system at once. The bound is kBusyBytes while decodes are running or
// waiting for the decoding budget (the frames of one animation are reused by the next), and
// kIdleBytes once none is: the reserve is cut to it when the last decode ends, off the main thread.
//
// Buffers are handed over whole (take and give move them): any thread.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Data.h"

namespace platform {

class FrameReserve {
 public:
  // Frames smaller than this are left to the allocator.
  static constexpr size_t kMinBytes = 16 * 1024;
  // Idle: the frames of one animation of 64 frames up to 300 x 300 pixels (22 MiB), so that a
  // sticker or a picture decoded again finds every frame's buffer.
  static constexpr int64_t kIdleBytes = 24LL * 1024 * 1024;
  static constexpr int64_t kBusyBytes = 64LL * 1024 * 1024;

  // An empty buffer with room for `bytes`: a kept one of about that room, or a new block.
  static Data take(size_t bytes);
  // A frame's buffer no longer used: kept within the bound, freed otherwise.
  static void give(Data&& pixels);
  // The last decode ended: the reserve keeps no more than kIdleBytes (from a pool thread when
  // called on the main thread).
  static void decodesEnded();

  // The bytes kept now (for the tests).
  static int64_t keptBytes();
};

}  // namespace platform
