// The push channel without a network: which pushes are taken, which messages reach the
// receivers and in what order, the stored push time, the acknowledgement's body, and the receiver
// list changing while deliveries walk it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/Logic/PushResponse.h"
#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The account the tests run as; SetUp makes it the current uin, so pushes for any other uin are
// for someone else.
constexpr uint64_t kUin = 10001;

// Records every message in arrival order, flags any arrival off the main thread, and runs an
// optional hook after each message so a test can change the receiver list mid-delivery.
class Receiver : public KynPushDelegate {
 public:
  void didPushArrived(const platform::Data& message) override {
    if (!platform::RunLoop::isMainThread()) offMain = true;
    got.push_back(platform::stringFromData(message));
    if (onArrival) onArrival();
  }
  std::vector<std::string> got;
  bool offMain = false;
  std::function<void()> onArrival;
};

PUSHAPI::STMsg msg(uint32_t time, const std::string& data) {
  PUSHAPI::STMsg m;
  m.MsgTime = time;
  m.Data.assign(data.begin(), data.end());
  return m;
}

// Packs a Push body the way the server would, with a fixed uid, the given push time and messages.
// PackUvo turns length from the 4096-byte capacity into the packed size, and only that many bytes
// become BusiBuff.
std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream(uint64_t uin, uint32_t pushTime,
                                                        const std::vector<PUSHAPI::STMsg>& messages) {
  PUSHAPI::Push push;
  push.Uid = {'u', 'i', 'd'};
  push.PushTime = pushTime;
  push.MsgList = messages;
  std::vector<char> buffer(4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(push, buffer.data(), length), 0);
  auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
  down->Uin = static_cast<long long>(uin);
  down->ServiceCmd = "kyn.push";
  down->BusiBuff.assign(buffer.begin(), buffer.begin() + length);
  return down;
}

class PushLogicTest : public KynTest {
 protected:
  // Runs before each test. It sets the current uin through the provider and fetches the shared
  // push channel used by the helpers.
  void SetUp() override {
    // The acknowledgements are refused at admission: these tests run no session.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
    DataStore::setCurrentUinProvider([] { return kUin; });
    logic = PushLogic::sharedInstance();
  }
  void TearDown() override {
    // The main queue is drained first so deliveries still queued run while this test's receivers
    // and settings exist, before the resets clear them.
    platform::RunLoop::main()->drain();
    Request::resetForTesting();
    platform::Reachability::resetForTesting();
    KynTest::TearDown();
  }
  void push(uint32_t pushTime, const std::vector<PUSHAPI::STMsg>& messages, uint64_t uin = kUin) {
    logic->handlePush(downstream(uin, pushTime, messages));
    // Deliveries are queued on the main queue, so draining here makes them complete before the
    // caller checks what arrived.
    platform::RunLoop::main()->drain();
  }
  std::shared_ptr<Receiver> addReceiver() {
    auto r = std::make_shared<Receiver>();
    logic->addPushReceiver(r);
    return r;
  }
  static uint32_t storedTime() { return DataStore::sharedInstance()->pushTime(); }

  std::shared_ptr<PushLogic> logic;
};

