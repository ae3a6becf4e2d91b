// A's app is killed (SIGKILL) while its text is sending: the devserver kept the message, but the
// answer is held and never reaches A. Started again on its own folder, A finds the message once:
// marked sent by the sync, or shown failed and sent again from its sheet (the server keeps one
// message per client id); the second time the sync is held, so the resend comes first. B's chat and the devserver's log
// of the couple's messages hold each text once, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sim/tests/FaultSession.h"

namespace {

using platform::Value;

// The messages of a host's chat store with this content.
int stored(FaultSession& session, const std::string& host, const std::string& content, int64_t* state = nullptr) {
  int count = 0;
  const Value store = session.ask(host, R"({"cmd":"chat_store"})");
  const Value messages = store["messages"];
  for (const auto& m : messages.array()) {
    if (m["content"].string() != content) continue;
    ++count;
    if (state) *state = m["state"].int64Value();
  }
  return count;
}

// The id of the newest reply the devserver holds (0: none), waiting a while for one.
int64_t heldReply(FaultSession& session, size_t atLeast) {
  for (int i = 0; i < 200; ++i) {
    auto held = session.ask("server", R"({"cmd":"held"})");
    if (held.isArray() && held.array().size() >= atLeast) return held.array().back()["id"].int64Value();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return 0;
}

// A started again on its folder: the app signs in with the account it kept and shows home.
::testing::AssertionResult backOnHome(FaultSession& session) {
  return session.play("hosts restart name=A\nA advance seconds=1\nA wait state=screen equals=home limit_ms=20000");
}

TEST(FaultSendKill, AMessageSendingWhenItsHostIsKilledIsDeliveredOnce) {
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\nhosts add name=B\n" + FaultSession::logIn("A", "10001") +
                           FaultSession::logIn("B", "10002") + FaultSession::openChat("A") +
                           FaultSession::openChat("B")));

  // 1. The answer is held; A dies while the text is sending. Back again, the sync marks it sent.
  ASSERT_TRUE(
      session.play("server hold command=twyn.cgireq.chat count=1\n"
                   "A tap tag=910\nA type tag=910 value=路上小心\nA return tag=910"));
  ASSERT_NE(heldReply(session, 1), 0);
  EXPECT_EQ(stored(session, "A", "路上小心"), 1);
  ASSERT_TRUE(session.play("hosts kill name=A"));
  ASSERT_TRUE(backOnHome(session));
  ASSERT_TRUE(session.play(FaultSession::openChat("A")));
  int64_t state = 0;
  for (int i = 0; i < 40 && (stored(session, "A", "路上小心", &state), state != 2); ++i)
    ASSERT_TRUE(session.play("A advance seconds=0.5\nA idle"));
  ASSERT_EQ(stored(session, "A", "路上小心", &state), 1);
  if (state != 2) {
    // Not (yet) synced: shown failed, and its sheet sends it again.
    ASSERT_EQ(state, 3);
    ASSERT_TRUE(
        session.play("A wait state=chat_failed at_least=1 limit_ms=20000\nA tap tag=921\n"
                     "A sheet_button title=重新发送\nA advance seconds=1\nA idle\n"
                     "A wait state=chat_failed equals=0 limit_ms=20000"));
    EXPECT_EQ(stored(session, "A", "路上小心", &state), 1);
  }
  EXPECT_EQ(state, 2);
  EXPECT_EQ(session.ask("A", R"({"cmd":"state","name":"chat_failed"})"), Value(int64_t{0}));

  // 2. Again, but the sync's answer is held too: the text shows failed, and its sheet sends it
  // again before the sync comes.
  ASSERT_TRUE(
      session.play("server unhold\nserver hold command=twyn.cgireq.chat count=1\n"
                   "A tap tag=910\nA type tag=910 value=到家了\nA return tag=910"));
  ASSERT_NE(heldReply(session, 1), 0);
  ASSERT_TRUE(session.play("hosts kill name=A"));
  ASSERT_TRUE(backOnHome(session));
  const size_t heldBefore = session.ask("server", R"({"cmd":"held"})").array().size();
  ASSERT_TRUE(session.play("server hold command=twyn.cgireq.chat count=1\n" + FaultSession::openChat("A")));
  const int64_t sync = heldReply(session, heldBefore + 1);
  ASSERT_NE(sync, 0);
  ASSERT_TRUE(
      session.play("A wait state=chat_failed at_least=1 limit_ms=20000\n"
                   "A tap tag=921\nA sheet_button title=重新发送\n"
                   "A advance seconds=1\nA idle\nA wait state=chat_failed equals=0 limit_ms=20000"));
  EXPECT_EQ(stored(session, "A", "到家了", &state), 1);
  EXPECT_EQ(state, 2);
  // The held sync comes now (unless A gave it up meanwhile): it finds the message sent, once.
  session.harness().server(makeCommand({{"cmd", "release"}, {"id", sync}}));
  ASSERT_TRUE(session.play("server unhold\nA advance seconds=1\nA idle"));
  EXPECT_EQ(stored(session, "A", "到家了"), 1);

  // The devserver's log and B's chat: each text once, in order.
  auto log = session.ask(
      "server",
      R"({"cmd":"cgi","uin":10002,"cgi":"twyn_chat_getmsg","params":{"cmd":"1","ts":"99999999999","num":"10"}})");
  const std::string logged = platform::Json::write(log).value_or("");
  for (const char* text : {"路上小心", "到家了"}) {
    const auto first = logged.find(text);
    EXPECT_NE(first, std::string::npos) << text << " in " << logged;
    EXPECT_EQ(logged.find(text, first + 1), std::string::npos) << text << " twice in " << logged;
  }
  EXPECT_LT(logged.find("路上小心"), logged.find("到家了"));
  ASSERT_TRUE(
      session.play("B drag tag=900 dx=0 dy=60\nB advance seconds=1\nB idle\n"
                   "B wait state=chat_messages at_least=2 limit_ms=20000"));
  EXPECT_EQ(stored(session, "B", "路上小心"), 1);
  EXPECT_EQ(stored(session, "B", "到家了"), 1);
}

}  // namespace
