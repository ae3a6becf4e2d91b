#include "platform/graphics/DecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {

struct DecodeBudgetState {
  std::mutex mutex;
  std::condition_variable released;
  int64_t total = DecodeBudget::kDefaultTotalBytes;
  int64_t inFlight = 0;
  int64_t peak = 0;
};

Immortal<DecodeBudgetState> gDecodeBudget;

// The turn of this thread, if one is open.
thread_local DecodeBudget::Turn* tDecodeTurn = nullptr;
// Bytes this thread holds outside a turn (a decode running).
thread_local int64_t tDecodeHeld = 0;

void decodeBudgetRelease(int64_t bytes) {
  if (bytes <= 0) return;
  auto& s = *gDecodeBudget;
  {
    std::lock_guard lock(s.mutex);
    s.inFlight -= bytes;
  }
  s.released.notify_all();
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
  auto& s = *gDecodeBudget;
  std::unique_lock lock(s.mutex);
  if (!holding) s.released.wait(lock, [&] { return s.inFlight == 0 || s.inFlight + bytes <= s.total; });
  s.inFlight += bytes;
  s.peak = std::max(s.peak, s.inFlight);
  if (turn) {
    turn->bytes_ += bytes;
  } else {
    bytes_ += bytes;
    tDecodeHeld += bytes;
  }
}

DecodeBudget::Share::~Share() {
  tDecodeHeld -= bytes_;
  decodeBudgetRelease(bytes_);
}

DecodeBudget::Turn::Turn() {
  if (tDecodeTurn) return;
  outer_ = true;
  tDecodeTurn = this;
}

DecodeBudget::Turn::~Turn() {
  if (!outer_) return;
  tDecodeTurn = nullptr;
  decodeBudgetRelease(bytes_);
}

}  // namespace platform