TEST_F(PushLogicTest, MessagesNewerThanTheStoredTimeArriveInTimeOrder) {
  struct Case {
    const char* name;
    uint32_t stored;
    std::vector<PUSHAPI::STMsg> messages;
    std::vector<std::string> delivered;
  };
  // Case one traces as follows with stored 4. Message 3 is not newer than 4 and is skipped, the
  // second (5,"a") repeats the first exactly and is dropped, and the rest sort by time to a, c
  // (both at 5, in their given order) and d. In the fresh case, time 0 is not newer than 0. In the
  // unsigned case, 0x80000000 sorts after 6.
  const std::vector<Case> cases = {
      {"every message of one second kept, an exact repeat once, older skipped", 4,
       {msg(5, "a"), msg(3, "b"), msg(5, "c"), msg(5, "a"), msg(9, "d")}, {"a", "c", "d"}},
      {"fresh installation", 0, {msg(2, "x"), msg(0, "zero"), msg(1, "y")}, {"y", "x"}},
      {"empty data skipped", 0, {msg(6, ""), msg(7, "z")}, {"z"}},
      {"times compared unsigned", 5, {msg(0x80000000u, "high"), msg(6, "low")}, {"low", "high"}},
      {"nothing new", 9, {msg(9, "old")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataStore::sharedInstance()->setPushTime(c.stored);
    auto first = addReceiver();
    auto second = addReceiver();
    // The push time is one above the stored time, so every push in the table is newer than what is
    // stored.
    push(c.stored + 1, c.messages);
    EXPECT_EQ(first->got, c.delivered);
    EXPECT_EQ(second->got, c.delivered);
    EXPECT_FALSE(first->offMain);
    // Both receivers are removed so the next case starts with two fresh ones and no messages left
    // over.
    logic->removePushReceiver(first);
    logic->removePushReceiver(second);
  }
}

// Trace: push 10 stores 10 and delivers a(5) and b(10). Push 7 leaves 10 stored; b-again(8) is not
// newer than 10, while c(12) is. Push 20 then moves the time to 20.
TEST_F(PushLogicTest, TheStoredPushTimeOnlyMovesForward) {
  auto r = addReceiver();
  push(10, {msg(5, "a"), msg(10, "b")});
  EXPECT_EQ(storedTime(), 10u);
  EXPECT_EQ(r->got, (std::vector<std::string>{"a", "b"}));

  // An older push (a resend, or a server behind) neither lowers the time nor reopens messages
  // already handed out; its newer messages still arrive.
  push(7, {msg(8, "b-again"), msg(12, "c")});
  EXPECT_EQ(storedTime(), 10u);
  EXPECT_EQ(r->got, (std::vector<std::string>{"a", "b", "c"}));

  push(20, {msg(15, "d")});
  EXPECT_EQ(storedTime(), 20u);
  EXPECT_EQ(r->got.back(), "d");
}

// Five pushes, each dropped for its own reason: another uin, an empty body, a body cut in half,
// bytes that do not unpack, and no downstream at all. Nothing must arrive, and the stored time
// must stay 3.
TEST_F(PushLogicTest, PushesThatAreNotForThisAccountOrUnreadableAreDropped) {
  auto r = addReceiver();
  DataStore::sharedInstance()->setPushTime(3);

  push(50, {msg(40, "other")}, kUin + 1);

  auto empty = downstream(kUin, 50, {msg(40, "x")});
  empty->BusiBuff.clear();
  logic->handlePush(std::move(empty));

  auto cut = downstream(kUin, 50, {msg(40, "x")});
  cut->BusiBuff.resize(cut->BusiBuff.size() / 2);
  logic->handlePush(std::move(cut));

  auto garbage = downstream(kUin, 50, {});
  garbage->BusiBuff.assign(64, '\xff');
  logic->handlePush(std::move(garbage));

  logic->handlePush(nullptr);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(r->got.empty());
  EXPECT_EQ(storedTime(), 3u);
}

TEST_F(PushLogicTest, ReceiversAreKeptOnceAndRemovedOnes) {
  auto a = addReceiver();
  auto b = addReceiver();
  // Adding a receiver already in the list is a no-op, so the count stays at two and each receiver
  // still hears each message once.
  logic->addPushReceiver(a);  // twice: still once
  EXPECT_EQ(logic->pushReceivers().size(), 2u);
  push(1, {msg(1, "one")});
  EXPECT_EQ(a->got, std::vector<std::string>{"one"});
  EXPECT_EQ(b->got, std::vector<std::string>{"one"});

  logic->removePushReceiver(a);
  push(2, {msg(2, "two")});
  EXPECT_EQ(a->got, std::vector<std::string>{"one"});
  EXPECT_EQ(b->got, (std::vector<std::string>{"one", "two"}));
}

TEST_F(PushLogicTest, AReceiverMayChangeTheListWhileMessagesArrive) {
  auto late = std::make_shared<Receiver>();
  auto a = addReceiver();
  auto b = addReceiver();
  // a removes itself and adds `late` on its first message; the messages of this push were
  // already queued for a and b, so both hear all of them; `late` hears the next push.
  a->onArrival = [&] {
    logic->removePushReceiver(a);
    logic->addPushReceiver(late);
  };
  push(3, {msg(1, "m1"), msg(2, "m2")});
  EXPECT_EQ(a->got, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(b->got, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(late->got.empty());

  push(4, {msg(4, "m4")});
  EXPECT_EQ(a->got.size(), 2u);
  EXPECT_EQ(b->got.back(), "m4");
  EXPECT_EQ(late->got, std::vector<std::string>{"m4"});
}

// One thread hands out 300 messages while this thread keeps adding receivers and removing the
// oldest, keeping at most 8 churned ones. The steady receiver must still get all 300 once the main
// queue is drained.
TEST_F(PushLogicTest, TheListChangesOnOneThreadWhileDeliveriesWalkItOnAnother) {
  auto steady = addReceiver();
  std::atomic<bool> done{false};
  std::thread walker([&] {
    for (uint32_t i = 1; i <= 300; ++i) logic->dispathPushData(platform::dataFromString("m"));
    done = true;
  });
  std::vector<std::shared_ptr<Receiver>> churn;
  while (!done) {
    auto r = std::make_shared<Receiver>();
    logic->addPushReceiver(r);
    churn.push_back(r);
    if (churn.size() > 8) {
      logic->removePushReceiver(churn.front());
      churn.erase(churn.begin());
    }
  }
  walker.join();
  platform::RunLoop::main()->drain();
  EXPECT_EQ(steady->got.size(), 300u);
}

TEST(PushResponseTest, TheAcknowledgementCarriesThePushAndTheBackgroundFlag) {
  DataStore::sharedInstance()->setIsAppBackground(true);
  // A uid far over the 4 KiB a fixed buffer would hold still fits: the buffer follows the body.
  platform::Data uid(6000, 0x55);
  // A push time near the top of the unsigned range checks that the value reaches the body
  // unchanged.
  auto ack = PushResponse::create(0xFFFFFFF0u, uid);
  EXPECT_EQ(ack->command(), "kyn.pushrsp");
  EXPECT_FALSE(ack->waitResponse());
  EXPECT_TRUE(ack->requireLogin());
  EXPECT_TRUE(ack->readyForRun());
  ack->buildBusiData();
  ASSERT_TRUE(ack->busiData());
  PUSHAPI::PushRsp rsp;
  ASSERT_EQ(UnpackUvo(reinterpret_cast<const char*>(ack->busiData()->data()),
                      static_cast<int32_t>(ack->busiData()->size()), rsp),
            0);
  EXPECT_EQ(rsp.Uid.size(), 6000u);
  EXPECT_EQ(rsp.PushTime, 0xFFFFFFF0u);
  EXPECT_EQ(rsp.IsBackground, 1);
  // The body is rebuilt after the flag changes, so the second unpack checks that the flag is read
  // at build time.
  DataStore::sharedInstance()->setIsAppBackground(false);
  ack->buildBusiData();
  ASSERT_EQ(UnpackUvo(reinterpret_cast<const char*>(ack->busiData()->data()),
                      static_cast<int32_t>(ack->busiData()->size()), rsp),
            0);
  EXPECT_EQ(rsp.IsBackground, 0);
}

}  // namespace
