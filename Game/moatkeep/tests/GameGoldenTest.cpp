// Reviewed pictures of the play scene: the level card, a level in play and the game-over summary
// with its new-record stamp.

#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/tests/GameTestSupport.h"
#include "platform/testing/GoldenImage.h"

namespace {

using namespace cocos2d;

// Each test starts the play scene on play_levels.plist with game id "golden", finds its layer by
// tag and compares the rendered scene with a stored PNG under tests/goldens.
class GameGoldenTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    useTestData("LevelConfig.plist", "play_levels.plist");
    CCDirector::sharedDirector()->runWithScene(GameScene::scene("golden"));
    // Runs one frame so the layer exists before it is looked up by tag.
    pass(0);
    game =
        dynamic_cast<GameScene*>(CCDirector::sharedDirector()->getRunningScene()->getChildByTag(GameScene::kLayerTag));
    ASSERT_NE(game, nullptr);
  }
  void expectGolden(const char* name) {
    auto picture = CCDirector::sharedDirector()->renderRunningScene();
    ASSERT_NE(picture, nullptr);
    platform::testing::expectMatchesGolden(
        *picture, platform::testing::sourceDir() / "Game/moatkeep/tests/goldens" / (std::string(name) + ".png"));
  }
  void playTo(double seconds, int hits) {
    // Waits at most 240 frames of 1/60 s (4 s) for the level card to go.
    for (int i = 0; i < 240 && game->getChildByTag(GameScene::kLevelUpDialogTag); ++i) pass(1.0 / 60);
    int done = 0;
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      // Walks a copy, since a tap may change the set of shown enemies.
      for (Enemy* e : std::set<Enemy*>(game->holeBox()->shownEnemies())) {
        // Taps only ordinary kind-1 enemies that are visible and not yet hit, up to hits in all.
        if (done < hits && e->kind() == 1 && e->isVisible() && !e->isHit()) {
          tap(middleOf(e));
          ++done;
        }
      }
      pass(1.0 / 60);
    }
  }
  GameScene* game = nullptr;
};

TEST_F(GameGoldenTest, LevelCard) {
  pass(0.2);
  expectGolden("level_card");
}

TEST_F(GameGoldenTest, PlaySceneMidLevel) {
  playTo(8, 2);
  expectGolden("play_mid_level");
}

TEST_F(GameGoldenTest, GameOverWithItsStamp) {
  playTo(4, 3);
  // The summary figures are passed in directly, then run(0.6) advances the scene before the
  // picture is taken.
  game->showGameOverDialog(40, 90, 1, 3);
  run(0.6);
  expectGolden("game_over_stamp");
}

}  // namespace
