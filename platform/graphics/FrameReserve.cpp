#include "platform/graphics/FrameReserve.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/foundation/AllocatorSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodeBudget.h"

namespace platform {

namespace {

struct FrameReserveState {
  std::mutex mutex;
  std::deque<Data> buffers;  // the oldest given first
  int64_t kept = 0;
  bool cutAsked = false;
};

Immortal<FrameReserveState> gFrameReserve;

// The room a new buffer gets: mapped on its own by the allocator.
size_t frameRoom(size_t bytes) {
  return std::max(bytes, AllocatorSettings::kMapThresholdBytes);
}

// Takes the oldest buffers out until what is kept is within `bound` (freed by the caller, once
// the lock is let go).
void evictOldest(FrameReserveState& r, int64_t bound, std::vector<Data>& freed) {
  while (r.kept > bound && !r.buffers.empty()) {
    r.kept -= static_cast<int64_t>(r.buffers.front().capacity());
    freed.push_back(std::move(r.buffers.front()));
    r.buffers.pop_front();
  }
}

void cutToIdle() {
  std::vector<Data> freed;
  auto& r = *gFrameReserve;
  std::lock_guard lock(r.mutex);
  r.cutAsked = false;
  evictOldest(r, FrameReserve::kIdleBytes, freed);
}

}  // namespace

Data FrameReserve::take(size_t bytes) {
  Data buffer;
  if (bytes < kMinBytes) return buffer;
  const size_t room = frameRoom(bytes);
  {
    auto& r = *gFrameReserve;
    std::lock_guard lock(r.mutex);
    // The smallest kept buffer that fits, unless it is a quarter larger than the room or more (a
    // reserve of larger buffers would hold fewer frames of this size; those go as they age).
    auto fit = r.buffers.end();
    for (auto it = r.buffers.begin(); it != r.buffers.end(); ++it) {
      const size_t c = it->capacity();
      if (c >= bytes && c < room + room / 4 && (fit == r.buffers.end() || c < fit->capacity())) fit = it;
    }
    if (fit != r.buffers.end()) {
      r.kept -= static_cast<int64_t>(fit->capacity());
      buffer = std::move(*fit);
      r.buffers.erase(fit);
      buffer.clear();
      return buffer;
    }
  }
  buffer.reserve(room);
  return buffer;
}

void FrameReserve::give(Data&& pixels) {
  Data buffer = std::move(pixels);
  const size_t room = buffer.capacity();
  if (room < kMinBytes) return;
  const int64_t bound = DecodeBudget::idle() ? kIdleBytes : kBusyBytes;
  if (static_cast<int64_t>(room) > bound) return;
  // The latest buffers are kept: the ones the next frames are most likely to take.
  std::vector<Data> freed;
  auto& r = *gFrameReserve;
  std::lock_guard lock(r.mutex);
  r.kept += static_cast<int64_t>(room);
  r.buffers.push_back(std::move(buffer));
  evictOldest(r, bound, freed);
}

void FrameReserve::decodesEnded() {
  auto& r = *gFrameReserve;
  {
    std::lock_guard lock(r.mutex);
    if (r.kept <= kIdleBytes || r.cutAsked) return;
    r.cutAsked = true;
  }
  // Freeing a reserve's worth of blocks is no work for the main thread's frame.
  if (RunLoop::isMainThread()) {
    DispatchQueue::global()->async([] { cutToIdle(); });
  } else {
    cutToIdle();
  }
}

int64_t FrameReserve::keptBytes() {
  std::lock_guard lock(gFrameReserve->mutex);
  return gFrameReserve->kept;
}

}  // namespace platform
