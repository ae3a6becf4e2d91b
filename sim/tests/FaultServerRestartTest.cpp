// The devserver is restarted (killed and started again on the same ports) while both partners are
// logged in with their chats open. The new servers know none of the old tickets: the apps must not
// hang on their long connections. Each one comes back by itself or asks for the password once;
// logged in again, A's text reaches B.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/tests/FaultSession.h"

namespace {

using platform::Value;

std::string screenOf(FaultSession& session, const std::string& host) {
  return session.ask(host, R"({"cmd":"state","name":"screen"})").string();
}

// Tries the host's chat until a text goes out again (its long connection came back by itself) or
// the app has gone back to its login screen; answers which, or the screen it hangs on.
std::string recover(FaultSession& session, const std::string& host, int* probes) {
  for (int i = 0; i < 12; ++i) {
    const std::string screen = screenOf(session, host);
    if (screen == "login") return screen;
    if (screen == "message") {
      ++*probes;
      auto probe = session.ask(host, R"({"cmd":"chat_send","count":1,"kinds":"text","prefix":"probe ","first":)" +
                                         std::to_string(*probes) + "}");
      if (probe["failed"] == Value(int64_t{0})) return "connected";
    }
    EXPECT_TRUE(session.play(host + " advance seconds=10\n" + host + " idle"));
  }
  return screenOf(session, host);
}

TEST(FaultServerRestart, AfterARestartTheAppsComeBackOrAskForThePasswordOnceAndChatAgain) {
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\nhosts add name=B\n" + FaultSession::logIn("A", "10001") +
                           FaultSession::logIn("B", "10002") + FaultSession::openChat("A") +
                           FaultSession::openChat("B")));
  auto first = session.ask("A", R"({"cmd":"chat_send","count":1,"kinds":"text","prefix":"before ","first":1})");
  ASSERT_EQ(first["failed"], Value(int64_t{0})) << platform::Json::write(first).value_or("");
  ASSERT_TRUE(session.play("B advance seconds=1\nB wait state=chat_messages at_least=1 limit_ms=20000"));

  ASSERT_TRUE(session.play("hosts restart name=devserver\nclocks advance seconds=1"));
  ASSERT_TRUE(session.play("A advance seconds=120\nB advance seconds=120\nA idle\nB idle"));

  for (const std::string host : {"A", "B"}) {
    int probes = 0;
    const std::string outcome = recover(session, host, &probes);
    std::printf("[ fault ] %s after the restart: %s\n", host.c_str(), outcome.c_str());
    ASSERT_TRUE(outcome == "login" || outcome == "connected") << host << " hangs on screen " << outcome;
    if (outcome == "login") {
      // Asked once (the alert that the remembered password expired): typing the password brings
      // the app home.
      ASSERT_TRUE(session.play(host + " advance seconds=2\n" + host + " alert_button title=确定"));
      // The account is filled in already: only the password is typed.
      const std::string password = host == "A" ? "twyn-pass-1234" : "twyn-pass-5678";
      ASSERT_TRUE(session.play(host + " type tag=102 value=" + password + "\n" + host + " advance seconds=1\n" + host +
                               " tap tag=103"));
      // Attempts still under way on the old ticket end by their time-outs: the clock moves.
      for (int i = 0; i < 20 && screenOf(session, host) != "home"; ++i)
        ASSERT_TRUE(session.play(host + " advance seconds=5\n" + host + " idle"));
      ASSERT_TRUE(
          session.play(host + " wait state=screen equals=home limit_ms=20000\n" + FaultSession::openChat(host)));
    }
  }
  // A's text goes out and its push reaches B's app over B's new long connection. (B's store is
  // not looked at: the restarted servers' message times start again from their own clock.)
  const int64_t before = session.ask("B", R"({"cmd":"state","name":"push_count"})").int64Value();
  auto sent = session.ask("A", R"({"cmd":"chat_send","count":1,"kinds":"text","prefix":"after ","first":2})");
  ASSERT_EQ(sent["failed"], Value(int64_t{0})) << platform::Json::write(sent).value_or("");
  bool arrived = false;
  for (int i = 0; i < 30 && !arrived; ++i) {
    arrived = session.ask("B", R"({"cmd":"state","name":"push_count"})").int64Value() > before;
    if (!arrived) {
      ASSERT_TRUE(session.play("B advance seconds=1\nB idle"));
    }
  }
  EXPECT_TRUE(arrived) << "A's text after the restart never reached B";
}

}  // namespace
