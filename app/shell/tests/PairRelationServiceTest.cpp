// The pair relation service against the devserver's pairing CGIs on loopback: each request's
// parameters, the state it leaves the user in, the answers' fields and the failures.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/pair/THPairRelationService.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

class PairRelationServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setState(3);
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }

  using Call = std::function<void(THPairRelationService&, THPairRelationService::Block)>;
  std::shared_ptr<THBaseServiceResponse> run(const Call& call) {
    std::shared_ptr<THBaseServiceResponse> got;
    call(*THPairRelationService::sharedService(), [&](const std::shared_ptr<THBaseServiceResponse>& r) { got = r; });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  }
  int32_t worldState(uint64_t uin) {
    return backend->withWorld([uin](CgiCoupleWorld& w) { return w.user(uin)->state; });
  }
  // Records the parameters of every request of the CGI, without the fixed client parameters the
  // request framework adds (and answers success).
  void recordParams(const std::string& cgi) {
    backend->setHandler(cgi, [this](const CgiRequest& r, CgiCoupleWorld&) {
      auto params = r.params;
      for (const char* fixed : {"deviceid", "os", "osver", "src", "ver"}) params.erase(fixed);
      seen.push_back(params);
      return CgiReply::ok();
    });
  }

  std::shared_ptr<THHomeInfo> home;
  std::vector<std::map<std::string, std::string>> seen;
};

TEST_F(PairRelationServiceTest, DissolveInviteAndAcceptMoveTheState) {
  auto parted = run([](auto& s, auto b) { s.twynByebyeWithBlock("10002", 1, b); });
  ASSERT_NE(parted, nullptr);
  EXPECT_EQ(parted->code(), 0);
  EXPECT_EQ(home->userInfo->state(), 1);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kFree);

  auto invited = run([](auto& s, auto b) { s.invitePersonWithBlock("10002", b); });
  ASSERT_NE(invited, nullptr);
  EXPECT_EQ(invited->code(), 0);
  EXPECT_EQ(home->userInfo->state(), 2);
  auto info = std::static_pointer_cast<THPairRelationService::InviteInfo>(invited->userInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ((*info)["pairuin"], "10002");
  EXPECT_EQ((*info)["pairnick"], "小葵");
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kInviteSent);

  // 10002 invites 10001 in the world; 10001 accepts.
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->state = CgiCoupleWorld::kFree;
    w.user(10001)->invitedBy = 10002;
    return 0;
  });
  auto accepted = run([](auto& s, auto b) { s.acceptPersonWithBlock("10002", 1, b); });
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->code(), 0);
  EXPECT_EQ(home->userInfo->state(), 3);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kPaired);
}

// An accept answered after the couple changed (another house key was picked meanwhile) sets no
// state on the home info of now: its caller hears it as withdrawn.
TEST_F(PairRelationServiceTest, AnAnswerForACoupleThatIsGoneSetsNoState) {
  home->houseKey = "10001_0";
  home->userInfo->setState(1);
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->state = CgiCoupleWorld::kFree;
    w.user(10001)->invitedBy = 10002;
    return 0;
  });
  server->heldReplies().hold(THPairRelationService::kCommand, 1);
  std::shared_ptr<THBaseServiceResponse> got;
  THPairRelationService::sharedService()->acceptPersonWithBlock("10002", 1, [&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 1; }));
  home->houseKey = "10001_10009";
  server->heldReplies().releaseAll();
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_TRUE(got->cancelled());
  EXPECT_EQ(home->userInfo->state(), 1);
}

TEST_F(PairRelationServiceTest, RejectAndCancelLeaveTheUserFree) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.unpair(10001);
    w.user(10001)->invitedBy = 10002;
    w.user(10002)->state = CgiCoupleWorld::kInviteSent;
    return 0;
  });
  auto rejected = run([](auto& s, auto b) { s.rejectPersonWithBlock("10002", 1, b); });
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->code(), 0);
  EXPECT_EQ(home->userInfo->state(), 1);
  EXPECT_EQ(worldState(10002), CgiCoupleWorld::kInviteRejected);

  home->userInfo->setState(2);
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->state = CgiCoupleWorld::kInviteSent;
    w.user(10002)->invitedBy = 10001;
    return 0;
  });
  auto cancelled = run([](auto& s, auto b) { s.cancelInviteWithBlock("10002", 1, b); });
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(cancelled->code(), 0);
  EXPECT_EQ(home->userInfo->state(), 1);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kFree);

  // A refusal (nothing left to cancel) changes nothing.
  home->userInfo->setState(2);
  auto refused = run([](auto& s, auto b) { s.cancelInviteWithBlock("10002", 1, b); });
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->code(), CgiBackend::kCodeForbidden);
  EXPECT_EQ(home->userInfo->state(), 2);
}

