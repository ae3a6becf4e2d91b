// The mini game against the devserver's game CGIs on loopback, through the app's request
// framework: a scripted two-level game to its submitted score, the refusal of a game id used
// twice, the error dialogs and sharing; and the host screen with the app's life cycle.

#include <filesystem>
#include <optional>

#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HoleBox.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/together/THMoatkeepViewController.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiGame.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using namespace cocos2d;

// Stands in for the anniversary share screen: keeps what it was opened with.
class MoatkeepShareStub : public platform::ViewController {
 public:
  void launchWithObject(const platform::Value& object) override { received() = object; }
  static platform::Value& received() {
    static platform::Value value;
    return value;
  }
};

class MoatkeepLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THTogetherModule::install();
    games = CgiGameServer::install(*backend);
    const auto root = platform::testing::sourceDir() / "Game/moatkeep";
    // The shipped resources, with two short levels (hits, then points) searched first.
    const auto levels = platform::testing::tempDir() / "levels";
    std::filesystem::create_directories(levels);
    std::filesystem::copy_file(root / "tests/data/play_levels.plist", levels / "LevelConfig.plist");
    AppDelegate::setResourceRoot((root / "Resources").string());
    auto paths = AppDelegate::searchPaths();
    paths.insert(paths.begin(), levels.string());
    CCFileUtils::sharedFileUtils()->setSearchPaths(paths);
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(640, 960, kResolutionNoBorder);
    // Frames only when the test passes them.
    CCDirector::sharedDirector()->setAnimationInterval(1e6);
    clock.emplace();
  }
  void TearDown() override {
    clock.reset();
    CgiLoopbackTest::TearDown();
  }

  void pass(double dt) {
    (*clock)->advanceSeconds(dt);
    CCDirector::sharedDirector()->mainLoop();
  }
  void run(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += 1.0 / 60) pass(1.0 / 60);
  }
  // Until the server's answer has come and been shown.
  bool await(const std::function<bool()>& done) {
    return pump([&] {
      CCDirector::sharedDirector()->mainLoop();
      return done();
    });
  }
  GameScene* game() const {
    CCScene* scene = CCDirector::sharedDirector()->getRunningScene();
    return scene ? dynamic_cast<GameScene*>(scene->getChildByTag(GameScene::kLayerTag)) : nullptr;
  }
  Dialog* dialog(int tag) const { return game() ? dynamic_cast<Dialog*>(game()->getChildByTag(tag)) : nullptr; }
  bool shown(int tag) const { return dialog(tag) && dialog(tag)->isVisible(); }
  std::string message(int tag) const { return dynamic_cast<CCLabelProtocol*>(dialog(tag)->getContent())->getString(); }
  static void tap(const CCNode* node) {
    const CCPoint p =
        node->convertToWorldSpace(CCPoint(node->getContentSize().width / 2, node->getContentSize().height / 2));
    auto* touches = CCDirector::sharedDirector()->getTouchDispatcher();
    touches->dispatch(CCTouchDispatcher::kBegan, 1, p);
    touches->dispatch(CCTouchDispatcher::kEnded, 1, p);
  }
  void press(int tag, int slot) {
    ASSERT_TRUE(dialog(tag)) << tag;
    tap(dialog(tag)->getButton(slot));
  }
  void startLevel() {
    for (int i = 0; i < 240 && dialog(GameScene::kLevelUpDialogTag); ++i) pass(1.0 / 60);
  }
  int hit(int n) {
    int done = 0;
    for (int f = 0; f < 60 * 29 && done < n; ++f) {
      for (Enemy* e : std::set<Enemy*>(game()->holeBox()->shownEnemies())) {
        if (done < n && e->kind() == 1 && e->isVisible() && !e->isHit()) {
          tap(e);
          ++done;
        }
      }
      pass(1.0 / 60);
    }
    return done;
  }
  template <typename T>
  static T* running(int tag) {
    CCScene* scene = CCDirector::sharedDirector()->getRunningScene();
    return scene ? dynamic_cast<T*>(scene->getChildByTag(tag)) : nullptr;
  }
  // A later launch: the loading scene loads into home, whose start opens the play scene.
  void startGame() {
    CCUserDefault::sharedUserDefault()->setBoolForKey(LoadingScene::kFirstLaunchKey, false);
    CCDirector::sharedDirector()->runWithScene(AppDelegate::homeScene());
    ASSERT_TRUE(await([&] { return running<HomeScene>(HomeScene::kLayerTag) != nullptr; }));
    HomeScene* home = running<HomeScene>(HomeScene::kLayerTag);
    home->tapStart();
    ASSERT_TRUE(await([&] { return !home->isStarting(); }));
    ASSERT_FALSE(home->gameId().empty());
    // The unit's flight, then the play scene.
    run(0.8);
    ASSERT_NE(game(), nullptr);
  }

  std::shared_ptr<CgiGameServer> games;
  std::optional<platform::ManualClockScope> clock;
};

