// The pair relation service with two requests in flight across a change of couple: the earlier
// request's answer is judged by whose it was, not by whose the later request is.

#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/pair/THPairRelationService.h"

namespace {

class PairRelationOverlapTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  std::shared_ptr<THHomeInfo> home;
};

// A parting asked for one couple is held; the couple changes and the same service lists the
// invitations of the new one; the parting's late answer sets no state on the new couple's user.
TEST_F(PairRelationOverlapTest, ALateAnswerIsNotTakenForTheOwnerOfALaterRequest) {
  home->houseKey = "10001_10002";
  home->userInfo->setState(3);
  auto service = THPairRelationService::sharedService();
  server->heldReplies().hold(THPairRelationService::kCommand, 2);
  std::vector<std::shared_ptr<THBaseServiceResponse>> got;
  service->twynByebyeWithBlock("10002", 1, [&](const auto& r) { got.push_back(r); });
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 1; }));
  // Another couple now; its screen asks the same service for its invitations.
  home->houseKey = "10001_10009";
  service->getInviteListWithBlock([&](const auto& r) { got.push_back(r); });
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 2; }));
  // The parting's answer is released first: the first answer heard is its.
  server->heldReplies().releaseAll();
  ASSERT_TRUE(pump([&] { return !got.empty(); }));
  EXPECT_NE(got.front()->code(), 0) << "the parting of the couple before was answered as the couple of now's";
  EXPECT_EQ(home->userInfo->state(), 3) << "the parting of the couple before set the state of the couple of now";
  // Each caller hears once, by its own answer: the list of the couple of now comes too.
  ASSERT_TRUE(pump([&] { return got.size() == 2; })) << "the list's caller was never answered";
  EXPECT_TRUE(got.front()->cancelled());
  EXPECT_EQ(got.back()->code(), 0);
  EXPECT_NE(got.back()->userInfo(), nullptr);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace
