// Someone on the path records the server's genuine replies of one run of the app (a request's reply
// and a heartbeat's answer with its push and configuration) and answers the next run's request
// and heartbeat with them, by number (the number in the clear head rewritten to the new one's):
// the account's B2 key is kept across runs, and after a new login the previous key is still tried.
// Each run is its own process (this test program, started again for one run); the devserver lives
// in the test's process, which plays the one on the path. What a run hears is its own replies,
// once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "platform/testing/ChildTest.h"

namespace {

constexpr const char* kPortVar = "TWYN_KYN_ACROSS_PORT";
constexpr const char* kTextVar = "TWYN_KYN_ACROSS_TEXT";
constexpr const char* kOutVar = "TWYN_KYN_ACROSS_OUT";
constexpr const char* kNewLoginVar = "TWYN_KYN_ACROSS_NEW_LOGIN";

const platform::Data kFirstB2 = platform::dataFromString("B2-TICKET-10001");
const platform::Data kFirstKey = platform::Data(16, 0x42);
const platform::Data kSecondB2 = platform::dataFromString("B2-TICKET-10001-AGAIN");
const platform::Data kSecondKey = platform::Data(16, 0x43);

class RunAnswers : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    lines.push_back("reply:" + platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    lines.push_back("fail:" + std::to_string(dict["sdkcode"].int64Value()));
  }
  std::vector<std::string> lines;
};

// The app's request layer, with every push it is handed noted (by the run named in it).
class PushNotingLayer : public RequestLayer {
 public:
  void handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) override {
    const std::string body(downstream->BusiBuff.begin(), downstream->BusiBuff.end());
    std::lock_guard lock(mutex);
    for (const char* run : {"run-1", "run-2", "run-3"}) {
      if (body.find(run) != std::string::npos) pushes.push_back(run);
    }
  }
  std::mutex mutex;
  std::vector<std::string> pushes;
};

// One run of the app: sends its request, lets its first heartbeat be answered, notes what it heard.
class RequestAcrossRunsChild : public kyntest::SessionFixture {};

TEST_F(RequestAcrossRunsChild, DISABLED_OneRun) {
  const char* port = std::getenv(kPortVar);
  const char* text = std::getenv(kTextVar);
  const char* out = std::getenv(kOutVar);
  ASSERT_TRUE(port && text && out);
  KynLoginKeys keys;
  keys.a2 = platform::dataFromString("A2-TICKET");
  if (std::getenv(kNewLoginVar)) {
    keys.b2 = kSecondB2;
    keys.b2Key = kSecondKey;
    keys.oldB2Key = kFirstKey;  // kept to read replies that still use it
  } else {
    keys.b2 = kFirstB2;
    keys.b2Key = kFirstKey;
  }
  KynLoginKeys::setProvider([keys] { return keys; });
  DataStore::setCurrentUinProvider([] { return kyntest::FakeRequestLayer::kUin; });
  RequestLayer::install();
  auto layer = std::make_shared<PushNotingLayer>();
  KynSessionRequestLayer::install(layer);
  DataStore::sharedInstance()->setConfigCookie("none");
  std::atomic<bool> listed{false};
  Request::performOnRequestThread([&] {
    useCandidates({{"127.0.0.1", static_cast<uint16_t>(std::atoi(port))}}, {});
    listed = true;
  });
  ASSERT_TRUE(pump([&] { return listed.load(); }));

  auto answers = std::make_shared<RunAnswers>();
  auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
  request->setTimeout(10);
  request->setDelegate(answers);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  auto heartbeats = [&] {
    size_t n = 0;
    for (const auto& r : reportsOf("kyn.internal.heartbeat")) n += r.ret == 0;
    return n;
  };
  EXPECT_TRUE(pump([&] { return !answers->lines.empty() && heartbeats() > 0; }, std::chrono::seconds(20)));
  settle(std::chrono::milliseconds(300));

  std::ofstream file(out);
  for (const auto& line : answers->lines) file << line << "\n";
  {
    std::lock_guard lock(layer->mutex);
    for (const auto& push : layer->pushes) file << "push:" << push << "\n";
  }
  file << "heartbeats:" << heartbeats() << "\n";
  file << "cookie:" << DataStore::sharedInstance()->configCookie().value_or("") << "\n";
  file << "seq:" << request->seqNo() << "\n";

  std::atomic<bool> cleared{false};
  Request::performOnRequestThread([&] {
    KynSessionMgr::instance()->clear();
    cleared = true;
  });
  pump([&] { return cleared.load(); });
  Request::resetForTesting();
  DataStore::setCurrentUinProvider(nullptr);
}

