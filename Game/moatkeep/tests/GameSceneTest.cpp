// The play scene: levels played to their end on the manual clock with injected touches, scoring,
// lives, pausing, submission with its local check, the error dialogs and sharing.

#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

using namespace cocos2d;

class GameSceneTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    useTestData("LevelConfig.plist", "play_levels.plist");
    GameHostBridge::setScreenOpener(
        [this](const std::string& id, const platform::Value& object) { opened.emplace_back(id, object); });
    CCDirector::sharedDirector()->runWithScene(GameScene::scene("game-7"));
    pass(0);
    game =
        dynamic_cast<GameScene*>(CCDirector::sharedDirector()->getRunningScene()->getChildByTag(GameScene::kLayerTag));
    ASSERT_NE(game, nullptr);
  }

  Dialog* dialog(int tag) const { return dynamic_cast<Dialog*>(game->getChildByTag(tag)); }
  bool shown(int tag) const { return dialog(tag) && dialog(tag)->isVisible(); }
  void press(int tag, int slot) {
    Dialog* d = dialog(tag);
    ASSERT_NE(d, nullptr) << tag;
    ASSERT_NE(d->getButton(slot), nullptr) << tag << " " << slot;
    tap(middleOf(d->getButton(slot)));
  }
  // Past the level card and the ready-go.
  void startLevel() {
    for (int i = 0; i < 60 * 4 && dialog(GameScene::kLevelUpDialogTag); ++i) pass(1.0 / 60);
    ASSERT_EQ(dialog(GameScene::kLevelUpDialogTag), nullptr);
  }
  // Hits up to n ordinary enemies as they come out; answers how many were hit.
  int hit(int n, double limit = 29) {
    int done = 0;
    for (double t = 0; t < limit && done < n; t += 1.0 / 60) {
      for (Enemy* e : std::set<Enemy*>(game->holeBox()->shownEnemies())) {
        if (done < n && e->kind() == 1 && e->isVisible() && !e->isHit()) {
          tap(middleOf(e));
          ++done;
        }
      }
      pass(1.0 / 60);
    }
    return done;
  }
  // Until the level is over (a dialog of the end shows).
  void finish() {
    for (int i = 0; i < 60 * 40 && !shown(GameScene::kWinDialogTag) && !shown(GameScene::kFailedDialogTag); ++i) {
      pass(1.0 / 60);
    }
  }
  std::string labelText(int tag) const { return dynamic_cast<CCLabelProtocol*>(game->getChildByTag(tag))->getString(); }
  std::string message(int tag) const { return dynamic_cast<CCLabelProtocol*>(dialog(tag)->getContent())->getString(); }
  bool wentHome() const {
    CCScene* next = CCDirector::sharedDirector()->getNextScene();
    return next && dynamic_cast<LoadingScene*>(next->getChildByTag(LoadingScene::kLayerTag));
  }

  GameScene* game = nullptr;
  std::vector<std::pair<std::string, platform::Value>> opened;
};

TEST_F(GameSceneTest, TheClockRunsDownAndTheLevelEndsWhenTheLastEnemyHasHidden) {
  EXPECT_TRUE(shown(GameScene::kLevelUpDialogTag)) << "the level card comes first";
  EXPECT_EQ(game->openDialogs(), 1);
  EXPECT_EQ(labelText(GameScene::kPassMarkLabelTag), "3");
  EXPECT_EQ(labelText(GameScene::kHitsLabelTag), "  0/");
  startLevel();
  const auto log = audioLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "playEffect sound/ready_go.wav loop=0"), log.end());
  EXPECT_EQ(log.back(), "resumeBackgroundMusic") << "the card's dismissal resumes the game music";
  // Half a second into the level (the first frame of play already counted).
  pass(game->timeLeft() - 29.504);
  EXPECT_STREQ(game->timeBoard()->getString(), "29:50");
  while (game->timeLeft() > 1) pass(0.1);
  // One enemy that would stay well past the end.
  ASSERT_TRUE(game->holeBox()->showEnemy(1, 10, 0));
  while (game->timeLeft() > 0) pass(0.1);
  EXPECT_STREQ(game->timeBoard()->getString(), "00:00");
  EXPECT_FALSE(game->holeBox()->shownEnemies().empty()) << "still hiding";
  pass(0.1);
  EXPECT_FALSE(shown(GameScene::kFailedDialogTag));
  run(0.5);
  EXPECT_TRUE(game->holeBox()->shownEnemies().empty());
  EXPECT_TRUE(shown(GameScene::kFailedDialogTag)) << "no hits: failed";
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.OverByTime level=1");
}