TEST_F(MoatkeepLoopbackTest, AScriptedTwoLevelGameEndsInItsSubmittedScore) {
  startGame();
  ASSERT_NE(game(), nullptr);
  const std::string gameId = game()->gameId();
  EXPECT_EQ(gameId.rfind("10001-", 0), 0u) << gameId;
  EXPECT_EQ(games->player(cgitest::kUin).power, CgiGameServer::kMaxPower - 1);

  // Level 1: won by hits.
  startLevel();
  ASSERT_EQ(hit(3), 3);
  for (int i = 0; i < 60 * 40 && !shown(GameScene::kWinDialogTag); ++i) pass(1.0 / 60);
  ASSERT_TRUE(shown(GameScene::kWinDialogTag));
  press(GameScene::kWinDialogTag, 1);

  // Level 2: one hit, then lost to the lover on every life.
  startLevel();
  ASSERT_EQ(hit(1), 1);
  for (int life = 0; life < GameScene::kMaxLives; ++life) {
    ASSERT_TRUE(game()->holeBox()->showEnemy(2, 5, 0));
    Enemy* lover = nullptr;
    for (Enemy* e : game()->holeBox()->shownEnemies()) {
      if (e->kind() == 2 && !e->isHit()) lover = e;
    }
    run(0.3);
    tap(lover);
  }
  EXPECT_EQ(game()->lifeBoard()->lifeNum(), 0);
  run(0.6);
  ASSERT_TRUE(shown(GameScene::kLoseDialogTag));
  press(GameScene::kLoseDialogTag, 1);
  ASSERT_TRUE(await([&] { return shown(GameScene::kGameOverDialogTag); }));
  EXPECT_EQ(game()->totalScore(), 40);
  const CgiGameServer::Player me = games->player(cgitest::kUin);
  EXPECT_EQ(me.weekBest, 40);
  EXPECT_EQ(me.historyBest, 40);
  EXPECT_EQ(game()->friendRank(), 1);
  // The summary shows the devserver's bests and rank, with the stamp of a new record.
  CCNode* summary = dialog(GameScene::kGameOverDialogTag)->getContent();
  std::vector<std::string> numbers;
  for (CCNode* child : summary->getChildren()) {
    if (auto* label = dynamic_cast<CCLabelAtlas*>(child)) numbers.push_back(label->getString());
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"40", "40", "40", "1"}));
  EXPECT_EQ(summary->getChildrenCount(), 9u) << "the new-record stamp";

  // The same game id again is refused, with the server's message in the alert.
  game()->submitScore();
  ASSERT_TRUE(await([&] { return shown(GameScene::kAlertDialogTag); }));
  EXPECT_EQ(message(GameScene::kAlertDialogTag), "本局成绩已提交或已过期");
  EXPECT_EQ(games->player(cgitest::kUin).historyBest, 40);

  // Sharing opens the anniversary share screen with the hits and the rank.
  platform::ClassRegistry::shared().registerType<platform::ViewController, MoatkeepShareStub>(
      "THAnniversaryShareViewController");
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  THViewControllerNavigator::initWithNavigationViewController(nav);
  MoatkeepShareStub::received() = platform::Value();
  dialog(GameScene::kAlertDialogTag)->dismiss();
  press(GameScene::kGameOverDialogTag, 1);
  // The new screen takes its object a moment after it shows.
  ASSERT_TRUE(pump([&] {
    (*clock)->advanceSeconds(0.01);
    return !MoatkeepShareStub::received().isNull();
  }));
  EXPECT_EQ(MoatkeepShareStub::received()["score"].intValue(), 4);
  EXPECT_EQ(MoatkeepShareStub::received()["rank"].intValue(), 1);
}

