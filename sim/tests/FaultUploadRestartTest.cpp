// The devserver is killed (SIGKILL) while A's chat picture uploads (the upload server has read the
// picture and not answered yet) and started again on the same ports. A's picture message never
// shows sent while its picture has not arrived: the upload resumes and the message is sent once,
// or it fails with the failed mark while the new servers hold no such message.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sim/tests/FaultSession.h"

namespace {

using platform::Value;

// The picture messages of a host's chat store (attachment 0), with their states.
std::vector<int64_t> pictureStates(FaultSession& session, const std::string& host) {
  std::vector<int64_t> states;
  const Value store = session.ask(host, R"({"cmd":"chat_store"})");
  const Value messages = store["messages"];
  for (const auto& m : messages.array())
    if (m["attachment"] == Value(int64_t{0})) states.push_back(m["state"].int64Value());
  return states;
}

TEST(FaultUploadRestart, APictureUploadingWhenTheServersRestartIsSentOnceOrFailsWithItsMark) {
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\nhosts add name=B\n" + FaultSession::logIn("A", "10001") +
                           FaultSession::logIn("B", "10002") + FaultSession::openChat("A") +
                           FaultSession::openChat("B")));

  // The upload server reads the picture and holds its answer.
  ASSERT_TRUE(session.play("server upload stall=1"));
  const std::string picture = platform::Json::write(Value(fixturePicture("large.png"))).value_or("");
  auto sent = session.ask("A", R"({"cmd":"chat_send","kinds":"picture","wait":false,"file":)" + picture + "}");
  ASSERT_EQ(sent["sent"].array().size(), 1u);
  bool stalled = false;
  for (int i = 0; i < 400 && !stalled; ++i) {
    stalled = session.ask("server", R"({"cmd":"upload"})")["stalled"].int64Value() >= 1;
    if (!stalled) {
      ASSERT_TRUE(session.play("A advance seconds=0.1"));
    }
  }
  ASSERT_TRUE(stalled) << "the picture never reached the upload server";
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{1});

  // The servers die and come back on the same ports.
  ASSERT_TRUE(session.play("hosts kill name=devserver"));
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{1}) << "sent while its picture never arrived";
  ASSERT_TRUE(session.play("hosts restart name=devserver\nclocks advance seconds=1"));

  // The upload breaks off: it resumes against the new servers, or the message fails with the
  // failed mark; it never shows sent before its picture arrived.
  std::vector<int64_t> states;
  for (int i = 0; i < 120; ++i) {
    states = pictureStates(session, "A");
    if (states != std::vector<int64_t>{1}) break;
    ASSERT_TRUE(session.play("A advance seconds=1\nA idle"));
  }
  ASSERT_EQ(states.size(), 1u);
  std::printf("[ fault ] the picture after the restart: state %lld\n", static_cast<long long>(states[0]));
  ASSERT_TRUE(states[0] == 2 || states[0] == 3) << states[0];
  const Value log = session.ask(
      "server",
      R"({"cmd":"cgi","uin":10002,"cgi":"twyn_chat_getmsg","params":{"cmd":"1","ts":"99999999999","num":"10"}})");
  const size_t kept = log["data"].isArray() ? log["data"].array().size() : 0;
  if (states[0] == 3) {
    // Failed: the failed mark shows, the new servers hold no such message, and B has none.
    ASSERT_TRUE(session.play("A wait state=chat_failed at_least=1 limit_ms=20000"));
    EXPECT_EQ(kept, 0u) << platform::Json::write(log).value_or("");
    EXPECT_TRUE(pictureStates(session, "B").empty());
  } else {
    // Resumed: sent once.
    EXPECT_EQ(kept, 1u) << platform::Json::write(log).value_or("");
  }
}

}  // namespace
