// The home scene: the power board and its countdown, the weekly-reset text, the couple view, the
// tabs with their lists and scroll rule, start with its answers and errors, dialogs locking the
// menu, avatars, and leaving.

#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/SceneTestSupport.h"

namespace {

using namespace cocos2d;

class HomeSceneTest : public gametest::SceneTest {
 protected:
  // Runs the home scene on the first call and replaces the running scene on later calls. One pass
  // then makes the new scene current, and home is the layer found under kLayerTag.
  void open(const BasicInfo& info, const std::list<RankInfo>& friends = gametest::rankList(3, 2),
            const std::list<RankInfo>& global = gametest::rankList(5, 0)) {
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getRunningScene()) {
      director->replaceScene(HomeScene::scene(info, friends, global));
    } else {
      director->runWithScene(HomeScene::scene(info, friends, global));
    }
    pass(0);
    home =
        dynamic_cast<HomeScene*>(CCDirector::sharedDirector()->getRunningScene()->getChildByTag(HomeScene::kLayerTag));
    ASSERT_NE(home, nullptr);
  }
  // Parts of the couple view are children of its container and are found by tag.
  CCNode* part(int tag) const { return home->coupleContainer()->getChildByTag(tag); }
  // dynamic_cast gives null when no child has the tag or the child is not a LabelDialog, so shown
  // can also test a dialog that was never made.
  LabelDialog* dialog(int tag) const { return dynamic_cast<LabelDialog*>(home->getChildByTag(tag)); }
  bool shown(int tag) const { return dialog(tag) && dialog(tag)->isVisible(); }
  // The waiting dialog counts only while it is both present and visible.
  bool waiting() const {
    CCNode* w = home->getChildByTag(CustomDialogFactory::kWaitingDialogTag);
    return w && w->isVisible();
  }

  HomeScene* home = nullptr;
};

// A host screen that only counts its popGameView calls.
struct HomeScreenTestScreen : GameHostScreen {
  int pops = 0;
  void popGameView() override { ++pops; }
};

TEST_F(HomeSceneTest, ThePowerBoardCountsDownToItsNextUnit) {
  BasicInfo info = gametest::sampleInfo();
  open(info);
  EXPECT_EQ(home->powerBoard()->lifeNum(), 2);
  EXPECT_TRUE(home->countdown()->isVisible());
  // The label keeps 00:00 until the first tick runs.
  EXPECT_STREQ(home->countdown()->getString(), "00:00") << "until the first tick";
  pass(1);
  // The first tick shows 04:59, one second under five minutes.
  EXPECT_STREQ(home->countdown()->getString(), "04:59");
  for (int i = 0; i < 299; ++i) pass(1);
  EXPECT_STREQ(home->countdown()->getString(), "00:00");
  EXPECT_EQ(home->powerBoard()->lifeNum(), 2);
  pass(1);
  // The unit comes one tick after the label reaches 00:00, and the countdown restarts at the full
  // ten minutes.
  EXPECT_EQ(home->powerBoard()->lifeNum(), 3) << "the 301st tick brings a unit back";
  EXPECT_STREQ(home->countdown()->getString(), "10:00");
}

TEST_F(HomeSceneTest, AUnitJustSpentIsAWholePeriodAway) {
  BasicInfo info = gametest::sampleInfo();
  info.power = 4;
  info.recovertime = 600;
  open(info);
  pass(1);
  // A full 600 s wait counts down like any other wait.
  EXPECT_STREQ(home->countdown()->getString(), "09:59");
  EXPECT_EQ(home->powerBoard()->lifeNum(), 4) << "no unit before the server gives one";
}

TEST_F(HomeSceneTest, AFullBoardHidesTheCountdownAndStopsTheTick) {
  BasicInfo info = gametest::sampleInfo();
  info.power = 5;
  info.recovertime = 0;
  open(info);
  EXPECT_FALSE(home->countdown()->isVisible());
  pass(1);
  EXPECT_EQ(home->powerBoard()->lifeNum(), 5);
  // With a full board, unitSecondsLeft holds the full period.
  EXPECT_EQ(home->unitSecondsLeft(), 600);
  pass(1);
  EXPECT_EQ(home->unitSecondsLeft(), 600) << "the tick stopped at its first run";
  EXPECT_FALSE(home->countdown()->isVisible());
}

