#pragma once
// Helpers shared by the network tests: waiting on the main loop, and ByteView of text.

#include <chrono>
#include <functional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"

namespace nettest {

// Runs the main loop until the condition holds (at most 10 s of real time). The condition is
// also checked every few milliseconds, for state that changes on other threads.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
  }
  return condition();
}

// Runs the main loop for a short real while, to show that nothing (more) arrives.
inline void settle(std::chrono::milliseconds d = std::chrono::milliseconds(150)) {
  platform::RunLoop::main()->runUntil([] { return false; }, d);
}

inline platform::Data bytes(const std::string& text) {
  return platform::dataFromString(text);
}
inline std::string text(const platform::Data& data) {
  return platform::stringFromData(data);
}

inline platform::Data pattern(size_t n) {
  platform::Data d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
  return d;
}

}  // namespace nettest
