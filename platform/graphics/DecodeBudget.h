#pragma once
// The memory that picture decodes hold while they run, shared by the whole process.
//
// Each decode takes its share before it spends any of it: the most it will hold (its pixels and
// the codec's own buffers), worked out from the picture's header. It gives the share back when it
// ends. A decode whose share does not fit beside the decodes in flight waits for them to end; it
// never fails for it. A share larger than the whole budget waits until no other decode runs.
//
// A caller that goes on working with what it decoded (a thumbnail made from a whole picture)
// holds a Turn around both: the decodes made on its thread during the turn keep their share until
// the turn ends. A thread never waits on the budget while it holds part of it: a decode in a turn
// that already holds a share takes its own at once. Nothing here waits on another thread's run
// loop, so any thread (the main one included) may decode.
//
// The main thread never waits behind background decodes: a share of the budget is kept for it
// that background decodes together cannot take, and its decodes go at once. Background decodes
// wait while they hold the rest, or while what the main thread holds leaves them no room.

#include <cstdint>

namespace platform {

class DecodeBudget {
 public:
  // Two decodes of the largest picture with their codecs' buffers (88 MiB each) in the
  // background, beside the main thread's share.
  static constexpr int64_t kDefaultTotalBytes = 2 * 88LL * 1024 * 1024 + 104LL * 1024 * 1024;
  // Kept for the main thread: the largest single decode (a progressive JPEG of the largest size,
  // whose coefficients alone take 96 MiB).
  static constexpr int64_t kDefaultMainThreadBytes = 104LL * 1024 * 1024;

  // The bytes the decodes in flight may hold together (a setting; at least 1).
  static int64_t totalBytes();
  static void setTotalBytes(int64_t bytes);
  // The part of the total background decodes cannot take (a setting; at least 0).
  static int64_t mainThreadBytes();
  static void setMainThreadBytes(int64_t bytes);
  // The bytes held now, and the most held at once since resetPeak() (for the tests).
  static int64_t bytesInFlight();
  static int64_t peakBytesInFlight();
  static void resetPeak();
  // The decodes waiting for their share now (for the tests).
  static int waitingDecodes();
  // No decode holds a share or waits for one.
  static bool idle();

  // One decode's share; given back when it goes.
  class Share {
   public:
    Share() = default;
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    // Holds `bytes` more, waiting first while they do not fit (unless this thread already holds a
    // share, or is the main thread). Within a turn the bytes belong to the turn.
    void take(int64_t bytes);
    int64_t bytes() const { return bytes_; }

   private:
    int64_t bytes_ = 0;
    bool background_ = false;
  };

  // Keeps the shares of the decodes made on this thread until it ends. A turn inside a turn adds
  // nothing.
  class Turn {
   public:
    Turn();
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    friend class Share;
    bool outer_ = false;
    int64_t bytes_ = 0;
    bool background_ = false;
  };
};

}  // namespace platform
