// The inviter list against the devserver: inviters of "plat" 2 left out, replies that keep the rows,
// the invitation switch of the settings mode (read, changed, put back on failure), accepting and
// refusing failures, the default portraits, and the list as a reviewed picture.

#include "app/shell/tests/PairingTestSupport.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "app/shell/pairing/THInviteListViewController.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Value;

// Builds one inviter record in the shape the list reply carries. plat is taken as a Value so a
// case can send it either as the string "1" or as the number 2.
Value inviteListEntry(const char* uin, const char* nick, Value plat) {
  Value entry = Value::emptyDictionary();
  entry.set("uin", uin);
  entry.set("nick", nick);
  entry.set("plat", plat);
  return entry;
}

// The devserver's inviter-list command answers with whatever listReply holds when the request
// arrives. setList and the handler share the mutex because the handler runs on the server's side.
class PairingInviteListTest : public pairingtest::PairingLoopbackTest {
 protected:
  void SetUp() override {
    PairingLoopbackTest::SetUp();
    // Each fetch gets a copy of the latest reply set, with no queue. A reply changed between two
    // fetches applies to the next one only.
    backend->setHandler("twyn_get_inviters_list", [this](const CgiRequest&, CgiCoupleWorld&) {
      std::lock_guard lock(mutex);
      return listReply;
    });
  }
  void setList(CgiReply reply) {
    std::lock_guard lock(mutex);
    listReply = std::move(reply);
  }
  // An empty vector still gives an ok reply with an empty "inviters" array. That differs from
  // CgiReply::ok() with no fields, which the next test shows ends in the failure tip.
  static CgiReply listOf(std::vector<Value> entries) {
    Value list = Value::emptyArray();
    for (auto& e : entries) list.push(e);
    Value fields = Value::emptyDictionary();
    fields.set("inviters", list);
    return CgiReply::ok(fields);
  }
  // Pushes a fresh screen without animation and pumps half a second so its first fetch is under
  // way. settings selects the mode where the list is fetched only while the switch is on.
  std::shared_ptr<THInviteListViewController> open(bool settings) {
    auto screen = std::make_shared<THInviteListViewController>();
    screen->setMIsSettingCtrl(settings);
    nav->pushViewController(screen, false);
    tester->pump(0.5);
    return screen;
  }

  std::mutex mutex;
  // Until a case calls setList, a screen sees an ok reply with no inviters.
  CgiReply listReply = listOf({});
};

TEST_F(PairingInviteListTest, InvitersOfPlat2AreLeftOutAndThePicture) {
  // The third entry repeats uin 10003 with plat "1" and is kept. Only the entry with plat 2 (阿宁)
  // is dropped, so a repeated number alone removes nothing.
  setList(listOf({inviteListEntry("10002", "小葵", Value("1")), inviteListEntry("10003", "阿宁", Value(2)),
                  inviteListEntry("10003", "小满", Value("1"))}));
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().size() == 2; }));
  // Lets the rows finish laying out before the labels are looked up and the picture is taken.
  tester->pump(0.5);
  EXPECT_EQ(screen->mInviteList()[0].at("nick"), "小葵");
  EXPECT_EQ(screen->mInviteList()[1].at("nick"), "小满");
  EXPECT_EQ(tester->findByText("阿宁"), nullptr);
  auto& table = *screen->mTableView();
  // In this mode there are two sections: a 40-high header for section 0 and a 10-high header for
  // the rows.
  EXPECT_EQ(screen->numberOfSectionsInTableView(table), 2);
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(table, 0), 40);
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(table, 1), 10);
  EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, {1, 0}), THInviteListCell::kHeight);
  EXPECT_NE(tester->findByText("(10003)"), nullptr);
  // Renders the window at scale 1 and compares it with the reviewed picture.
  auto picture = platform::ViewRenderer::imageOfView(*tester->window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/shell/tests/data/invite_list.png");
}

TEST_F(PairingInviteListTest, RepliesWithoutInvitersKeepTheRows) {
  // Three replies follow, none carrying inviters. An empty array shows kNoInvitersText, while an
  // error code and a bare ok both show kListFailedText. Each time, the one row already shown
  // stays.
  setList(listOf({inviteListEntry("10002", "小葵", Value(1))}));
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().size() == 1; }));
  struct Case {
    CgiReply reply;
    const char* tip;
  };
  const std::vector<Case> cases{{listOf({}), THInviteListViewController::kNoInvitersText},
                                {CgiReply::error(1005, "no"), THInviteListViewController::kListFailedText},
                                {CgiReply::ok(), THInviteListViewController::kListFailedText}};
  for (const auto& c : cases) {
    // Clearing first means waitForText can only succeed on this case's tip, not one left by the
    // case before.
    clearTips();
    setList(c.reply);
    screen->loadInviteList();
    ASSERT_TRUE(waitForText(c.tip)) << c.tip;
    EXPECT_EQ(screen->mInviteList().size(), 1u);
    EXPECT_NE(tester->findByText("小葵"), nullptr);
  }
}

