// The devserver is killed (SIGKILL) while A's chat picture uploads (the upload server has read the
// picture and not answered yet) and started again on the same ports. A's picture message never
// shows sent while its picture has not arrived: it fails with the failed mark, and once A is back
// in, the mark's sheet sends it again through the new servers, which B's chat then shows once.

#include <gtest/gtest.h>

#include <chrono>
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

// Back on home after the servers came back: the app keeps its session or asks for the login again.
::testing::AssertionResult signedInAgain(FaultSession& session, const std::string& host, const std::string& uin) {
  if (auto played = session.play(host + " advance seconds=5\n" + host + " idle"); !played) return played;
  if (session.ask(host, R"({"cmd":"state","name":"screen"})") == Value("login")) {
    if (auto played = session.play(FaultSession::logIn(host, uin, false)); !played) return played;
  }
  return ::testing::AssertionSuccess();
}

TEST(FaultUploadRestart, ThePictureUploadingWhenTheServersRestartFailsAndIsSentOnceAgain) {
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
    if (!stalled) ASSERT_TRUE(session.play("A advance seconds=0.1"));
  }
  ASSERT_TRUE(stalled) << "the picture never reached the upload server";
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{1});

  // The servers die and come back on the same ports.
  ASSERT_TRUE(session.play("hosts kill name=devserver"));
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{1}) << "sent while its picture never arrived";
  ASSERT_TRUE(session.play("hosts restart name=devserver\nclocks advance seconds=1"));

  // The upload breaks off: the message fails with the failed mark, never sent.
  ASSERT_TRUE(session.play("A advance seconds=1\nA idle\nA wait state=chat_failed at_least=1 limit_ms=30000"));
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{3});

  // Back in, A's mark sends it again; B's chat shows it once.
  ASSERT_TRUE(signedInAgain(session, "A", "10001"));
  ASSERT_TRUE(signedInAgain(session, "B", "10002"));
  if (session.ask("A", R"({"cmd":"state","name":"screen"})") != Value("message"))
    ASSERT_TRUE(session.play(FaultSession::openChat("A")));
  if (session.ask("B", R"({"cmd":"state","name":"screen"})") != Value("message"))
    ASSERT_TRUE(session.play(FaultSession::openChat("B")));
  ASSERT_TRUE(
      session.play("A wait state=chat_failed at_least=1 limit_ms=20000\nA tap tag=903\nA advance seconds=1\n"
                   "A tap tag=921\nA sheet_button title=重新发送\nA advance seconds=1\nA idle\n"
                   "A wait state=chat_failed equals=0 limit_ms=30000"));
  for (int i = 0; i < 100 && pictureStates(session, "A") != std::vector<int64_t>{2}; ++i)
    ASSERT_TRUE(session.play("A advance seconds=0.5\nA idle"));
  EXPECT_EQ(pictureStates(session, "A"), std::vector<int64_t>{2});
  ASSERT_TRUE(
      session.play("B drag tag=900 dx=0 dy=60\nB advance seconds=1\nB idle\n"
                   "B wait state=chat_messages at_least=1 limit_ms=20000"));
  EXPECT_EQ(pictureStates(session, "B"), std::vector<int64_t>{2});
}

}  // namespace
