// Replies the long-connection devserver holds back: two business requests go out through the
// facade, the server holds both replies, releases them in the reverse order, and each reply
// reaches the delegate of its own request; a dropped reply never arrives.

#include <gtest/gtest.h>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/Protocol/KynBizRecvData.h"

namespace {

using namespace logintest;

class Replies : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    replies.push_back(platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value&, int32_t) override { ++failures; }
  std::vector<std::string> replies;
  int failures = 0;
};

class KynSdkHelperHeldRepliesTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("reply to " + platform::stringFromData(request.body)));
    });
    facade = KynSdkHelper::sharedInstance();
    ASSERT_EQ(facade->login(kUinText, kPassword, false, delegate), 0);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate->names(), std::vector<std::string>{"succeed"});
  }
  std::shared_ptr<Replies> send(const std::string& text, int32_t* seq = nullptr) {
    auto replies = std::make_shared<Replies>();
    int32_t sent = facade->sendData(platform::dataFromString(text), "twyn.cgireq.chat", 30, replies);
    EXPECT_GT(sent, 0);
    if (seq) *seq = sent;
    return replies;
  }
  KynDevHeldReplies& held() { return server->heldReplies(); }

  std::shared_ptr<KynSdkHelper> facade;
};

TEST_F(KynSdkHelperHeldRepliesTest, TwoHeldRepliesReleasedInReverseOrderEachReachItsOwnCaller) {
  held().hold("twyn.cgireq.chat", 2);
  int32_t firstSeq = 0, secondSeq = 0;
  auto first = send("first", &firstSeq);
  auto second = send("second", &secondSeq);
  ASSERT_TRUE(held().waitForHeld(2, std::chrono::seconds(10)));
  auto waiting = held().held();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].seqNo, static_cast<uint32_t>(firstSeq));
  EXPECT_EQ(waiting[1].seqNo, static_cast<uint32_t>(secondSeq));
  EXPECT_EQ(waiting[0].uin, kUin);

  // Nothing has come back while the replies are held.
  pump([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_TRUE(first->replies.empty());
  EXPECT_TRUE(second->replies.empty());

  ASSERT_TRUE(held().release(waiting[1].id));
  ASSERT_TRUE(pump([&] { return !second->replies.empty(); }));
  EXPECT_TRUE(first->replies.empty());
  ASSERT_TRUE(held().release(waiting[0].id));
  ASSERT_TRUE(pump([&] { return !first->replies.empty(); }));

  EXPECT_EQ(first->replies, std::vector<std::string>{"reply to first"});
  EXPECT_EQ(second->replies, std::vector<std::string>{"reply to second"});
  EXPECT_EQ(first->failures + second->failures, 0);
  // The hold was for two replies: the next one comes back at once; a released id is gone.
  auto third = send("third");
  ASSERT_TRUE(pump([&] { return !third->replies.empty(); }));
  EXPECT_FALSE(held().release(waiting[0].id));
  EXPECT_TRUE(held().held().empty());
}

TEST_F(KynSdkHelperHeldRepliesTest, ADroppedReplyNeverArrivesWhileOthersDo) {
  held().hold("twyn.cgireq.chat", 1);
  auto lost = send("lost");
  ASSERT_TRUE(held().waitForHeld(1, std::chrono::seconds(10)));
  const auto id = held().held().front().id;
  EXPECT_TRUE(held().drop(id));
  EXPECT_FALSE(held().drop(id));
  auto kept = send("kept");
  ASSERT_TRUE(pump([&] { return !kept->replies.empty(); }));
  EXPECT_EQ(kept->replies, std::vector<std::string>{"reply to kept"});
  EXPECT_TRUE(lost->replies.empty());
}

}  // namespace