TEST_F(HomeSceneTest, ANegativeRecoveryOrResetTimeCountsAsZero) {
  BasicInfo info = gametest::sampleInfo();
  // Negative times are taken as zero: the first tick brings a unit (2 to 3), and the reset text
  // matches the text for zero seconds.
  info.recovertime = -1500;
  info.nextclean = -86400;
  open(info);
  EXPECT_EQ(home->unitSecondsLeft(), 0);
  pass(1);
  EXPECT_STREQ(home->countdown()->getString(), "10:00") << "a unit came back, never a negative time";
  EXPECT_EQ(home->powerBoard()->lifeNum(), 3);
  EXPECT_EQ(textOf(home->getChildByTag(HomeScene::kResetLabelTag)), "1小时后更新");
}

TEST_F(HomeSceneTest, TheWeeklyResetTextAndItsCut) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{0, "1小时后更新"},
               {3599, "1小时后更新"},
               {86400, "25小时后更新"},
               {86401, "2天后更新"},
               {6 * 86400 + 1, "7天后更新"}};
  // The texts fit whole hours plus one up to a day, seconds / 3600 + 1, so 86400 gives 25. Past a
  // day they fit whole days plus one, so 86401 gives 2.
  for (const auto& c : cases) EXPECT_EQ(HomeScene::resetText(c.seconds), c.text) << c.seconds;

  // A long text is cut to 47 bytes, back to the last whole character; a "%" in it is only text.
  useTestData("stringConfigs.xml", "long_reset_strings.xml");
  // useTestData has put a longer stringConfigs.xml first in the search path.
  const std::string cut = HomeScene::resetText(0);
  // Fifteen three-byte characters and one digit make 46 bytes. The next character would end at
  // byte 49, past 47, so it is dropped.
  EXPECT_EQ(cut.size(), 46u) << cut;
  EXPECT_EQ(cut, std::string("排行榜将在1小时后重置，请抓紧时"));
  // Seven days give 8, and both percent signs come through as written.
  EXPECT_EQ(HomeScene::resetText(7 * 86400), "8%%天后更新");
}

TEST_F(HomeSceneTest, TheCoupleViewShowsScoresZeroPicturesAndTheMedal) {
  BasicInfo info = gametest::sampleInfo();
  info.historymaxscore = -1;  // none yet
  open(info);
  // These expected values depend on what gametest::sampleInfo fills in.
  EXPECT_EQ(textOf(part(HomeScene::kOwnWeekTag)), "120");
  EXPECT_EQ(textOf(part(HomeScene::kPeerWeekTag)), "80");
  EXPECT_EQ(textOf(part(HomeScene::kWeekMaxTag)), "120");
  EXPECT_FALSE(part(HomeScene::kOwnWeekZeroTag)->isVisible());
  EXPECT_FALSE(part(HomeScene::kHistoryMaxTag)->isVisible()) << "no score shows the zero picture instead";
  EXPECT_TRUE(part(HomeScene::kHistoryMaxZeroTag)->isVisible());
  EXPECT_FALSE(home->inviteMenu()->getChildByTag(HomeScene::kInviteButtonTag)->isVisible());
  EXPECT_TRUE(part(HomeScene::kPeerNickTag)->isVisible());
  EXPECT_EQ(textOf(home->getChildByTag(HomeScene::kResetLabelTag)), "25小时后更新");

  // The medal goes to the higher week score; equal scores give none.
  const struct {
    // Each row holds both week scores and the frame that should carry the medal, with 0 for no
    // medal.
    int mine, peer, frame;
  } medals[] = {{120, 80, HomeScene::kOwnFrameTag}, {10, 80, HomeScene::kPeerFrameTag}, {50, 50, 0}, {0, 0, 0}};
  for (const auto& m : medals) {
    info.myweekscore = m.mine;
    info.peerweekscore = m.peer;
    // Reopening replaces the scene, so each row is checked on a freshly built view.
    open(info);
    CCNode* gold = part(HomeScene::kGoldTag);
    EXPECT_EQ(gold->isVisible(), m.frame != 0) << m.mine << " " << m.peer;
    if (m.frame) {
      CCNode* frame = part(m.frame);
      // The medal sits 6 points in from the frame's left edge and 6 below its top, taking the
      // frame's position as its bottom middle.
      EXPECT_FLOAT_EQ(gold->getPositionX(), frame->getPositionX() - frame->getContentSize().width / 2 + 6);
      EXPECT_FLOAT_EQ(gold->getPositionY(), frame->getPositionY() + frame->getContentSize().height - 6);
    }
  }
}