TEST_F(PairRelationServiceTest, ParametersOfEachRequestWithAndWithoutAnAccount) {
  recordParams("twyn_pair_byebye");
  run([](auto& s, auto b) { s.twynByebyeWithBlock("10002", 1, b); });
  run([](auto& s, auto b) { s.rejectPersonWithBlock(std::nullopt, 1, b); });
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  run([](auto& s, auto b) { s.cancelInviteWithBlock("10002", 1, b); });
  using Params = std::map<std::string, std::string>;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Params{{"plat", "1"}, {"uin", "10001"}, {"opuin", "10001"}, {"from", "1"}, {"fuin", "10002"},
                             {"subcmd", "0"}}));
  EXPECT_EQ(seen[1], (Params{{"plat", "1"}, {"uin", "10001"}, {"opuin", "10001"}, {"from", "1"}, {"subcmd", "1"}}));
  EXPECT_EQ(seen[2], (Params{{"plat", "1"}, {"from", "1"}, {"fuin", "10002"}, {"subcmd", "2"}}));
}

TEST_F(PairRelationServiceTest, InvitersListLeavesOutPlatformTwo) {
  backend->setHandler("twyn_get_inviters_list", [](const CgiRequest&, CgiCoupleWorld&) {
    auto list = platform::Json::parse(std::string_view(
        R"({"inviters":[{"uin":"1","nick":"a","plat":"2"},{"uin":2,"plat":"1"},{"nick":"c"},{"uin":"4","plat":2}]})"));
    return CgiReply::ok(*list);
  });
  auto listed = run([](auto& s, auto b) { s.getInviteListWithBlock(b); });
  ASSERT_NE(listed, nullptr);
  auto list = std::static_pointer_cast<THPairRelationService::Inviters>(listed->userInfo());
  ASSERT_NE(list, nullptr);
  using Entry = std::map<std::string, std::string>;
  EXPECT_EQ(*list, (THPairRelationService::Inviters{Entry{{"uin", "2"}}, Entry{{"nick", "c"}}}));
  EXPECT_EQ(home->userInfo->state(), 3);

  // The devserver's own list: the pending inviter of the world.
  addPairHandlers(*backend);
  backend->withWorld([](CgiCoupleWorld& w) {
    w.unpair(10001);
    w.user(10001)->invitedBy = 10002;
    return 0;
  });
  auto real = run([](auto& s, auto b) { s.getInviteListWithBlock(b); });
  ASSERT_NE(real, nullptr);
  auto realList = std::static_pointer_cast<THPairRelationService::Inviters>(real->userInfo());
  ASSERT_NE(realList, nullptr);
  EXPECT_EQ(*realList, (THPairRelationService::Inviters{Entry{{"uin", "10002"}, {"nick", "小葵"}}}));
  auto friends = run([](auto& s, auto b) { s.getLumoFriendsListWithBlock(b); });
  ASSERT_NE(friends, nullptr);
  EXPECT_EQ(friends->sourceData()["friends"].size(), 3u);
}

TEST_F(PairRelationServiceTest, AFailedRequestIsMinus404WithoutStateChange) {
  server->setBusinessHandler([](const KynDevRequest&) {
    KynDevReply busy;
    busy.kynCode = 1054;
    return busy;
  });
  auto failed = run([](auto& s, auto b) { s.twynByebyeWithBlock("10002", 1, b); });
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->code(), THPairRelationService::kRequestFailedCode);
  EXPECT_FALSE(failed->success());
  EXPECT_EQ(home->userInfo->state(), 3);
}

// Two requests in flight across a change of couple: the earlier request's answer is judged by
// whose it was, not by whose the later request is.
// A parting asked for one couple is held; the couple changes and the same service lists the
// invitations of the new one; the parting's late answer sets no state on the new couple's user.
TEST_F(PairRelationServiceTest, ALateAnswerIsNotTakenForTheOwnerOfALaterRequest) {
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
