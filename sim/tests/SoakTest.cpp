// Ten thousand messages from A to B on the manual clock (texts, voice clips, pictures from the
// fixtures, pokes), each sent through A's chat input as a person sends it, the devserver's clock one
// second on after each: every message reaches B's store once and in A's order, B's chat pages back
// through them all by the list's top drag, and each host's resident size stays within twice what
// it was after the first thousand; once with the phones' clocks moved ten seconds every ten
// messages, once a hundred every hundred. Under the sanitizers each takes about 13 minutes of wall
// time and 20 of CPU (see the notes), too much of the suite's budget: they are left out of the
// suite and played on purpose with
//   sim_tests --gtest_also_run_disabled_tests --gtest_filter='Soak.*'

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/tests/FaultSession.h"

namespace {

using platform::Value;

constexpr int kMessages = 10000;
constexpr int kBaselineAfter = 1000;
// B leaves the chat and opens it again this often (its list starts from the store each time).
constexpr int kReopenEvery = 1000;
// B's return button, back to home.
const std::string kBackHome = "B tap tag=901\nB advance seconds=1\nB wait state=screen equals=home limit_ms=20000\n";

// Mostly texts, as a couple writes: one voice clip and one picture in fifty, one poke in five hundred.
std::string kindOf(int n) {
  if (n % 500 == 250) return "poke";
  if (n % 50 == 10) return "voice";
  if (n % 50 == 30) return "picture";
  return "text";
}

int64_t storeTotal(FaultSession& session, const std::string& host) {
  return session.ask(host, R"({"cmd":"chat_store","count":0})")["total"].int64Value();
}

// Waits (real time, moving B's clock a little) until B's store holds `count` messages; when
// nothing more comes, B opens the chat again, which fetches what is new.
::testing::AssertionResult bCaughtUp(FaultSession& session, int64_t count) {
  int64_t last = -1;
  for (int i = 0; i < 600; ++i) {
    const int64_t now = storeTotal(session, "B");
    if (now >= count) return ::testing::AssertionSuccess();
    const std::string reopen = now == last ? kBackHome + FaultSession::openChat("B") : std::string();
    if (auto played = session.play(reopen + "B advance seconds=0.5\nB idle"); !played) return played;
    last = now;
  }
  return ::testing::AssertionFailure() << "B's store holds " << storeTotal(session, "B") << " of " << count;
}

std::vector<int64_t> resident(FaultSession& session) {
  return {session.ask("A", R"({"cmd":"state","name":"resident_bytes"})").int64Value(),
          session.ask("B", R"({"cmd":"state","name":"resident_bytes"})").int64Value()};
}

// The phones' clocks move `phoneClockStep` seconds every `phoneClockStep` messages (the
// devserver's a second a message).
void soak(int phoneClockStep) {
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\nhosts add name=B\n" + FaultSession::logIn("A", "10001") +
                           FaultSession::logIn("B", "10002") + FaultSession::openChat("A") +
                           FaultSession::openChat("B") + "A microphone tone=440"));
  const std::string picture = fixturePicture("small.png");

  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> sent;
  std::vector<int64_t> baseline, peak{0, 0};
  for (int n = 1; n <= kMessages; ++n) {
    const std::string kind = kindOf(n);
    std::string command =
        R"({"cmd":"chat_send","count":1,"kinds":")" + kind + R"(","prefix":"soak ","first":)" + std::to_string(n);
    if (kind == "picture") command += R"(,"file":)" + platform::Json::write(Value(picture)).value_or("\"\"");
    auto answer = session.ask("A", command + "}");
    ASSERT_EQ(answer["failed"], Value(int64_t{0}))
        << "message " << n << ": " << platform::Json::write(answer).value_or("");
    sent.push_back(answer["sent"].at(0).string());
    ASSERT_TRUE(session.ask("server", R"({"cmd":"advance","seconds":1})").isDictionary());
    if (n % phoneClockStep == 0) {
      const std::string step = std::to_string(phoneClockStep);
      ASSERT_TRUE(session.play("A advance seconds=" + step + "\nB advance seconds=" + step));
    }
    if (n % kReopenEvery == 0) {
      ASSERT_TRUE(bCaughtUp(session, n));
      ASSERT_TRUE(session.play(kBackHome + FaultSession::openChat("B")));
      const auto now = resident(session);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("[ soak ] %d messages after %.0f s: resident A %lld B %lld bytes\n", n, seconds,
                  static_cast<long long>(now[0]), static_cast<long long>(now[1]));
      std::fflush(stdout);
      if (n == kBaselineAfter) baseline = now;
      for (size_t h = 0; h < 2; ++h) peak[h] = std::max(peak[h], now[h]);
    }
  }
  ASSERT_TRUE(bCaughtUp(session, kMessages));

  // Once and in order: B's store (oldest first) holds A's client ids in the order A sent them,
  // and A's store has every message sent.
  auto bStore = session.ask("B", R"({"cmd":"chat_store"})");
  ASSERT_EQ(bStore["total"].int64Value(), kMessages);
  const Value bMessages = bStore["messages"];
  const auto& rows = bMessages.array();
  ASSERT_EQ(rows.size(), sent.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i]["localid"].string(), sent[i]) << "B's message " << i << " is out of place";
    if (kindOf(static_cast<int>(i) + 1) == "text") {
      ASSERT_EQ(rows[i]["content"].string(), "soak " + std::to_string(i + 1));
    }
  }
  auto aStore = session.ask("A", R"({"cmd":"chat_store"})");
  ASSERT_EQ(aStore["total"].int64Value(), kMessages);
  const Value aMessages = aStore["messages"];
  for (const auto& m : aMessages.array()) ASSERT_EQ(m["state"], Value(int64_t{2}));

  // B's chat pages back through all of them, ten at a time, by dragging the list's top down.
  ASSERT_TRUE(session.play(kBackHome + FaultSession::openChat("B")));
  int64_t shown = session.ask("B", R"({"cmd":"state","name":"chat_messages"})").int64Value();
  for (int page = 0; shown < kMessages && page < kMessages; ++page) {
    ASSERT_TRUE(session.play("B drag tag=900 dx=0 dy=2000\nB advance seconds=1\nB idle"));
    const int64_t now = session.ask("B", R"({"cmd":"state","name":"chat_messages"})").int64Value();
    ASSERT_GT(now, shown) << "the top drag loaded no older page at " << shown << " messages";
    shown = now;
  }
  EXPECT_EQ(shown, kMessages);

  const auto last = resident(session);
  std::printf("[ soak ] after paging: resident A %lld B %lld bytes\n", static_cast<long long>(last[0]),
              static_cast<long long>(last[1]));
  ASSERT_EQ(baseline.size(), 2u);
  for (size_t h = 0; h < 2; ++h) {
    peak[h] = std::max(peak[h], last[h]);
    EXPECT_LE(peak[h], 2 * baseline[h]) << (h == 0 ? "A" : "B") << " grew past twice its size after " << kBaselineAfter
                                        << " messages";
  }
}

TEST(Soak, DISABLED_TenThousandMessagesArriveOnceInOrderAndPageBackWithinTwiceTheMemory) {
  soak(10);
}

// The same with the phones' clocks moved a hundred seconds at a time: their time-outs (heartbeat
// replies, requests, the health monitor) come due in bursts while the messages flow.
TEST(Soak, DISABLED_TheSameWithThePhonesClocksMovedAHundredSecondsAtATime) {
  soak(100);
}

}  // namespace