TEST_F(HomeSceneTest, AnUnpairedPlayerSeesTheInviteButtonAndTheSingleAvatar) {
  BasicInfo info = gametest::sampleInfo();
  // Status 1 is the unpaired case in this test.
  info.status = 1;
  info.peerweekscore = 40;
  open(info);
  EXPECT_TRUE(home->inviteMenu()->getChildByTag(HomeScene::kInviteButtonTag)->isVisible());
  EXPECT_FALSE(part(HomeScene::kPeerNickTag)->isVisible());
  EXPECT_FALSE(part(HomeScene::kPeerWeekTag)->isVisible());
  // The zero picture shows even though a peer score of 40 is given.
  EXPECT_TRUE(part(HomeScene::kPeerWeekZeroTag)->isVisible());
  EXPECT_TRUE(shows(part(HomeScene::kPeerAvatarTag), "img_single_avatar"));
  // Only the player's own avatar is requested.
  EXPECT_EQ(images.requested, std::vector<std::string>{info.myhead}) << "no partner's avatar asked for";
}

TEST_F(HomeSceneTest, AvatarsReplaceTheirPlaceholdersAndLeavingCancelsTheRest) {
  BasicInfo info = gametest::sampleInfo();
  // A cached URL is answered inside the request, so the own avatar is replaced while the scene
  // opens.
  images.cached[info.myhead] = gametest::avatarFile();
  open(info);
  CCNode* own = part(HomeScene::kOwnAvatarTag);
  EXPECT_FALSE(shows(own, "myAvatar")) << "the downloaded picture";
  EXPECT_FLOAT_EQ(own->getPositionY(), part(HomeScene::kOwnFrameTag)->getPositionY() + 3);
  EXPECT_TRUE(shows(part(HomeScene::kPeerAvatarTag), "pairAvatar")) << "still on its way";
  // One loader is still alive, waiting for the peer's picture.
  EXPECT_EQ(PhotoLoader::liveCount(), 1);

  // Leaving cancels the peer's download, the only one still under way, and no loader stays alive
  // afterwards.
  CCDirector::sharedDirector()->replaceScene(CCScene::create());
  pass(0);
  EXPECT_EQ(images.cancelled, std::vector<std::string>{info.peerhead});
  EXPECT_EQ(PhotoLoader::liveCount(), 0);
}

TEST_F(HomeSceneTest, TabsMakeTheirListsOnFirstUseAndScrollToTheOwnRow) {
  open(gametest::sampleInfo(), gametest::rankList(10, 8), gametest::rankList(200, 150));
  // The friends list does not exist until its tab is tapped for the first time.
  EXPECT_EQ(home->friendList(), nullptr);
  tap(middleOf(home->tabItem(HomeScene::kFriendsTab)));
  ASSERT_NE(home->friendList(), nullptr);
  EXPECT_EQ(home->currentTab(), HomeScene::kFriendsTab);
  EXPECT_TRUE(home->friendList()->isVisible());
  EXPECT_FALSE(home->coupleView()->isVisible());
  EXPECT_FALSE(home->inviteMenu()->isVisible());
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.fRank");
  // With eleven rows of 106 points, (8 - 11) * 106 + 106 = -212.
  EXPECT_FLOAT_EQ(home->friendList()->table()->getContentOffset().y, (8 - 11) * 106 + 106)
      << "own rank 8 of 11 rows is scrolled into view";

  tap(middleOf(home->tabItem(HomeScene::kAllTab)));
  ASSERT_NE(home->globalList(), nullptr);
  EXPECT_FALSE(home->friendList()->isVisible());
  // A hidden list also stops taking touches.
  EXPECT_FALSE(home->friendList()->table()->isTouchEnabled());
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.gRank");
  CCPoint reloaded = home->globalList()->table()->getContentOffset();
  home->globalList()->table()->reloadData();
  // The offset equals the one a plain reload gives, so no scroll was applied for rank 150.
  EXPECT_FLOAT_EQ(reloaded.y, home->globalList()->table()->getContentOffset().y) << "own rank 150: no scroll";

  FriendRankListView* friends = home->friendList();
  tap(middleOf(home->tabItem(HomeScene::kFriendsTab)));
  // Tapping the tab again keeps the same list object and tracks no new event.
  EXPECT_EQ(home->friendList(), friends) << "kept";
  EXPECT_EQ(GameHostBridge::trackedEvents().size(), 2u) << "reported once per list";
  tap(middleOf(home->tabItem(HomeScene::kCoupleTab)));
  EXPECT_TRUE(home->coupleView()->isVisible());
  EXPECT_TRUE(home->inviteMenu()->isVisible());
  EXPECT_FALSE(home->friendList()->isVisible());
  EXPECT_FALSE(home->globalList()->isVisible());
  // The selected tab is drawn above the others, with z order 3 against 1.
  EXPECT_EQ(home->tabItem(HomeScene::kCoupleTab)->getZOrder(), 3);
  EXPECT_EQ(home->tabItem(HomeScene::kFriendsTab)->getZOrder(), 1);
}