TEST_F(GameSceneTest, BothPassConditionsAtTheirMarks) {
  // Level 1 counts hits (3 to pass); level 2 counts points (30 at 10 a hit).
  startLevel();
  ASSERT_EQ(hit(3), 3);
  finish();
  ASSERT_TRUE(shown(GameScene::kWinDialogTag));
  EXPECT_EQ(game->totalScore(), 30);
  EXPECT_EQ(labelText(GameScene::kScoreLabelTag), "30");
  press(GameScene::kWinDialogTag, 1);
  EXPECT_EQ(GameConfig::getInstance()->currentLevel, 1);
  EXPECT_EQ(game->levelScore(), 0);
  startLevel();
  ASSERT_EQ(hit(2), 2);
  finish();
  EXPECT_TRUE(shown(GameScene::kFailedDialogTag)) << "20 points of 30";
  EXPECT_EQ(game->totalScore(), 50);

  // Restart: one life and the level's points go; the same level comes again.
  press(GameScene::kFailedDialogTag, 0);
  EXPECT_EQ(game->lifeBoard()->lifeNum(), 2);
  EXPECT_EQ(game->totalScore(), 30);
  EXPECT_EQ(labelText(GameScene::kScoreLabelTag), "30");
  EXPECT_TRUE(shown(GameScene::kLevelUpDialogTag));
  startLevel();
  ASSERT_EQ(hit(3), 3);
  finish();
  EXPECT_TRUE(shown(GameScene::kWinDialogTag)) << "30 points pass";
}

TEST_F(GameSceneTest, ALoverOnTheLastLifeEndsTheGameAndItsStopSubmits) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  game->lifeBoard()->setLifeNum(1);
  ASSERT_TRUE(game->holeBox()->showEnemy(2, 5, 0));
  Enemy* lover = nullptr;
  for (Enemy* e : game->holeBox()->shownEnemies()) {
    if (e->kind() == 2) lover = e;
  }
  ASSERT_NE(lover, nullptr);
  pass(0.3);
  tap(middleOf(lover));
  EXPECT_EQ(game->lifeBoard()->lifeNum(), 0);
  EXPECT_GE(platform::AudioServices::vibrationCount(), 1);
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.OverByLover level=1");
  pass(0.45);
  EXPECT_FALSE(shown(GameScene::kLoseDialogTag));
  pass(0.1);
  ASSERT_TRUE(shown(GameScene::kLoseDialogTag));
  EXPECT_EQ(dialog(GameScene::kLoseDialogTag)->getButton(0), nullptr);

  press(GameScene::kLoseDialogTag, 1);
  ASSERT_EQ(cgi.calls.size(), 1u);
  EXPECT_EQ(cgi.at(0).cgi, "twyn_hm_set");
  EXPECT_EQ(cgi.at(0).command, "twyn.cgireq.gamehm");
  EXPECT_EQ(cgi.at(0).params,
            (std::map<std::string, std::string>{{"op", "gameover"}, {"gameid", "game-7"}, {"score", "10"}}));
  EXPECT_TRUE(game->getChildByTag(CustomDialogFactory::kWaitingDialogTag)->isVisible());

  ASSERT_TRUE(cgi.succeed(R"({"curscore":10,"weekmaxscore":40,"historymaxscore":90,"frdrankno":3,"newrecord":1})"));
  EXPECT_FALSE(game->getChildByTag(CustomDialogFactory::kWaitingDialogTag)->isVisible());
  ASSERT_TRUE(shown(GameScene::kGameOverDialogTag));
  EXPECT_EQ(game->friendRank(), 3);
  // Showing off stays on the summary and shares the hits with the rank.
  press(GameScene::kGameOverDialogTag, 1);
  EXPECT_TRUE(shown(GameScene::kGameOverDialogTag));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "anniversaryShared");
  EXPECT_EQ(opened[0].second["score"].intValue(), 1);
  EXPECT_EQ(opened[0].second["rank"].intValue(), 3);
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat");
  press(GameScene::kGameOverDialogTag, 0);
  EXPECT_TRUE(wentHome());
}

