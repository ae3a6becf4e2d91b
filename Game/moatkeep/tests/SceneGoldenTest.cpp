// Reviewed pictures of the loading scene, the guide, the home scene's three tabs and the loading
// scene's retry and alert dialogs.

#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/SceneTestSupport.h"
#include "platform/testing/GoldenImage.h"

namespace {

using namespace cocos2d;

// Renders scenes of the game and compares each picture with a reviewed PNG under tests/goldens
// that carries the name the test passes. openLoading and openHome start a scene through the
// director and let one pass(0) go by. They then fetch the scene's layer by its tag, so a wrong or
// missing layer comes back as null, and each test asserts against that before drawing. The loading
// tests drive the scene through cgi replies. The home tests switch tabs on the returned layer
// between pictures.
class SceneGoldenTest : public gametest::SceneTest {
 protected:
  void expectGolden(const char* name) {
    auto picture = CCDirector::sharedDirector()->renderRunningScene();
    ASSERT_NE(picture, nullptr);
    platform::testing::expectMatchesGolden(
        *picture, platform::testing::sourceDir() / "Game/moatkeep/tests/goldens" / (std::string(name) + ".png"));
  }
  LoadingScene* openLoading() {
    // Stored before LoadingScene::scene() is called, so the scene is built with the flag already
    // false.
    CCUserDefault::sharedUserDefault()->setBoolForKey(LoadingScene::kFirstLaunchKey, false);
    CCDirector::sharedDirector()->runWithScene(LoadingScene::scene());
    pass(0);
    return dynamic_cast<LoadingScene*>(
        CCDirector::sharedDirector()->getRunningScene()->getChildByTag(LoadingScene::kLayerTag));
  }
  HomeScene* openHome(const BasicInfo& info) {
    // Cleo's row scores 120 against her partner's 0, and Dan's status 1 gives his row an empty
    // partner head. The marker puts the couple at rank 1, and the global list is six couples with
    // a marker rank of 0.
    std::list<RankInfo> friends = {gametest::rankRow(1, 420, "Ann"), gametest::rankRow(2, 260, "Cleo", 3, 120, 0),
                                   gametest::rankRow(3, 0, "Dan", 1), gametest::rankMarker(1)};
    std::list<RankInfo> global = gametest::rankList(6, 0);
    CCDirector::sharedDirector()->runWithScene(HomeScene::scene(info, friends, global));
    pass(0);
    return dynamic_cast<HomeScene*>(
        CCDirector::sharedDirector()->getRunningScene()->getChildByTag(HomeScene::kLayerTag));
  }
};

TEST_F(SceneGoldenTest, LoadingScene) {
  ASSERT_NE(openLoading(), nullptr);
  run(0.2);
  expectGolden("loading");
}

TEST_F(SceneGoldenTest, LoadingDialogs) {
  LoadingScene* loading = openLoading();
  ASSERT_NE(loading, nullptr);
  ASSERT_TRUE(cgi.fail(-1, "busy"));
  run(0.5);
  expectGolden("loading_retry");
  auto* retry = dynamic_cast<Dialog*>(loading->getChildByTag(LoadingScene::kRetryDialogTag));
  tap(middleOf(retry->getButton(0)));
  ASSERT_TRUE(cgi.succeed(R"({"power":3})"));
  ASSERT_TRUE(cgi.fail(519, ""));
  run(0.5);
  expectGolden("loading_alert");
}

TEST_F(SceneGoldenTest, Guide) {
  GameConfig::getInstance()->setGender(1);
  CCDirector::sharedDirector()->runWithScene(UserGuideScene::scene("g"));
  pass(0);
  run(1.0);
  expectGolden("guide");
}

TEST_F(SceneGoldenTest, HomeTabs) {
  BasicInfo info = gametest::sampleInfo();
  // The player's head URL maps to the fixture picture, so the avatar is drawn from that file.
  images.cached[info.myhead] = gametest::avatarFile();
  HomeScene* home = openHome(info);
  ASSERT_NE(home, nullptr);
  pass(1);
  expectGolden("home_couple");
  home->showFriendsTab();
  pass(0.1);
  expectGolden("home_friends");
  home->showAllTab();
  pass(0.1);
  expectGolden("home_all");
}

TEST_F(SceneGoldenTest, HomeOfAnUnpairedPlayer) {
  BasicInfo info = gametest::sampleInfo();
  // An unpaired player: status 1, no partner nick, a partner score of 0 and five power units.
  info.status = 1;
  info.power = 5;
  info.peerweekscore = 0;
  info.peernick.clear();
  HomeScene* home = openHome(info);
  ASSERT_NE(home, nullptr);
  expectGolden("home_unpaired");
  home->showFriendsTab();
  pass(0.1);
  expectGolden("home_unpaired_friends");
}

}  // namespace