class RequestAcrossRunsTest : public kyntest::SessionFixture {
 protected:
  struct Run {
    std::string text;
    bool newLogin = false;
    std::string name;  // "run-N": in its push and configuration
  };

  // Starts this program again for one run; while it runs, the server's request reply and heartbeat
  // answer to it are held, changed by `onPath` (given the held replies), and released.
  std::vector<std::string> runInAnotherProcess(const Run& run,
                                               const std::function<void(const KynDevHeldReplies::Held&)>& onPath) {
    PUSHAPI::Push push;
    push.Uid = kyntest::chars("push of " + run.name);
    push.PushTime = 1;
    server->queueHeartbeatPush(kyntest::FakeRequestLayer::kUin, push);
    server->setHeartbeatConfig(KynDevServer::HeartbeatConfig{{{"AppSetting", platform::dataFromString(run.name)}},
                                                             run.name,
                                                             KynDevServer::HeartbeatConfig::Form::Compressed});
    auto& held = server->heldReplies();
    held.hold("twyn.cgireq", 1);
    held.hold("kyn.heartbeat", 1);

    const std::string out = temporaryPath(run.name + ".txt");
    std::vector<std::string> env{std::string(kPortVar) + "=" + std::to_string(tcp(0)),
                                 std::string(kTextVar) + "=" + run.text, std::string(kOutVar) + "=" + out};
    if (run.newLogin) env.push_back(std::string(kNewLoginVar) + "=1");
    platform::testing::ChildTest child("RequestAcrossRunsChild.DISABLED_OneRun", env);
    EXPECT_TRUE(child.started());

    if (held.waitForHeld(2, std::chrono::seconds(20))) {
      for (const auto& h : held.held()) onPath(h);
    } else {
      ADD_FAILURE() << "the run's request and heartbeat were not both answered";
    }
    held.releaseAll();
    const auto status = child.wait();
    EXPECT_TRUE(platform::testing::ChildTest::passed(status)) << "the run failed: " << status.value_or(-1);
    std::vector<std::string> lines;
    std::ifstream file(out);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string temporaryPath(const std::string& name) {
    return ::testing::TempDir() + "kyn-across-" + std::to_string(getpid()) + "-" + name;
  }
};

TEST_F(RequestAcrossRunsTest, RepliesAndAHeartbeatAnswerRecordedInOneRunAreNotBelievedInTheNext) {
  server->accounts().addB2(kSecondB2, kSecondKey, kyntest::FakeRequestLayer::kUin);
  // Run 1: its genuine replies go by, and are recorded.
  std::map<std::string, std::vector<platform::Data>> recorded;
  const auto first = runInAnotherProcess({"chat history", false, "run-1"}, [&](const KynDevHeldReplies::Held& h) {
    server->heldReplies().edit(h.id, [&](std::vector<platform::Data>& frames) { recorded[h.command] = frames; });
  });
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(first, (std::vector<std::string>{"reply:chat history", "push:run-1", "heartbeats:1", "cookie:run-1",
                                             first.back()}));

  // Runs 2 (the same key) and 3 (a new login: the first key is the old key now): each of the run's
  // replies has the recorded one of the same command written ahead of it, under its number.
  const Run later[] = {{"answer to a pairing invitation", false, "run-2"},
                       {"answer to a pairing invitation", true, "run-3"}};
  for (const auto& run : later) {
    SCOPED_TRACE(run.name);
    const auto lines = runInAnotherProcess(run, [&](const KynDevHeldReplies::Held& h) {
      platform::Data replay;
      for (auto frame : recorded[h.command]) {
        if (replay.empty()) {
          KynPacketHead head;
          ASSERT_EQ(head.read(frame), KynPacketHead::Error::None);
          head.seqNo = h.seqNo;
          head.writeInto(frame);
        }
        platform::append(replay, frame);
      }
      ASSERT_TRUE(server->heldReplies().writeAhead(h.id, replay));
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"reply:answer to a pairing invitation", "push:" + run.name,
                                               "heartbeats:1", "cookie:" + run.name, lines.back()}));
    EXPECT_NE(lines.back(), first.back()) << "the two runs numbered their requests alike";
  }
}

}  // namespace