TEST_F(GameSceneTest, PausingShowsItsDialogOnlyWhenNoneIsOpen) {
  // The level card is open: the director and music pause, no pause dialog.
  EXPECT_FALSE(game->pauseGame());
  EXPECT_FALSE(shown(GameScene::kPauseDialogTag));
  EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
  EXPECT_TRUE(GameSound::isMusicPaused());
  game->resumeGame();
  startLevel();

  EXPECT_TRUE(game->pauseGame());
  EXPECT_TRUE(shown(GameScene::kPauseDialogTag));
  EXPECT_TRUE(game->isPaused());
  EXPECT_TRUE(game->pauseGame()) << "already paused";
  const float left = game->timeLeft();
  run(2);
  EXPECT_FLOAT_EQ(game->timeLeft(), left) << "nothing moves while paused";

  // Stop, then cancel: back to the pause dialog; continue resumes.
  press(GameScene::kPauseDialogTag, 1);
  EXPECT_TRUE(shown(GameScene::kConfirmDialogTag));
  EXPECT_STREQ(message(GameScene::kConfirmDialogTag).c_str(), StringUtils::getResString("quit_confirm").c_str());
  press(GameScene::kConfirmDialogTag, 1);
  EXPECT_TRUE(shown(GameScene::kPauseDialogTag));
  press(GameScene::kPauseDialogTag, 0);
  EXPECT_FALSE(game->isPaused());
  EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
  EXPECT_EQ(game->openDialogs(), 0);
  run(0.5);
  EXPECT_LT(game->timeLeft(), left);

  // Stop and confirm with no score: straight home, nothing sent.
  game->pauseGame();
  press(GameScene::kPauseDialogTag, 1);
  press(GameScene::kConfirmDialogTag, 0);
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.OverByPlayer level=1");
  // Only the fresh loading scene's first call: no score was sent.
  ASSERT_EQ(cgi.calls.size(), 1u);
  EXPECT_EQ(cgi.calls[0]->params.at("op"), "getinfo");
  EXPECT_TRUE(wentHome());
}

TEST_F(GameSceneTest, ABackgroundedGameStaysPausedBehindItsDialog) {
  startLevel();
  app_.applicationDidEnterBackground();
  EXPECT_TRUE(shown(GameScene::kPauseDialogTag));
  EXPECT_FALSE(CCDirector::sharedDirector()->isAnimating());
  app_.applicationWillEnterForeground();
  EXPECT_TRUE(CCDirector::sharedDirector()->isAnimating());
  EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
  EXPECT_TRUE(game->isPaused());
}

TEST_F(GameSceneTest, MoreScoringHitsThanEnemiesUploadNothing) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  // Hits the board never brought out (as a tampered client would report them).
  Enemy* fake = Enemy::createWithConfig(findEnemyConfig(1));
  for (int i = 0; i < 40; ++i) game->onEnemyHit(fake);
  game->submitScore();
  EXPECT_TRUE(cgi.calls.empty());
  EXPECT_TRUE(shown(GameScene::kGameOverDialogTag));
  ASSERT_TRUE(shown(GameScene::kAlertDialogTag));
  EXPECT_EQ(message(GameScene::kAlertDialogTag), StringUtils::getResString("invalid_score"));
  EXPECT_EQ(GameHostBridge::trackedEvents().back(), "play.beat.InvalidScore score=410");
  press(GameScene::kAlertDialogTag, 1);
  EXPECT_TRUE(wentHome());
}

