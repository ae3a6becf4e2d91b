#include "platform/graphics/DecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/AllocatorSettings.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/FrameReserve.h"

namespace platform {

namespace {

struct DecodeBudgetState {
  std::mutex mutex;
  std::condition_variable released;
  int64_t total = DecodeBudget::kDefaultTotalBytes;
  int64_t mainThread = DecodeBudget::kDefaultMainThreadBytes;
  int64_t inFlight = 0;
  int64_t background = 0;  // the part of inFlight held by other threads than the main one
  int64_t peak = 0;
  int waiting = 0;
};

Immortal<DecodeBudgetState> gDecodeBudget;

// What a decode frees goes back to the system, on whichever thread it ran: the budget bounds what
// the process holds, not only what is in flight (the settings are made at start-up).
[[maybe_unused]] const bool gAllocatorSet = AllocatorSettings::applied();

// The turn of this thread, if one is open.
thread_local DecodeBudget::Turn* tDecodeTurn = nullptr;
// Bytes this thread holds outside a turn (a decode running).
thread_local int64_t tDecodeHeld = 0;

void decodeBudgetRelease(int64_t bytes, bool background) {
  if (bytes <= 0) return;
  auto& s = *gDecodeBudget;
  bool ended = false;
  {
    std::lock_guard lock(s.mutex);
    s.inFlight -= bytes;
    if (background) s.background -= bytes;
    ended = s.inFlight == 0 && s.waiting == 0;
  }
  s.released.notify_all();
  // No decode runs or waits: the frames kept for the next ones are cut to what is kept idle.
  if (ended) FrameReserve::decodesEnded();
}

// Whether a background decode of `bytes` may start beside the decodes in flight: it fits in the
// total and, with the other background decodes, leaves the main thread's share alone. A decode
// larger than that starts once nothing else is in flight.
bool decodeBudgetFits(const DecodeBudgetState& s, int64_t bytes) {
  if (s.inFlight == 0) return true;
  return s.inFlight + bytes <= s.total && s.background + bytes <= s.total - s.mainThread;
}

}  // namespace

int64_t DecodeBudget::totalBytes() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->total;
}

void DecodeBudget::setTotalBytes(int64_t bytes) {
  {
    std::lock_guard lock(gDecodeBudget->mutex);
    gDecodeBudget->total = std::max<int64_t>(bytes, 1);
  }
  gDecodeBudget->released.notify_all();
}

int64_t DecodeBudget::mainThreadBytes() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->mainThread;
}

void DecodeBudget::setMainThreadBytes(int64_t bytes) {
  {
    std::lock_guard lock(gDecodeBudget->mutex);
    gDecodeBudget->mainThread = std::max<int64_t>(bytes, 0);
  }
  gDecodeBudget->released.notify_all();
}

bool DecodeBudget::idle() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->inFlight == 0 && gDecodeBudget->waiting == 0;
}

int DecodeBudget::waitingDecodes() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->waiting;
}

int64_t DecodeBudget::bytesInFlight() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->inFlight;
}

int64_t DecodeBudget::peakBytesInFlight() {
  std::lock_guard lock(gDecodeBudget->mutex);
  return gDecodeBudget->peak;
}

void DecodeBudget::resetPeak() {
  std::lock_guard lock(gDecodeBudget->mutex);
  gDecodeBudget->peak = gDecodeBudget->inFlight;
}

void DecodeBudget::Share::take(int64_t bytes) {
  if (bytes <= 0) return;
  Turn* turn = tDecodeTurn;
  const bool holding = tDecodeHeld > 0 || (turn && turn->bytes_ > 0);
  const bool background = !RunLoop::isMainThread();
  auto& s = *gDecodeBudget;
  std::unique_lock lock(s.mutex);
  if (background && !holding && !decodeBudgetFits(s, bytes)) {
    ++s.waiting;
    s.released.wait(lock, [&] { return decodeBudgetFits(s, bytes); });
    --s.waiting;
  }
  s.inFlight += bytes;
  if (background) s.background += bytes;
  s.peak = std::max(s.peak, s.inFlight);
  if (turn) {
    turn->bytes_ += bytes;
    turn->background_ = background;
  } else {
    bytes_ += bytes;
    background_ = background;
    tDecodeHeld += bytes;
  }
}

DecodeBudget::Share::~Share() {
  tDecodeHeld -= bytes_;
  decodeBudgetRelease(bytes_, background_);
}

DecodeBudget::Turn::Turn() {
  if (tDecodeTurn) return;
  outer_ = true;
  tDecodeTurn = this;
}

DecodeBudget::Turn::~Turn() {
  if (!outer_) return;
  tDecodeTurn = nullptr;
  decodeBudgetRelease(bytes_, background_);
}

}  // namespace platform
