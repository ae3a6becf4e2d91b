// The loading scene's sequence (basic information, friend ranks, global ranks, then the guide on
// the first launch or home), its error dialogs with retry and leave, the star, and the guide.

#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HoleBox.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/SceneTestSupport.h"

namespace {

using namespace cocos2d;

constexpr const char* kLoadingTestInfo =
    R"({"power":4,"recovertime":300,"nextclean":3600,"myweekscore":10,"peerweekscore":0,"status":3,)"
    R"("uingender":1,"mynick":"Ann","peernick":"Bo"})";
constexpr const char* kLoadingTestRanks =
    R"({"list":[{"rankno":1,"loverscore":10,"uinnick":"Ann","peernick":"Bo","status":3}],"myrankno":1})";

// Counts popGameView calls, which is how leaving the game shows up in these tests.
struct LoadingTestScreen : GameHostScreen {
  int pops = 0;
  void popGameView() override { ++pops; }
};

class LoadingSceneTest : public gametest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    screen = std::make_shared<LoadingTestScreen>();
    // The bridge wraps this screen so that scene code which leaves the game reaches pops.
    app_.hostBridge = std::make_shared<GameHostBridge>(screen);
  }
  void open(bool firstLaunch) {
    // Only a later launch writes the key, as false; a first launch relies on the key being absent.
    if (!firstLaunch) CCUserDefault::sharedUserDefault()->setBoolForKey(LoadingScene::kFirstLaunchKey, false);
    CCDirector::sharedDirector()->runWithScene(LoadingScene::scene());
    // pass(0) lets the director start the scene before its layer is looked up by tag.
    pass(0);
    loading = layer<LoadingScene>(LoadingScene::kLayerTag);
    ASSERT_NE(loading, nullptr);
  }
  template <typename T>
  static T* layer(int tag) {
    CCScene* scene = CCDirector::sharedDirector()->getRunningScene();
    // dynamic_cast yields null both when no child has the tag and when the child has another type,
    // so callers can ASSERT_NE on the result.
    return scene ? dynamic_cast<T*>(scene->getChildByTag(tag)) : nullptr;
  }
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    // params.at throws std::out_of_range if a recorded call has no "op", so every call listed here
    // must carry one.
    for (const auto& call : cgi.calls) out.push_back(call->cgi + " " + call->params.at("op"));
    return out;
  }
  LabelDialog* dialog(int tag) const { return dynamic_cast<LabelDialog*>(loading->getChildByTag(tag)); }
  // Returns false while the loading layer has no child with the tag, as before any error.
  bool shown(int tag) const { return dialog(tag) && dialog(tag)->isVisible(); }
  // Answers the calls up to the global ranks.
  void loadAll() {
    ASSERT_TRUE(cgi.succeed(kLoadingTestInfo));
    // Both rank lists get the same reply.
    ASSERT_TRUE(cgi.succeed(kLoadingTestRanks));
    ASSERT_TRUE(cgi.succeed(kLoadingTestRanks));
  }

  std::shared_ptr<LoadingTestScreen> screen;
  LoadingScene* loading = nullptr;
};

TEST_F(LoadingSceneTest, TheFirstLaunchStartsAGameAndShowsTheGuideWhoseStartPlaysIt) {
  open(true);
  EXPECT_EQ(ops(), std::vector<std::string>{"twyn_hm_get getinfo"}) << "one call at a time";
  ASSERT_NE(loading->star(), nullptr);
  EXPECT_GT(loading->star()->numberOfRunningActions(), 0u) << "the star turns";
  ASSERT_TRUE(cgi.succeed(kLoadingTestInfo));
  // uingender 1 in kLoadingTestInfo becomes the configured gender.
  EXPECT_EQ(GameConfig::getInstance()->gender(), 1);
  EXPECT_EQ(ops().back(), "twyn_hm_get frdrank");
  ASSERT_TRUE(cgi.succeed(kLoadingTestRanks));
  EXPECT_EQ(ops().back(), "twyn_hm_get toprank");
  ASSERT_TRUE(cgi.succeed(kLoadingTestRanks));
  EXPECT_EQ(ops().back(), "twyn_hm_set gamestart");
  EXPECT_FALSE(CCUserDefault::sharedUserDefault()->getBoolForKey(LoadingScene::kFirstLaunchKey, true))
      << "cleared before the game start is sent";
  EXPECT_EQ(CCDirector::sharedDirector()->getNextScene(), nullptr) << "no home scene first";
  // The gameid in the game-start reply is carried into the guide and later into the game.
  ASSERT_TRUE(cgi.succeed(R"({"gameid":"g-first","power":4})"));
  pass(0);
  auto* guide = layer<UserGuideScene>(UserGuideScene::kLayerTag);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->gameId(), "g-first");

  auto* box = dynamic_cast<HoleBox*>(guide->getChildByTag(UserGuideScene::kHoleBoxTag));
  ASSERT_NE(box, nullptr);
  // The guide's box has two holes.
  EXPECT_EQ(box->holeCount(), 2u);
  EXPECT_TRUE(box->isRunning());
  // With levelTime INT_MAX and loverProbability 1, the demonstration never runs out of time and
  // every mole shown brings its lover.
  EXPECT_EQ(guide->levelConfig().levelTime, INT_MAX);
  EXPECT_FLOAT_EQ(guide->levelConfig().loverProbability, 1.0f);
  // run(0.5) advances half a second of scheduled updates, enough for the first mole to come out.
  run(0.5);
  ASSERT_FALSE(box->shownEnemies().empty()) << "the demonstration brings a mole out, and its lover";
  // Demonstration moles take no touches.
  for (Enemy* e : box->shownEnemies()) EXPECT_FALSE(e->touchEnabled);

  // Start in the guide opens the game scene with the same game id.
  tap(middleOf(guide->startItem()));
  pass(0);
  auto* game = layer<GameScene>(GameScene::kLayerTag);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameId(), "g-first");
}

