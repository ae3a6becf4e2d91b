#pragma once
// Helpers shared by the connections' tests: waiting on the main loop, packets and streamed
// replies built with the packet head, and a delegate that records what a connection reports.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Connection/KynConnectionV2.h"
#include "KynSDK/Connection/KynConnectionV2Delegate.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace conntest {

// Runs the main loop until the condition holds (at most 10 s of real time).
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

inline platform::Data filled(size_t n, uint8_t seed = 1) {
  platform::Data d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((i * 131 + seed) & 0xFF);
  return d;
}

// A version-3 packet of exactly totalLength bytes (at least 36) with the flags and seqNo.
inline platform::Data packetOfLength(size_t totalLength, uint32_t seqNo, uint32_t flags = 0) {
  KynPacketHead head;
  head.flag = flags;
  head.seqNo = seqNo;
  size_t bodyLength = totalLength - KynPacketHead::headLengthFor(kKynCurrentVersion, 0);
  return head.packet(filled(bodyLength, static_cast<uint8_t>(seqNo)));
}

// Only the 8 framing bytes: the magic and a total length (which may lie).
inline platform::Data framingHead(uint32_t totalLength) {
  platform::Data d = {'k', 'y', 'n', 0, 0, 0, 0, 0};
  putUint32BE(totalLength, d.data() + 4);
  return d;
}

// One unit of a streamed reply: its whole length counts the 5 head bytes.
inline platform::Data unit(uint32_t unitLength, bool last, uint8_t seed = 7) {
  platform::Data d(5);
  putUint32BE(unitLength, d.data());
  d[4] = last ? 1 : 0;
  if (unitLength > 5) platform::append(d, filled(unitLength - 5, seed));
  return d;
}

inline platform::Data concat(std::initializer_list<platform::Data> parts) {
  platform::Data all;
  for (const auto& p : parts) platform::append(all, p);
  return all;
}

struct StateChange {
  int32_t oldState;
  int32_t newState;
  int32_t code;
  std::optional<std::string> msg;
};

struct SendResult {
  int32_t state;
  int32_t length;
  int32_t tag;
  bool operator==(const SendResult& o) const { return state == o.state && length == o.length && tag == o.tag; }
};

inline std::ostream& operator<<(std::ostream& os, const SendResult& r) {
  return os << "{" << r.state << "," << r.length << "," << r.tag << "}";
}

// Records everything a connection reports, with the thread it came on. On request it answers a
// failure the way the sessions do: by disconnecting.
class RecordingDelegate : public KynConnectionV2Delegate {
 public:
  void NotifyOldState(KynConnectionV2& connection, int32_t oldState, int32_t newState, int32_t errCode,
                      const std::optional<std::string>& msg) override {
    {
      std::lock_guard lock(mutex);
      states.push_back({oldState, newState, errCode, msg});
      events.push_back("state");
      threads.push_back(platform::Thread::currentName());
    }
    if (disconnectOnFailure && newState == 0 && errCode != 0) connection.DisConnect();
  }
  void NotifyKynData(KynConnectionV2&, const std::shared_ptr<KynData>& d) override {
    std::lock_guard lock(mutex);
    data.push_back(d);
    events.push_back("data");
    threads.push_back(platform::Thread::currentName());
  }
  void NotifySendResultState(KynConnectionV2&, int32_t state, int32_t length, int32_t tag) override {
    std::lock_guard lock(mutex);
    results.push_back({state, length, tag});
    events.push_back("result");
    threads.push_back(platform::Thread::currentName());
  }
  void NotifyBytesAvailable(KynConnectionV2&) override {
    std::lock_guard lock(mutex);
    ++bytesAvailable;
  }
  void NotifyDisconnect() override {
    std::lock_guard lock(mutex);
    ++disconnects;
    events.push_back("disconnect");
  }

  size_t stateCount() {
    std::lock_guard lock(mutex);
    return states.size();
  }
  size_t dataCount() {
    std::lock_guard lock(mutex);
    return data.size();
  }
  size_t resultCount() {
    std::lock_guard lock(mutex);
    return results.size();
  }
  std::optional<StateChange> failure() {
    std::lock_guard lock(mutex);
    for (const auto& s : states) {
      if (s.newState == 0) return s;
    }
    return std::nullopt;
  }

  std::mutex mutex;
  bool disconnectOnFailure = false;
  std::vector<StateChange> states;
  std::vector<std::shared_ptr<KynData>> data;
  std::vector<SendResult> results;
  std::vector<std::string> events;
  std::vector<std::string> threads;
  int bytesAvailable = 0;
  int disconnects = 0;
};

}  // namespace conntest