TEST_F(HomeSceneTest, StartSpendsAUnitAndOpensThePlaySceneAfterTheFlight) {
  open(gametest::sampleInfo());
  // With power left, tapping start disables the menu and shows the waiting dialog while the
  // gamestart call is open.
  tap(middleOf(home->mainMenu()->getChildByTag(HomeScene::kStartButtonTag)));
  EXPECT_FALSE(home->mainMenu()->isEnabled());
  EXPECT_TRUE(waiting());
  ASSERT_EQ(cgi.calls.size(), 1u);
  EXPECT_EQ(cgi.at(0).cgi, "twyn_hm_set");
  EXPECT_EQ(cgi.at(0).params, (std::map<std::string, std::string>{{"op", "gamestart"}}));
  // The board counts down locally from the info the scene opened with, so 2 becomes 1 and the
  // second indicator hides.
  ASSERT_TRUE(cgi.succeed(R"({"gameid":"g-9","power":4,"recovertime":10})"));
  EXPECT_FALSE(waiting());
  EXPECT_EQ(home->gameId(), "g-9");
  EXPECT_EQ(home->powerBoard()->lifeNum(), 1) << "the answer's power is not used";
  EXPECT_FALSE(home->powerBoard()->indicators()[1]->isVisible());
  int flying = 0;
  // Exactly one power icon is flying away from the board.
  for (CCNode* child : home->getChildren()) flying += shows(child, "ic_power") ? 1 : 0;
  EXPECT_EQ(flying, 1);
  const int left = home->unitSecondsLeft();
  // During the flight the recovery tick is stopped and the scene is still home at 0.6 s; by 0.8 s
  // the play scene is running with the answer's game id.
  run(0.6);
  EXPECT_EQ(home->unitSecondsLeft(), left) << "the tick stopped";
  CCScene* homeScene = CCDirector::sharedDirector()->getRunningScene();
  EXPECT_EQ(homeScene->getChildByTag(HomeScene::kLayerTag), home) << "still home";
  run(0.2);
  CCScene* next = CCDirector::sharedDirector()->getRunningScene();
  ASSERT_NE(next, nullptr);
  auto* game = dynamic_cast<GameScene*>(next->getChildByTag(GameScene::kLayerTag));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameId(), "g-9");
}