TEST_F(MoatkeepLoopbackTest, EachServerFailureLeadsToItsDialog) {
  startGame();
  startLevel();
  ASSERT_EQ(hit(1), 1);
  struct Case {
    int32_t code;
    const char* message;
    int dialog;
    std::string text;
  };
  const Case cases[] = {
      {-61011, "本周次数已用完", GameScene::kAlertDialogTag, "本周次数已用完"},
      {-61300, "", GameScene::kAlertDialogTag, StringUtils::getResString("unknown_error")},
      {519, "", GameScene::kAlertDialogTag, StringUtils::getResString("network_error")},
      {1004, "unknown cgi", GameScene::kRetryDialogTag, StringUtils::getResString("server_error")},
  };
  for (const Case& c : cases) {
    games->scriptError("gameover", c.code, c.message);
    game()->submitScore();
    ASSERT_TRUE(await([&] { return shown(c.dialog); })) << c.code;
    EXPECT_EQ(message(c.dialog), c.text) << c.code;
    dialog(c.dialog)->dismiss();
  }
  // Silence: the next call of the op gets no answer at all.
  CgiRequest request;
  request.command = CgiGameServer::kCommand;
  request.cgi = "twyn_hm_set";
  request.uin = cgitest::kUin;
  request.params = {{"op", "gamestart"}};
  games->scriptSilence("gamestart");
  EXPECT_TRUE(backend->act(request).silent);
  EXPECT_FALSE(backend->act(request).silent);
}

TEST_F(MoatkeepLoopbackTest, PowerComesBackEverySixHundredSeconds) {
  CgiRequest request;
  request.command = CgiGameServer::kCommand;
  request.cgi = "twyn_hm_set";
  request.uin = cgitest::kUin;
  request.params = {{"op", "gamestart"}};
  for (int i = 0; i < CgiGameServer::kMaxPower; ++i) {
    EXPECT_EQ(backend->act(request).json["code"].intValue(), 0) << i;
  }
  EXPECT_EQ(backend->act(request).json["code"].intValue(), CgiGameServer::kCodeNoPower);
  (*clock)->advanceSeconds(599);
  EXPECT_EQ(backend->act(request).json["code"].intValue(), CgiGameServer::kCodeNoPower);
  (*clock)->advanceSeconds(1);
  const CgiReply reply = backend->act(request);
  EXPECT_EQ(reply.json["code"].intValue(), 0);
  EXPECT_EQ(reply.json["data"]["power"].intValue(), 0);
  EXPECT_EQ(reply.json["data"]["recovertime"].intValue(), 600);
  request.cgi = "twyn_hm_get";
  request.params = {{"op", "getinfo"}};
  const CgiReply info = backend->act(request);
  EXPECT_EQ(info.json["data"]["mynick"].string(), "阿远");
  EXPECT_EQ(info.json["data"]["uingender"].intValue(), 1);
  EXPECT_EQ(info.json["data"]["myhead"].string(), "http://127.0.0.1/head/10001.png");
  request.params = {{"op", "gameover"}, {"gameid", "10001-999"}, {"score", "10"}};
  request.cgi = "twyn_hm_set";
  EXPECT_EQ(backend->act(request).json["code"].intValue(), CgiGameServer::kCodeGameUnknown);
}

}  // namespace

