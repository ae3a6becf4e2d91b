#pragma once
// AnaBackgroundWork: the SDK's work on the platform's global background queue, counted so that
// a caller (tests, shutdown) can wait until none of it is left.

#include <functional>

#include "platform/foundation/Clock.h"

class AnaBackgroundWork {
 public:
  static void async(std::function<void()> task);
  // Counted once it is due.
  static void after(platform::Duration delay, std::function<void()> task);
  // Blocks until every task queued through this class has run (at most limit of real time);
  // answers whether none is left.
  static bool waitForIdle(platform::Duration limit = std::chrono::seconds(10));
};