// Leaving frees the enemy kinds at once, while the director lets the guide go only at its next
// pass: the guide's moles, still out, hide then and must find their kinds alive.
TEST_F(LoadingSceneTest, TheBackKeyLeavesTheGuideWhileItsMolesAreOut) {
  open(true);
  // On a first launch loadAll leaves the game start pending, and the next reply answers it.
  loadAll();
  ASSERT_TRUE(cgi.succeed(R"({"gameid":"g-first"})"));
  pass(0);
  auto* guide = layer<UserGuideScene>(UserGuideScene::kLayerTag);
  ASSERT_NE(guide, nullptr);
  auto* box = dynamic_cast<HoleBox*>(guide->getChildByTag(UserGuideScene::kHoleBoxTag));
  ASSERT_NE(box, nullptr);
  run(0.5);
  ASSERT_FALSE(box->shownEnemies().empty());

  CCEGLView::sharedOpenGLView()->handleBackKey();
  // The back key pops once, at once; the scene itself goes only at the next pass.
  EXPECT_EQ(screen->pops, 1);
  pass(0);
  EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), nullptr) << "the director ended";
  // The next game reads the kinds afresh.
  ASSERT_NE(findEnemyConfig(1), nullptr);
}

TEST_F(LoadingSceneTest, ALaterLaunchGoesStraightToHomeWithWhatItLoaded) {
  open(false);
  loadAll();
  // A later launch sends no game start, only these three calls.
  EXPECT_EQ(ops(), (std::vector<std::string>{"twyn_hm_get getinfo", "twyn_hm_get frdrank", "twyn_hm_get toprank"}));
  pass(0);
  auto* home = layer<HomeScene>(HomeScene::kLayerTag);
  ASSERT_NE(home, nullptr);
  // power 4 in the reply fills four of the power board's lives, and myweekscore 10 becomes the own
  // week text.
  EXPECT_EQ(home->powerBoard()->lifeNum(), 4);
  EXPECT_EQ(textOf(home->coupleContainer()->getChildByTag(HomeScene::kOwnWeekTag)), "10");
}

struct LoadingErrorCase {
  int step;  // 0 basic information, 1 friend ranks, 2 global ranks, 3 game start
  // The code and message handed to cgi.fail at that step.
  int code;
  const char* message;
  int dialog;            // 0: none (a call the app withdrew)
  const char* textKey;  // the text's resource key; null: the server's message
};

class LoadingErrorTest : public LoadingSceneTest, public ::testing::WithParamInterface<LoadingErrorCase> {};

TEST_P(LoadingErrorTest, ErrorsShowTheirDialogsAndStopTheStar) {
  const LoadingErrorCase& c = GetParam();
  // Only a first launch reaches the game start, so step 3 needs one; earlier steps run on a later
  // launch.
  open(c.step == 3);
  const char* answers[] = {kLoadingTestInfo, kLoadingTestRanks, kLoadingTestRanks};
  // Each step before the failing one is answered, in the scene's call order.
  for (int i = 0; i < c.step; ++i) ASSERT_TRUE(cgi.succeed(answers[i]));
  ASSERT_TRUE(cgi.fail(c.code, c.message));
  if (c.dialog == 0) {
    EXPECT_FALSE(shown(LoadingScene::kRetryDialogTag));
    EXPECT_FALSE(shown(LoadingScene::kAlertDialogTag));
    return;
  }
  ASSERT_TRUE(shown(c.dialog)) << c.code;
  // A null textKey means the dialog repeats the failure message as given, even an empty one, as
  // for -61033.
  EXPECT_EQ(textOf(dialog(c.dialog)->getContent()), c.textKey ? StringUtils::getResString(c.textKey) : c.message);
  EXPECT_EQ(loading->star()->numberOfRunningActions(), 0u) << "the star stops while a dialog shows";
}