namespace {

// The host screen opened by the navigator, the app's life cycle around a game in play, and a
// second visit starting a new run.
TEST_F(MoatkeepLoopbackTest, TheHostScreenRunsTheGameThroughTheAppsLifeCycle) {
  auto app = platform::Application::sharedApplication();
  auto delegate = std::make_shared<THAppDelegate>();
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  auto window = std::make_shared<platform::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  EXPECT_FALSE(THAppDelegate::needResumeCocosGame());

  for (int visit = 1; visit <= 2; ++visit) {
    navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
    if (visit == 1) {
      // The first launch starts a game at once and shows the guide, whose start plays it.
      ASSERT_TRUE(await([&] { return running<UserGuideScene>(UserGuideScene::kLayerTag) != nullptr; }));
      running<UserGuideScene>(UserGuideScene::kLayerTag)->tapStart();
    } else {
      // Later: home, and its start button.
      ASSERT_TRUE(await([&] { return running<HomeScene>(HomeScene::kLayerTag) != nullptr; }));
      HomeScene* home = running<HomeScene>(HomeScene::kLayerTag);
      home->tapStart();
      ASSERT_TRUE(await([&] { return !home->isStarting(); }));
      run(0.8);
    }
    ASSERT_TRUE(await([&] { return game() != nullptr; })) << visit;
    auto host = std::dynamic_pointer_cast<THMoatkeepViewController>(nav->topViewController());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->gameRunning());
    EXPECT_TRUE(host->wantsFullScreenLayout());
    EXPECT_TRUE(app->isStatusBarHidden());
    EXPECT_TRUE(THAppDelegate::needResumeCocosGame());
    EXPECT_EQ(games->gamesStarted(), static_cast<size_t>(visit)) << "each visit is a new run";
    EXPECT_EQ(navigator->currentViewControllerIdentifier(), std::optional<std::string>("moatkeep"));
    // A second game screen made and dropped without showing (as the host's open command looks one
    // up) leaves the running game and its screen alone.
    navigator->controllerWithIdentifier("moatkeep").reset();
    pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_NE(game(), nullptr);
    EXPECT_EQ(nav->topViewController(), host);
    CCDirector::sharedDirector()->setAnimationInterval(1e6);
    startLevel();

    // Home button during play, then back: paused behind the pause dialog.
    delegate->applicationWillResignActive(*app);
    delegate->applicationDidEnterBackground(*app);
    EXPECT_FALSE(THAppDelegate::needResumeCocosGame());
    delegate->applicationWillEnterForeground(*app);
    delegate->applicationDidBecomeActive(*app);
    EXPECT_TRUE(shown(GameScene::kPauseDialogTag));
    EXPECT_TRUE(game()->isPaused());
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    EXPECT_TRUE(THAppDelegate::needResumeCocosGame());

    // A short interruption while playing pauses and resumes the director only.
    press(GameScene::kPauseDialogTag, 0);
    delegate->applicationWillResignActive(*app);
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    delegate->applicationDidBecomeActive(*app);
    EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());

    // Leaving: the host screen goes and takes the game with it.
    std::weak_ptr<THMoatkeepViewController> gone = host;
    host.reset();
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(pump([&] {
      (*clock)->advanceSeconds(0.1);
      return gone.expired();
    }));
    EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), nullptr);
    EXPECT_FALSE(app->isStatusBarHidden());
    // The bridge no longer reaches the screen.
    THTogetherModule::application().hostBridge->popGameView();
  }
}

// Leaving frees the enemy kinds at once; the guide goes only when the host screen's end carries
// out the director's: its moles, still out, hide then and must find their kinds alive.
TEST_F(MoatkeepLoopbackTest, TheHostScreenGoesWhileTheGuideShows) {
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  auto window = std::make_shared<platform::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
  ASSERT_TRUE(await([&] { return running<UserGuideScene>(UserGuideScene::kLayerTag) != nullptr; }));
  CCDirector::sharedDirector()->setAnimationInterval(1e6);
  auto* box = dynamic_cast<HoleBox*>(
      running<UserGuideScene>(UserGuideScene::kLayerTag)->getChildByTag(UserGuideScene::kHoleBoxTag));
  ASSERT_NE(box, nullptr);
  run(0.5);
  ASSERT_FALSE(box->shownEnemies().empty()) << "the demonstration's moles are out";

  std::weak_ptr<platform::ViewController> gone = nav->topViewController();
  ASSERT_TRUE(std::dynamic_pointer_cast<THMoatkeepViewController>(gone.lock()));
  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(pump([&] {
    (*clock)->advanceSeconds(0.1);
    return gone.expired();
  }));
  EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), nullptr);
}

}  // namespace