// Requests withdrawn before their answers (every request is withdrawn at a relogin) did not fail:
// no failure tip, and the rows stay.
TEST_F(PairingInviteListTest, WithdrawnRequestsShowNoFailure) {
  setList(listOf({inviteListEntry("10002", "小葵", Value(1))}));
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().size() == 1; }));
  auto tapInCell = [&](int32_t tag) {
    auto cell = std::dynamic_pointer_cast<THInviteListCell>(screen->mTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(tester->tap(cell->contentView()->viewWithTag(tag)));
  };
  struct Case {
    const char* name;
    std::function<void()> start;
    const char* failure;
  };
  // Each case starts one request through THPairRelationService::kCommand: the list fetch, or the
  // accept or reject button in the first row.
  const std::vector<Case> cases = {
      {"list", [&] { screen->loadInviteList(); }, THInviteListViewController::kListFailedText},
      {"accept", [&] { tapInCell(THInviteListCell::kAcceptTag); }, THInviteListViewController::kAcceptFailedText},
      {"reject", [&] { tapInCell(THInviteListCell::kRejectTag); }, THInviteListViewController::kRejectFailedText},
  };
  // Every answer the server gives from here is a refusal: only the withdrawal keeps the tips away.
  setList(CgiReply::error(1005, "no"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTips();
    // The server receives the request but holds its answer, so the withdrawal at 130 comes while
    // the request is still open.
    server->heldReplies().hold(THPairRelationService::kCommand);
    c.start();
    ASSERT_TRUE(waitFor([&] { return !server->heldReplies().held().empty(); }));
    SNSRequestService::sharedService()->cancelAllRequest();
    // Holding stops before the release so the held refusals are delivered once and nothing new is
    // held. They arrive after the withdrawal, so no tip may appear.
    server->heldReplies().stopHolding();
    server->heldReplies().releaseAll();
    tester->pump(0.5);
    EXPECT_EQ(tester->findByText(c.failure), nullptr);
    EXPECT_EQ(screen->mInviteList().size(), 1u);
    // No request in this test triggers a reload of the main page.
    EXPECT_EQ(loadRequests, 0);
  }
}

// A screen closed while its fetch is still unanswered goes: the pending answer does not keep it.
TEST_F(PairingInviteListTest, AScreenClosedWhileItsFetchIsPendingIsFreed) {
  // Holding before opening keeps the screen's very first fetch unanswered.
  server->heldReplies().hold(THPairRelationService::kCommand);
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return !server->heldReplies().held().empty(); }));
  std::weak_ptr<THInviteListViewController> gone = screen;
  // Both the navigation stack's reference and the test's own reference are dropped. An expired
  // weak pointer then shows the pending request holds no strong reference to the screen.
  nav->setViewControllers({}, false);
  screen.reset();
  tester->pump(0.5);
  EXPECT_TRUE(gone.expired());
  server->heldReplies().stopHolding();
  server->heldReplies().releaseAll();
  // Releasing the answer after the screen is gone must show no list failure.
  tester->pump(0.5);
  EXPECT_EQ(tester->findByText(THInviteListViewController::kListFailedText), nullptr);
}

TEST_F(PairingInviteListTest, TheSwitchOfTheSettingsMode) {
  // The user 10001 starts closed to invites, which makes the switch start off. The partner has
  // also invited the user, so switching on yields one row.
  backend->withWorld([](CgiCoupleWorld& w) {
    w.closedToInvites.insert(10001);
    w.user(10001)->invitedBy = pairingtest::kPartnerUin;
    return 0;
  });
  setList(listOf({inviteListEntry("10002", "小葵", Value(1))}));
  auto screen = open(true);
  // Off: only the switch section, the list not asked for.
  // The main page has answered when the data center holds its new home info.
  ASSERT_TRUE(waitFor([&] { return THDataCenter::defaultDataCenter()->homeInfo() != home; }));
  tester->pump(0.5);
  EXPECT_FALSE(screen->mSwitch()->isOn());
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 1);
  EXPECT_EQ(backend->requestCount("twyn_get_inviters_list"), 0u);
  // With the switch off, the lone switch section has a 14-high header.
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*screen->mTableView(), 0), 14);

  // On: stored, then the list follows.
  ASSERT_TRUE(tester->tap(screen->mSwitch()));
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().size() == 1; }));
  EXPECT_TRUE(screen->mSwitch()->isOn());
  // Turning the switch on is stored on the server, seen as 10001 leaving closedToInvites.
  EXPECT_FALSE(backend->withWorld([](CgiCoupleWorld& w) { return w.closedToInvites.count(10001) > 0; }));
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 2);
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*screen->mTableView(), 1), 40);

  // A refused change puts the switch back.
  backend->setHandler("twyn_user_invite_set",
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1005, "no"); });
  clearTips();
  // This tap tries to switch off. The refusal shows kSetFailedText, and the switch returns to on
  // with its row kept.
  ASSERT_TRUE(tester->tap(screen->mSwitch()));
  ASSERT_TRUE(waitForText(THInviteListViewController::kSetFailedText));
  EXPECT_TRUE(screen->mSwitch()->isOn());
  EXPECT_EQ(screen->mInviteList().size(), 1u);

  // Off, accepted: the list empties at once.
  backend->setHandler("twyn_user_invite_set", [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::ok(); });
  // Pumps a second so the failure tip and the switch's animation are over before the next tap.
  tester->pump(1);
  ASSERT_TRUE(tester->tap(screen->mSwitch()));
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().empty(); }));
  EXPECT_FALSE(screen->mSwitch()->isOn());
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 1);
}

