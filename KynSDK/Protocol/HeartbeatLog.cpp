/*
 * Times one heartbeat: start stamps SessionLog's clock, and success or timeout reports the elapsed
 * milliseconds with 0 or -601.
 */
#include "KynSDK/Protocol/HeartbeatLog.h"

#include <cstdint>

#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/NumberCast.h"

void HeartbeatLog::start() {
  startTime_ = SessionLog::now();
}

void HeartbeatLog::success() {
  report(0);
}

void HeartbeatLog::timeout() {
  report(-601);
}

void HeartbeatLog::report(int ret) {
  // Seconds times 1000 gives milliseconds, clamped into int32 by saturatingCast; 0.25 s gives 250.
  const int32_t cost = platform::saturatingCast<int32_t>((SessionLog::now() - startTime_) * 1000);
  SessionLog::report("kyn.internal.heartbeat", ret, cost, std::nullopt, 0, std::nullopt);
}