TEST_F(HomeSceneTest, StartFailuresShowTheirDialogsWhichLockTheMenu) {
  BasicInfo info = gametest::sampleInfo();
  info.power = 0;
  open(info, gametest::rankList(3, 1), gametest::rankList(3, 0));
  // Opening the friends tab lets the test check that dialogs also lock the list.
  tap(middleOf(home->tabItem(HomeScene::kFriendsTab)));
  // The rows give the failure code, the dialog it opens and the text it shows. -61011 and -82001
  // show the message sent with the failure, 519 shows the network error text, and -82002 opens the
  // retry dialog.
  const struct {
    int code;
    int dialog;
    std::string text;
  } cases[] = {{-61011, HomeScene::kAlertDialogTag, "体力不足"},
               {-82001, HomeScene::kAlertDialogTag, "体力不足"},
               {519, HomeScene::kAlertDialogTag, StringUtils::getResString("network_error")},
               {-82002, HomeScene::kRetryDialogTag, StringUtils::getResString("server_error")}};
  for (const auto& c : cases) {
    home->tapStart();
    EXPECT_TRUE(home->mainMenu()->isEnabled()) << "no power: the server decides";
    EXPECT_TRUE(waiting());
    ASSERT_TRUE(cgi.fail(c.code, "体力不足"));
    EXPECT_FALSE(waiting());
    ASSERT_TRUE(shown(c.dialog)) << c.code;
    EXPECT_EQ(textOf(dialog(c.dialog)->getContent()), c.text);
    EXPECT_FALSE(home->mainMenu()->isEnabled());
    EXPECT_FALSE(home->friendList()->table()->isTouchEnabled());
    // Slot 0 of the retry dialog sends the start again; slot 1 of the alert only closes it.
    const int slot = c.dialog == HomeScene::kRetryDialogTag ? 0 : 1;
    const size_t before = cgi.calls.size();
    tap(middleOf(dialog(c.dialog)->getButton(slot)));
    EXPECT_FALSE(shown(c.dialog));
    EXPECT_TRUE(home->mainMenu()->isEnabled());
    EXPECT_TRUE(home->friendList()->table()->isTouchEnabled());
    EXPECT_EQ(cgi.calls.size(), before + (slot == 0 ? 1 : 0)) << "retry sends the game start again";
  }
  EXPECT_EQ(cgi.at(-1).params.at("op"), "gamestart");
  EXPECT_FALSE(waiting()) << "a retry shows no new waiting dialog";
}

// A start the app withdrew (a relogin) is no failure: no dialog, and the start button takes a tap.
TEST_F(HomeSceneTest, AWithdrawnStartShowsNoDialogAndFreesTheStartButton) {
  // Both with and without power, since with power the menu is disabled during a start and without
  // power it is not.
  for (const int power : {0, 3}) {
    SCOPED_TRACE(power);
    BasicInfo info = gametest::sampleInfo();
    info.power = power;
    open(info);
    home->tapStart();
    // kCancelledCode marks a call the app withdrew.
    ASSERT_TRUE(cgi.fail(CgiTaskNativeProxy::kCancelledCode, ""));
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(shown(HomeScene::kRetryDialogTag));
    EXPECT_FALSE(shown(HomeScene::kAlertDialogTag));
    EXPECT_TRUE(home->mainMenu()->isEnabled());
    // No unit was spent.
    EXPECT_EQ(home->powerBoard()->lifeNum(), power);
    const size_t before = cgi.calls.size();
    home->tapStart();
    EXPECT_EQ(cgi.calls.size(), before + 1) << "the start button answers again";
    // Withdrawing the second start as well leaves no call open for the next round.
    ASSERT_TRUE(cgi.fail(CgiTaskNativeProxy::kCancelledCode, ""));
  }
}

// With no power the menu stays enabled while the start is under way: the start button still
// waits for it (the waiting dialog, the answer, the unit's flight), so no second unit is spent.
TEST_F(HomeSceneTest, WithNoPowerOneStartAtATime) {
  BasicInfo info = gametest::sampleInfo();
  info.power = 0;
  open(info);
  CCNode* start = home->mainMenu()->getChildByTag(HomeScene::kStartButtonTag);
  tap(middleOf(start));
  EXPECT_TRUE(home->mainMenu()->isEnabled()) << "no power: the server decides";
  // This failure opens the retry dialog.
  ASSERT_TRUE(cgi.fail(-500, ""));
  ASSERT_TRUE(shown(HomeScene::kRetryDialogTag));
  tap(middleOf(dialog(HomeScene::kRetryDialogTag)->getButton(0)));
  ASSERT_EQ(cgi.calls.size(), 2u) << "retry sends again";
  // While the retried call is open, the start button sends nothing.
  tap(middleOf(start));
  EXPECT_EQ(cgi.calls.size(), 2u);
  ASSERT_TRUE(cgi.succeed(R"({"gameid":"g-1"})"));
  run(0.3);
  // 0.3 s into the flight, the button still sends nothing.
  tap(middleOf(start));
  EXPECT_EQ(cgi.calls.size(), 2u) << "not during the flight";
  EXPECT_FALSE(waiting());
  // 0.8 s after the answer, the play scene is running.
  run(0.5);
  CCScene* next = CCDirector::sharedDirector()->getRunningScene();
  ASSERT_NE(next, nullptr);
  auto* game = dynamic_cast<GameScene*>(next->getChildByTag(GameScene::kLayerTag));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameId(), "g-1");
}