namespace {

// The screens against the devserver: the loading sequence in its order into the guide or home,
// home with both lists and the avatars from the resource server, a game from home back to home
// with its score, and the loading errors.
class MoatkeepScreensLoopbackTest : public MoatkeepLoopbackTest {
 protected:
  void SetUp() override {
    MoatkeepLoopbackTest::SetUp();
    // The game's calls in the order the devserver answered them.
    for (const char* cgi : {"twyn_hm_get", "twyn_hm_set"}) {
      backend->setHandler(cgi, [this, name = std::string(cgi)](const CgiRequest& request, CgiCoupleWorld& world) {
        ops.push_back(request.param("op").value_or(""));
        return games->handle(name, request, world);
      });
    }
    ASSERT_TRUE(resources.start());
    const auto head = platform::FileManager::contentsAtPath(
        (platform::testing::sourceDir() / "devserver/fixtures/album/head.png").string());
    ASSERT_TRUE(head);
    for (uint64_t uin : {10001u, 10002u}) {
      const std::string path = "/head/" + std::to_string(uin) + ".png";
      resources.put(path, *head, "image/png");
      backend->withWorld([&](CgiCoupleWorld& w) {
        w.user(uin)->headUrl = resources.urlFor(path);
        return 0;
      });
    }
  }
  void TearDown() override {
    CCDirector::sharedDirector()->end();
    CCDirectorCaller::sharedDirectorCaller()->doCaller(nullptr);
    resources.stop();
    MoatkeepLoopbackTest::TearDown();
  }
  void launch(bool first) {
    CCUserDefault::sharedUserDefault()->setBoolForKey(LoadingScene::kFirstLaunchKey, first);
    CCDirector::sharedDirector()->runWithScene(AppDelegate::homeScene());
  }
  HomeScene* awaitHome() {
    if (!await([&] { return running<HomeScene>(HomeScene::kLayerTag) != nullptr; })) return nullptr;
    return running<HomeScene>(HomeScene::kLayerTag);
  }
  static bool showsFrame(CCNode* node, const char* frame) {
    auto* sprite = dynamic_cast<CCSprite*>(node);
    return sprite && sprite->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame));
  }
  LabelDialog* loadingDialog(int tag) const {
    auto* loading = running<LoadingScene>(LoadingScene::kLayerTag);
    return loading ? dynamic_cast<LabelDialog*>(loading->getChildByTag(tag)) : nullptr;
  }

  HttpResourceServer resources;
  std::vector<std::string> ops;
};

TEST_F(MoatkeepScreensLoopbackTest, AFirstLaunchLoadsInOrderIntoTheGuideWhoseStartPlaysTheServersGame) {
  launch(true);
  ASSERT_TRUE(await([&] { return running<UserGuideScene>(UserGuideScene::kLayerTag) != nullptr; }));
  EXPECT_EQ(ops, (std::vector<std::string>{"getinfo", "frdrank", "toprank", "gamestart"}));
  auto* guide = running<UserGuideScene>(UserGuideScene::kLayerTag);
  EXPECT_EQ(guide->gameId().rfind("10001-", 0), 0u) << guide->gameId();
  EXPECT_EQ(games->player(cgitest::kUin).power, CgiGameServer::kMaxPower - 1);
  guide->tapStart();
  ASSERT_TRUE(await([&] { return game() != nullptr; }));
  EXPECT_EQ(game()->gameId(), games->player(cgitest::kUin).openGames.back());
}

TEST_F(MoatkeepScreensLoopbackTest, ALaterLaunchLandsHomeWithBothListsAndTheirAvatars) {
  games->set(10001, {std::nullopt, 120, std::nullopt});
  games->set(10002, {std::nullopt, 80, std::nullopt});
  launch(false);
  HomeScene* home = awaitHome();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(ops, (std::vector<std::string>{"getinfo", "frdrank", "toprank"}));
  CCLayer* couple = home->coupleContainer();
  EXPECT_STREQ(dynamic_cast<CCLabelAtlas*>(couple->getChildByTag(HomeScene::kOwnWeekTag))->getString(), "120");
  EXPECT_STREQ(dynamic_cast<CCLabelAtlas*>(couple->getChildByTag(HomeScene::kPeerWeekTag))->getString(), "80");
  EXPECT_TRUE(couple->getChildByTag(HomeScene::kGoldTag)->isVisible());
  ASSERT_TRUE(await([&] {
    return !showsFrame(couple->getChildByTag(HomeScene::kOwnAvatarTag), "myAvatar") &&
           !showsFrame(couple->getChildByTag(HomeScene::kPeerAvatarTag), "pairAvatar");
  })) << "both avatars from the resource server";

  for (int tab : {HomeScene::kFriendsTab, HomeScene::kAllTab}) {
    tab == HomeScene::kFriendsTab ? home->showFriendsTab() : home->showAllTab();
    auto* table = tab == HomeScene::kFriendsTab ? home->friendList()->table() : home->globalList()->table();
    ASSERT_EQ(table->getDataSource()->numberOfCellsInTableView(table), 2u) << "the couple and the marker";
    auto* row = dynamic_cast<CustomTableViewCell*>(table->cellAtIndex(0));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(dynamic_cast<CCLabelAtlas*>(row->part(CustomTableViewCell::kScoreTag))->getString(), "200");
    EXPECT_TRUE(row->part(CustomTableViewCell::kDoubleTag)->isVisible()) << "both played";
    EXPECT_TRUE(row->part(CustomTableViewCell::kHighlightTag)->isVisible()) << "the own row";
    ASSERT_TRUE(await([&] {
      return !showsFrame(row->part(CustomTableViewCell::kMyAvatarTag), "myAvatar") &&
             !showsFrame(row->part(CustomTableViewCell::kPeerAvatarTag), "pairAvatar");
    })) << tab;
  }
  EXPECT_FALSE(home->globalList()->header()->isVisible()) << "the couple is listed";
  const auto served = resources.servedPaths();
  EXPECT_NE(std::find(served.begin(), served.end(), "/head/10002.png"), served.end());
}

