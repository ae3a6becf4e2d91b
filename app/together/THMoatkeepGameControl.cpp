// The host's hands and eyes in the mini game: the controls a script taps (as a player would, on
// the scene that shows them) and the home scene's figures it reads.

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "app/together/THMoatkeepViewController.h"

using namespace cocos2d;

namespace {

// Finds the child with this tag in the director's running scene and downcasts it. Returns null
// when there is no scene, no such child, or a child of another type. So each lookup in gameAction
// is non-null only while that layer is on the running scene.
template <typename T>
T* gameControlLayer(int tag) {
  CCScene* scene = CCDirector::sharedDirector()->getRunningScene();
  return scene ? dynamic_cast<T*>(scene->getChildByTag(tag)) : nullptr;
}

// A touch at the middle of a node, as the player's finger.
void gameControlTap(CCNode* node) {
  // The centre of the node's content box, in world coordinates. For example, a 100 by 40 button is
  // tapped at its local point (50, 20).
  const CCPoint p =
      node->convertToWorldSpace(CCPoint(node->getContentSize().width / 2, node->getContentSize().height / 2));
  auto* touches = CCDirector::sharedDirector()->getTouchDispatcher();
  // A began and an ended event at the same point, with touch id 1, make a complete tap with no
  // move in between.
  touches->dispatch(CCTouchDispatcher::kBegan, 1, p);
  touches->dispatch(CCTouchDispatcher::kEnded, 1, p);
}

// Taps a button of one of the play scene's dialogs when it shows.
bool gameControlPress(GameScene* game, int dialogTag, int slot) {
  auto* dialog = dynamic_cast<Dialog*>(game->getChildByTag(dialogTag));
  // Returns false when the dialog is absent or hidden, or when it has no button in that slot.
  // Callers turn false into their reason text, and no tap is sent.
  if (!dialog || !dialog->isVisible() || !dialog->getButton(slot)) return false;
  gameControlTap(dialog->getButton(slot));
  return true;
}

// Builds one dictionary per cell that cellAtIndex returns and whose avatar group is visible. Other
// indices are skipped, so the array can be shorter than the data source's count. A null table
// gives an empty array.
platform::Value gameControlRows(extension::CCTableView* table) {
  platform::Value rows = platform::Value::emptyArray();
  if (!table) return rows;
  const unsigned int n = table->getDataSource()->numberOfCellsInTableView(table);
  for (unsigned int i = 0; i < n; ++i) {
    auto* cell = dynamic_cast<CustomTableViewCell*>(table->cellAtIndex(i));
    if (!cell || !cell->part(CustomTableViewCell::kAvatarGroupTag)->isVisible()) continue;
    platform::Value row = platform::Value::emptyDictionary();
    row.set("rank", dynamic_cast<CCLabelProtocol*>(cell->part(CustomTableViewCell::kRankTag))->getString());
    row.set("nick", dynamic_cast<CCLabelProtocol*>(cell->part(CustomTableViewCell::kNickTag))->getString());
    const bool zero = cell->part(CustomTableViewCell::kZeroTag)->isVisible();
    // The score is "0" whenever the zero marker shows, whatever the score label holds.
    row.set("score",
            zero ? "0" : dynamic_cast<CCLabelProtocol*>(cell->part(CustomTableViewCell::kScoreTag))->getString());
    row.set("both", cell->part(CustomTableViewCell::kDoubleTag)->isVisible());
    row.set("own", cell->part(CustomTableViewCell::kHighlightTag)->isVisible());
    rows.push(std::move(row));
  }
  return rows;
}

}  // namespace