// A start answered without its game is a server failure: the waiting dialog goes, the retry
// dialog offers another try, and the start button answers again afterwards.
TEST_F(HomeSceneTest, AStartAnsweredWithoutItsGameFreesTheStartButton) {
  for (const int power : {0, 3}) {
    SCOPED_TRACE(power);
    BasicInfo info = gametest::sampleInfo();
    info.power = power;
    open(info);
    CCNode* start = home->mainMenu()->getChildByTag(HomeScene::kStartButtonTag);
    const size_t before = cgi.calls.size();
    tap(middleOf(start));
    ASSERT_EQ(cgi.calls.size(), before + 1);
    // Delivers a gamestart answer with no data straight to the scene, leaving the transport's call
    // open.
    home->onResponseFinished("gamestart", nullptr);
    EXPECT_FALSE(waiting());
    ASSERT_TRUE(shown(HomeScene::kRetryDialogTag));
    EXPECT_EQ(textOf(dialog(HomeScene::kRetryDialogTag)->getContent()), StringUtils::getResString("server_error"));
    EXPECT_EQ(home->powerBoard()->lifeNum(), power) << "no unit is spent";
    // Slot 1 closes the retry dialog without sending again.
    tap(middleOf(dialog(HomeScene::kRetryDialogTag)->getButton(1)));
    EXPECT_FALSE(shown(HomeScene::kRetryDialogTag));
    EXPECT_TRUE(home->mainMenu()->isEnabled());
    // The start button takes a tap again (the call still open in the fake transport carries it).
    tap(middleOf(start));
    EXPECT_TRUE(waiting()) << "the start button answers again";
    // The failure opens the retry dialog, which is closed at once so the next round starts with no
    // dialog shown.
    ASSERT_TRUE(cgi.fail(-500, ""));
    tap(middleOf(dialog(HomeScene::kRetryDialogTag)->getButton(1)));
  }
}

// A parameter of true taps the invite button; false taps the back item.
class HomeLeaveTest : public HomeSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HomeLeaveTest, BackAndInviteLeaveTheGame) {
  const bool invite = GetParam();
  auto screen = std::make_shared<HomeScreenTestScreen>();
  // The app's bridge points at the test screen, so leaving reaches that screen's popGameView.
  app_.hostBridge = std::make_shared<GameHostBridge>(screen);
  BasicInfo info = gametest::sampleInfo();
  info.status = invite ? 0 : 3;
  open(info);
  CCNode* button = invite ? home->inviteMenu()->getChildByTag(HomeScene::kInviteButtonTag) : home->backItem();
  tap(middleOf(button));
  EXPECT_EQ(screen->pops, 1);
  const auto log = audioLog();
  // Leaving also plays the tap effect.
  EXPECT_NE(std::find(log.begin(), log.end(), "playEffect sound/tap.wav loop=0"), log.end()) << "the tap sound";
}

// Runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Buttons, HomeLeaveTest, ::testing::Bool());

TEST_F(HomeSceneTest, TheSoundSwitchTogglesTheGameSound) {
  open(gametest::sampleInfo());
  ASSERT_TRUE(GameSound::isSoundOn());
  // Selected index 0 stands for sound on, and 1 for sound off.
  EXPECT_EQ(home->soundItem()->getSelectedIndex(), 0u);
  tap(middleOf(home->soundItem()));
  EXPECT_FALSE(GameSound::isSoundOn());
  EXPECT_EQ(home->soundItem()->getSelectedIndex(), 1u);
}

}  // namespace