// 519 gives the alert with the network text; -61033 and -61300 give the alert with the server's
// message; -82001 and 1004 give the retry dialog with the server-error text; a cancelled call
// shows neither dialog.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoadingErrorTest,
    ::testing::Values(LoadingErrorCase{1, 519, "offline", LoadingScene::kAlertDialogTag, "network_error"},
                      LoadingErrorCase{0, -61033, "", LoadingScene::kAlertDialogTag, nullptr},
                      LoadingErrorCase{2, -61300, "维护中", LoadingScene::kAlertDialogTag, nullptr},
                      // The loading scene treats -82001 as a server error.
                      LoadingErrorCase{0, -82001, "no", LoadingScene::kRetryDialogTag, "server_error"},
                      LoadingErrorCase{3, 1004, "x", LoadingScene::kRetryDialogTag, "server_error"},
                      LoadingErrorCase{0, CgiTaskNativeProxy::kCancelledCode, "", 0, nullptr},
                      LoadingErrorCase{3, CgiTaskNativeProxy::kCancelledCode, "", 0, nullptr}));

TEST_F(LoadingSceneTest, OkOfTheAlertLeavesTheGame) {
  open(false);
  ASSERT_TRUE(cgi.succeed(kLoadingTestInfo));
  ASSERT_TRUE(cgi.fail(519, ""));
  ASSERT_TRUE(shown(LoadingScene::kAlertDialogTag));
  // Button 1 of the alert is its ok, which leaves through popGameView.
  tap(middleOf(dialog(LoadingScene::kAlertDialogTag)->getButton(1)));
  EXPECT_EQ(screen->pops, 1);
}

TEST_F(LoadingSceneTest, RetryAfterAFailedGlobalListStartsAgainFromTheBasicInformation) {
  open(false);
  ASSERT_TRUE(cgi.succeed(kLoadingTestInfo));
  ASSERT_TRUE(cgi.succeed(kLoadingTestRanks));
  ASSERT_TRUE(cgi.fail(-1, "busy"));
  ASSERT_TRUE(shown(LoadingScene::kRetryDialogTag));
  // Button 0 of the retry dialog restarts the whole sequence, not just the failed step.
  tap(middleOf(dialog(LoadingScene::kRetryDialogTag)->getButton(0)));
  EXPECT_FALSE(shown(LoadingScene::kRetryDialogTag));
  EXPECT_GT(loading->star()->numberOfRunningActions(), 0u) << "the star turns again";
  EXPECT_EQ(ops().back(), "twyn_hm_get getinfo");
  loadAll();
  // Three calls before the retry (getinfo, frdrank and the failed toprank) plus three after it
  // make six.
  EXPECT_EQ(ops().size(), 6u);
  pass(0);
  EXPECT_NE(layer<HomeScene>(HomeScene::kLayerTag), nullptr);
  EXPECT_EQ(screen->pops, 0);
}

TEST_F(LoadingSceneTest, AGameStartAnsweredWithoutItsGameOffersARetry) {
  open(true);
  loadAll();
  ASSERT_EQ(ops().back(), "twyn_hm_set gamestart");
  // onResponseFinished with null data is treated like a failed game start.
  loading->onResponseFinished("gamestart", nullptr);
  ASSERT_TRUE(shown(LoadingScene::kRetryDialogTag));
  EXPECT_EQ(textOf(dialog(LoadingScene::kRetryDialogTag)->getContent()), StringUtils::getResString("server_error"));
  EXPECT_EQ(loading->star()->numberOfRunningActions(), 0u);
  tap(middleOf(dialog(LoadingScene::kRetryDialogTag)->getButton(0)));
  EXPECT_EQ(ops().back(), "twyn_hm_get getinfo");
  loadAll();
  pass(0);
  EXPECT_NE(layer<HomeScene>(HomeScene::kLayerTag), nullptr) << "the first launch was spent: home";
}

TEST_F(LoadingSceneTest, CancelOfTheRetryDialogAndTheGuidesBackKeyLeave) {
  open(false);
  ASSERT_TRUE(cgi.fail(-1, "busy"));
  // Button 1 of the retry dialog cancels and leaves the game.
  tap(middleOf(dialog(LoadingScene::kRetryDialogTag)->getButton(1)));
  EXPECT_EQ(screen->pops, 1);

  // A guide created on its own, outside the loading sequence, also leaves on the back key.
  auto* guide = UserGuideScene::create("g");
  ASSERT_NE(guide, nullptr);
  guide->keyBackClicked();
  EXPECT_EQ(screen->pops, 2);
}

}  // namespace