TEST_F(GameSceneTest, EachFailureLeadsToItsDialog) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  struct Case {
    int code;
    const char* message;
    int dialog;
    std::string text;
  };
  const Case cases[] = {
      {-61011, "本周次数已用完", GameScene::kAlertDialogTag, "本周次数已用完"},
      {-82002, "", GameScene::kAlertDialogTag, StringUtils::getResString("unknown_error")},
      {519, "timeout", GameScene::kAlertDialogTag, StringUtils::getResString("network_error")},
      {-500, "busy", GameScene::kRetryDialogTag, StringUtils::getResString("server_error")},
      {0, "Data Decode Failed.", GameScene::kRetryDialogTag, StringUtils::getResString("server_error")},
  };
  for (const Case& c : cases) {
    game->submitScore();
    ASSERT_TRUE(cgi.fail(c.code, c.message)) << c.code;
    EXPECT_TRUE(shown(c.dialog)) << c.code;
    EXPECT_EQ(message(c.dialog), c.text) << c.code;
    dialog(c.dialog)->dismiss();
  }
  // Retry sends again; cancel shows the summary with zeros.
  game->submitScore();
  cgi.fail(-500, "");
  press(GameScene::kRetryDialogTag, 0);
  EXPECT_EQ(cgi.calls.size(), std::size(cases) + 2);
  cgi.fail(-500, "");
  press(GameScene::kRetryDialogTag, 1);
  EXPECT_TRUE(shown(GameScene::kGameOverDialogTag));
}

// A score upload the app withdrew (a relogin) is no failure: its waiting dialog goes, no other shows.
TEST_F(GameSceneTest, AWithdrawnScoreUploadShowsNoDialog) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  game->submitScore();
  ASSERT_TRUE(cgi.fail(CgiTaskNativeProxy::kCancelledCode, ""));
  EXPECT_FALSE(shown(GameScene::kRetryDialogTag));
  EXPECT_FALSE(shown(GameScene::kAlertDialogTag));
  EXPECT_FALSE(game->getChildByTag(CustomDialogFactory::kWaitingDialogTag)->isVisible());
}

// A retry whose upload fails at once shows the retry dialog again while it is still up: it stays
// up, counted once, and the game's controls stay locked behind it.
TEST_F(GameSceneTest, ARetryThatFailsAtOnceKeepsItsDialogUp) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  game->submitScore();
  ASSERT_TRUE(cgi.fail(-500, ""));
  ASSERT_TRUE(shown(GameScene::kRetryDialogTag));
  const int open = game->openDialogs();
  cgi.failAtOnce = -500;
  press(GameScene::kRetryDialogTag, 0);
  EXPECT_EQ(cgi.calls.size(), 2u) << "sent again";
  EXPECT_TRUE(shown(GameScene::kRetryDialogTag));
  EXPECT_EQ(game->openDialogs(), open);
  EXPECT_EQ(game->getChildByTag(CustomDialogFactory::kWaitingDialogTag)->isVisible(), false);
  cgi.failAtOnce.reset();
  press(GameScene::kRetryDialogTag, 1);
  EXPECT_FALSE(shown(GameScene::kRetryDialogTag));
  EXPECT_TRUE(shown(GameScene::kGameOverDialogTag));
  EXPECT_EQ(game->openDialogs(), open) << "the summary in its place";
}

TEST_F(GameSceneTest, ACallInFlightWhenTheSceneGoesIsDetached) {
  startLevel();
  ASSERT_EQ(hit(1), 1);
  game->submitScore();
  ASSERT_EQ(cgi.calls.size(), 1u);
  ASSERT_NE(cgi.at(0).proxy, nullptr);
  CCDirector::sharedDirector()->replaceScene(CCScene::create());
  game = nullptr;
  pass(0);
  EXPECT_EQ(cgi.at(0).proxy, nullptr) << "the reply reaches nobody";
  EXPECT_FALSE(cgi.succeed("{}"));
}

}  // namespace