TEST_F(MoatkeepScreensLoopbackTest, StartSpendsAUnitAndTheGameComesBackHomeWithItsScore) {
  startGame();
  ASSERT_NE(game(), nullptr);
  EXPECT_EQ(games->player(cgitest::kUin).power, CgiGameServer::kMaxPower - 1);
  startLevel();
  ASSERT_EQ(hit(2), 2);
  game()->pauseGame();
  press(GameScene::kPauseDialogTag, 1);
  press(GameScene::kConfirmDialogTag, 0);
  ASSERT_TRUE(await([&] { return shown(GameScene::kGameOverDialogTag); }));
  const int score = game()->totalScore();
  ASSERT_GT(score, 0);
  press(GameScene::kGameOverDialogTag, 0);
  HomeScene* home = awaitHome();
  ASSERT_NE(home, nullptr) << "back through a fresh loading scene";
  EXPECT_STREQ(dynamic_cast<CCLabelAtlas*>(home->coupleContainer()->getChildByTag(HomeScene::kOwnWeekTag))->getString(),
               std::to_string(score).c_str());
  EXPECT_EQ(home->powerBoard()->lifeNum(), CgiGameServer::kMaxPower - 1);
  EXPECT_TRUE(home->countdown()->isVisible());
  const std::vector<std::string> tail(ops.end() - 3, ops.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"getinfo", "frdrank", "toprank"}));
}

TEST_F(MoatkeepScreensLoopbackTest, NoNetworkDuringTheFriendRanksShowsTheAlertWhoseOkLeaves) {
  games->scriptError("frdrank", 519, "");
  launch(false);
  ASSERT_TRUE(await([&] {
    LabelDialog* alert = loadingDialog(LoadingScene::kAlertDialogTag);
    return alert && alert->isVisible();
  }));
  LabelDialog* alert = loadingDialog(LoadingScene::kAlertDialogTag);
  EXPECT_STREQ(dynamic_cast<CCLabelProtocol*>(alert->getContent())->getString(),
               StringUtils::getResString("network_error").c_str());
  EXPECT_EQ(ops, (std::vector<std::string>{"getinfo", "frdrank"}));
  tap(alert->getButton(1));
  pass(0);
  EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), nullptr) << "the game was left";
}

TEST_F(MoatkeepScreensLoopbackTest, RetryAfterAFailedGlobalListStartsAgainFromTheBasicInformation) {
  games->scriptError("toprank", -1, "busy");
  launch(false);
  ASSERT_TRUE(await([&] {
    LabelDialog* retry = loadingDialog(LoadingScene::kRetryDialogTag);
    return retry && retry->isVisible();
  }));
  tap(loadingDialog(LoadingScene::kRetryDialogTag)->getButton(0));
  ASSERT_NE(awaitHome(), nullptr);
  EXPECT_EQ(ops, (std::vector<std::string>{"getinfo", "frdrank", "toprank", "getinfo", "frdrank", "toprank"}));
}

}  // namespace