TEST_F(PairingInviteListTest, CellsWithoutNumbersFailuresAndTheFirstRowRemoved) {
  // 10002 appears twice, first and last. That lets the removal at 225 show which of two matching
  // rows goes.
  setList(listOf({inviteListEntry("10002", "小葵", Value(1)), inviteListEntry("10003", "阿宁", Value(1)),
                  inviteListEntry("10002", "小葵", Value(1))}));
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return screen->mInviteList().size() == 3; }));

  // A cell made outside the table has no number set. Both buttons then answer with kNoNumberText.
  auto emptyCell = std::make_shared<THInviteListCell>();
  THInviteListCell& empty = *emptyCell;
  screen->clickAccept(empty);
  EXPECT_NE(tester->findByText(THInviteListViewController::kNoNumberText), nullptr);
  clearTips();
  screen->clickReject(empty);
  EXPECT_NE(tester->findByText(THInviteListViewController::kNoNumberText), nullptr);

  // The partner never invited: the server refuses both answers.
  clearTips();
  auto cell = std::dynamic_pointer_cast<THInviteListCell>(screen->mTableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(tester->tap(cell->contentView()->viewWithTag(THInviteListCell::kAcceptTag)));
  ASSERT_TRUE(waitForText(THInviteListViewController::kAcceptFailedText));
  EXPECT_EQ(loadRequests, 0);
  clearTips();
  ASSERT_TRUE(tester->tap(cell->contentView()->viewWithTag(THInviteListCell::kRejectTag)));
  ASSERT_TRUE(waitForText(THInviteListViewController::kRejectFailedText));
  // Neither refused answer removes a row.
  EXPECT_EQ(screen->mInviteList().size(), 3u);

  // Only the first row with the number goes: [10002, 10003, 10002] becomes [10003, 10002].
  screen->deleteInviteFromArray("10002");
  ASSERT_EQ(screen->mInviteList().size(), 2u);
  EXPECT_EQ(screen->mInviteList()[0].at("uin"), "10003");
  EXPECT_EQ(screen->mInviteList()[1].at("uin"), "10002");
}

TEST_F(PairingInviteListTest, InvitersOfOneAnswerAreBounded) {
  std::vector<Value> many;
  // The `<=` makes kMaxInviters + 1 entries, numbered 20000 upward.
  for (size_t i = 0; i <= THInviteListViewController::kMaxInviters; ++i) {
    many.push_back(inviteListEntry(std::to_string(20000 + i).c_str(), "n", Value(1)));
  }
  setList(listOf(many));
  auto screen = open(false);
  ASSERT_TRUE(waitFor([&] { return !screen->mInviteList().empty(); }));
  EXPECT_EQ(screen->mInviteList().size(), THInviteListViewController::kMaxInviters);
  // The cut falls at the end of the reply: the last kept number is 20000 + kMaxInviters − 1.
  EXPECT_EQ(screen->mInviteList().back().at("uin"), std::to_string(20000 + THInviteListViewController::kMaxInviters - 1));
}

TEST(PairingPortraitTest, DefaultPortraitHostByTheNumber) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"10001", "http://face2.lumo.com/kestrel/10001/10001/100"},
      {"10003", "http://face4.lumo.com/kestrel/10003/10003/100"},
      {"4294967297", "http://face4.lumo.com/kestrel/4294967297/4294967297/100"},  // past 32 bits
      {"-5", "http://face0.lumo.com/kestrel/-5/-5/100"},
  };
  for (const auto& [uin, url] : cases) EXPECT_EQ(THUserInfo::defaultPortraitUrl(uin), url) << uin;
  auto cell = std::make_shared<THInviteListCell>();
  cell->setMUinStr(std::string("4294967297"));
  // A cell given the same long number lays out with the same default portrait and shows the number
  // in brackets.
  cell->layoutCellUI();
  EXPECT_EQ(cell->portraitUrl(), "http://face4.lumo.com/kestrel/4294967297/4294967297/100");
  EXPECT_EQ(cell->mUinLabel()->text(), "(4294967297)");
  // Withdraws the portrait request the layout started, so no download answer reaches the cell once
  // the test ends.
  SLResourceManager::sharedManager()->removeRequestWithDelegate(cell);
}

}  // namespace