// Returns nullopt once the tap or back key has been dispatched, otherwise the reason as text. The
// four layers are looked up once, before any action runs.
std::optional<std::string> THTogetherModule::gameAction(const std::string& action) {
  auto* guide = gameControlLayer<UserGuideScene>(UserGuideScene::kLayerTag);
  auto* home = gameControlLayer<HomeScene>(HomeScene::kLayerTag);
  auto* game = gameControlLayer<GameScene>(GameScene::kLayerTag);
  auto* loading = gameControlLayer<LoadingScene>(LoadingScene::kLayerTag);
  if (action == "start") {
    // The guide's start item wins over home when both layers are present.
    if (guide) {
      gameControlTap(guide->startItem());
    } else if (home) {
      // A disabled home menu refuses the start tap rather than sending a touch it would ignore.
      if (!home->mainMenu()->isEnabled()) return "the home menu is locked";
      gameControlTap(home->mainMenu()->getChildByTag(HomeScene::kStartButtonTag));
    } else {
      return "no start button (neither the guide nor home shows)";
    }
    return std::nullopt;
  }
  if (action == "back") {
    // Back goes to the first present layer, in the order guide, home, game, loading. It fails only
    // when none of the four is on the running scene.
    CCLayer* layer = guide  ? static_cast<CCLayer*>(guide)
                     : home ? static_cast<CCLayer*>(home)
                     : game ? static_cast<CCLayer*>(game)
                            : static_cast<CCLayer*>(loading);
    if (!layer) return "the game is not running";
    layer->keyBackClicked();
    return std::nullopt;
  }
  if (action == "friends" || action == "couple" || action == "all") {
    if (!home) return "home does not show";
    // Only "couple" reaches the last arm, so it maps to kCoupleTab.
    const int tab = action == "friends" ? HomeScene::kFriendsTab
                    : action == "all"   ? HomeScene::kAllTab
                                        : HomeScene::kCoupleTab;
    gameControlTap(home->tabItem(tab));
    return std::nullopt;
  }
  if (action == "hit") {
    if (!game || !game->holeBox()) return "no game in play";
    // Taps the first shown enemy of kind 1 that is visible and not yet hit. Only one tap is sent
    // per call.
    for (Enemy* e : game->holeBox()->shownEnemies()) {
      if (e->kind() == 1 && e->isVisible() && !e->isHit()) {
        gameControlTap(e);
        return std::nullopt;
      }
    }
    return "no mole out";
  }
  if (action == "stop") {
    if (!game) return "no game in play";
    // The game is paused first unless it already is. Then slot 1 of the pause dialog is pressed,
    // then slot 0 of the confirm dialog. If the confirm dialog is not showing by the second press,
    // the first tap has already gone and "no confirm dialog" is returned.
    if (!game->isPaused() && !game->pauseGame()) return "the game cannot pause now";
    if (!gameControlPress(game, GameScene::kPauseDialogTag, 1)) return "no pause dialog";
    if (!gameControlPress(game, GameScene::kConfirmDialogTag, 0)) return "no confirm dialog";
    return std::nullopt;
  }
  if (action == "home") {
    if (!game) return "no game";
    // Slot 0 of the game-over dialog is "home" and slot 1 is "share". Both need that dialog
    // visible.
    if (!gameControlPress(game, GameScene::kGameOverDialogTag, 0)) return "no game-over summary";
    return std::nullopt;
  }
  if (action == "share") {
    if (!game) return "no game";
    if (!gameControlPress(game, GameScene::kGameOverDialogTag, 1)) return "no game-over summary";
    return std::nullopt;
  }
  return "unknown action " + action;
}

// Returns a null Value when home is not on the running scene; otherwise a dictionary read from the
// couple container and the two lists.
platform::Value THTogetherModule::gameHome() {
  auto* home = gameControlLayer<HomeScene>(HomeScene::kLayerTag);
  if (!home) return platform::Value();
  CCLayer* couple = home->coupleContainer();
  // A missing or hidden score atlas reads as "0".
  auto score = [&](int tag) -> std::string {
    CCNode* atlas = couple->getChildByTag(tag);
    return atlas && atlas->isVisible() ? dynamic_cast<CCLabelProtocol*>(atlas)->getString() : "0";
  };
  platform::Value out = platform::Value::emptyDictionary();
  out.set("own", score(HomeScene::kOwnWeekTag));
  out.set("peer", score(HomeScene::kPeerWeekTag));
  out.set("week_max", score(HomeScene::kWeekMaxTag));
  CCNode* gold = couple->getChildByTag(HomeScene::kGoldTag);
  std::string medal = "none";
  if (gold->isVisible()) {
    CCNode* own = couple->getChildByTag(HomeScene::kOwnFrameTag);
    // The medal belongs to "own" when the gold node's x lies left of the own frame's right edge.
    // For example, with the own frame at x 100 and width 80, gold at 150 gives "own" and gold at
    // 200 gives "peer".
    medal = gold->getPositionX() < own->getPositionX() + own->getContentSize().width ? "own" : "peer";
  }
  out.set("medal", medal);
  out.set("power", home->powerBoard()->lifeNum());
  out.set("tab", home->currentTab());
  // A list that was never made yields an empty array, through the null table passed to
  // gameControlRows.
  out.set("friends", gameControlRows(home->friendList() ? home->friendList()->table() : nullptr));
  out.set("all", gameControlRows(home->globalList() ? home->globalList()->table() : nullptr));
  return out;
}
