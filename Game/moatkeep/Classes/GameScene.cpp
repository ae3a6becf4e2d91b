/*
 * Runs the play layer. init builds the board once (pause menu, labels, hole box, life board and
 * four reusable dialogs), loads the levels and calls reset. Each level then goes: level card,
 * readyGo one second later, start, then update counting down until finishLevel, overByTime or
 * overByLover picks the closing dialog. Every dialog reports to onClick, which branches on the
 * dialog's tag, and onShow/onDismiss count open dialogs to switch input off and back on. Children
 * are looked up by tag each time they are needed, and score submission ends in the uploader
 * callbacks, which lead to the game-over dialog or showError.
 */
#include "Game/moatkeep/Classes/GameScene.h"

#include <cmath>
#include <cstdio>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "Game/moatkeep/Classes/component/MenuItemFactory.h"
#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"

using namespace cocos2d;

namespace {

// The bridge of the host screen, or one without a screen (sharing, tracking and vibrating work
// without it).
std::shared_ptr<GameHostBridge> gameSceneBridge() {
  AppDelegate* app = AppDelegate::shared();
  if (app && app->hostBridge) return app->hostBridge;
  // Built afresh on every call when the app has no bridge, so nothing is kept between calls.
  return std::make_shared<GameHostBridge>(std::weak_ptr<GameHostScreen>());
}

CCLabelAtlas* gameSceneAtlas(const char* text, const char* font) {
  CCLabelAtlas* label = CCLabelAtlas::create(text, font);
  // Falls back to an atlas with an empty texture name and 1×1 cells; the callers in this file
  // position and add the label without a null check.
  return label ? label : CCLabelAtlas::create(text, "", 1, 1, 0);
}

// A frame missing from the cache is skipped without notice.
void gameSceneAddFrameSprite(CCNode* parent, const char* frame, const CCPoint& p, int z = 0) {
  if (CCSprite* sprite = CCSprite::createWithSpriteFrameName(frame)) {
    sprite->setPosition(p);
    parent->addChild(sprite, z);
  }
}

}  // namespace

const std::vector<CCPoint>& GameScene::holeFractions() {
  static const std::vector<CCPoint> holes = [] {
    // Design points on a 640×960 layout, stored as fractions; for example {208, 206} becomes
    // (0.325, about 0.2146). The lambda runs once, on the first call.
    const float design[7][2] = {{208, 206}, {442, 206}, {96, 366}, {322, 366}, {547, 366}, {207, 524}, {442, 524}};
    std::vector<CCPoint> out;
    for (const auto& d : design) out.emplace_back(d[0] / 640.0f, d[1] / 960.0f);
    return out;
  }();
  return holes;
}

GameScene::GameScene(std::string gameId)
    : gameOverUploader_("twyn_hm_set", "gameover"),
      loveRecordUploader_("twyn_hm_share", "loverecord"),
      gameId_(std::move(gameId)) {
  // Only gameOverUploader_ starts an upload in this file.
  gameOverUploader_.setListener(this);
  loveRecordUploader_.setListener(this);
}

GameScene::~GameScene() {
  // Balances the retain in init; clear is called before the release.
  if (menuTarget_) {
    menuTarget_->clear();
    menuTarget_->release();
  }
}

CCScene* GameScene::scene(const std::string& gameId) {
  CCScene* scene = CCScene::create();
  // If the layer cannot be created, the scene is returned without it.
  if (GameScene* layer = create(gameId)) scene->addChild(layer, 0, kLayerTag);
  return scene;
}

GameScene* GameScene::create(const std::string& gameId) {
  auto* layer = new GameScene(gameId);
  // init runs straight after construction, and finishCreate receives its result.
  return finishCreate(layer, layer->init());
}

bool GameScene::init() {
  if (!CCLayer::init()) return false;
  setKeypadEnabled(true);
  CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  // The frame files must be in the cache before any spriteFrameByName lookup below.
  frames->addSpriteFramesWithFile("home_ui.plist");
  frames->addSpriteFramesWithFile("game_ui.plist", "game_ui.png");
  mGameConfig = GameConfig::getInstance();

  pauseItem_ = MenuItemFactory::createZoomMenu(frames->spriteFrameByName("pause"), 1.2f);
  CCMenu* menu = CCMenu::create();
  menu->setPosition(CCPointZero);
  if (pauseItem_) {
    // Retained because the layer keeps this raw pointer beyond the current autorelease pass; the
    // destructor releases it.
    menuTarget_ = MenuTarget::create([this](CCObject* sender) { onPauseButton(sender); });
    menuTarget_->retain();
    pauseItem_->setTarget(menuTarget_, menu_selector(MenuTarget::invoke));
    pauseItem_->setPosition(VisibleRect::designPoint(584, 58));
    menu->addChild(pauseItem_);
  }
  addChild(menu, 1, kPauseMenuTag);
  if (CCSprite* bg = CCSprite::create("bg.jpg")) {
    bg->setPosition(VisibleRect::center());
    addChild(bg, -1);
  }
  gameSceneAddFrameSprite(this, "score_title", VisibleRect::designPoint(490, 870));
  CCLabelAtlas* score = gameSceneAtlas("0", "bmp_font_time.plist");
  score->setPosition(VisibleRect::designPoint(500, 854));
  addChild(score, 0, kScoreLabelTag);

  // A missing hole box fails init; the layer serves as the box's countdown source and enemy
  // listener.
  HoleBox* box = HoleBox::create(holeFractions());
  if (!box) return false;
  box->setCountdown(this);
  box->setStateListener(this);
  addChild(box, 5, kHoleBoxTag);

  // Optional: every later use goes through lifeBoard() and checks for null.
  LifeBoard* lives = LifeBoard::createWithFrames(kMaxLives, frames->spriteFrameByName("ic_life"),
                                                 frames->spriteFrameByName("ic_life_slot"));
  if (lives) {
    lives->setSpacing(10);
    lives->addStateListener(this);
    lives->setPosition(VisibleRect::designPoint(22, 24));
    addChild(lives, 100, kLifeBoardTag);
  }

  gameSceneAddFrameSprite(this, "ic_timer", VisibleRect::designPoint(50, 910));
  mTimeBoard = gameSceneAtlas("00:00", "bmp_font_time.plist");
  mTimeBoard->setPosition(VisibleRect::designPoint(90, 895));
  addChild(mTimeBoard);

  struct Built {
    Dialog* dialog;
    int tag;
    int z;
  };
  // These four dialogs are built once and reused by tag; the pause dialog's z of 65536 puts it
  // above the others at 2000.
  const Built built[] = {
      {CustomDialogFactory::createRetryDialog(this, StringUtils::getResString("server_error")), kRetryDialogTag, 2000},
      {CustomDialogFactory::createAlertDialog(this, StringUtils::getResString("network_error")), kAlertDialogTag, 2000},
      {CustomDialogFactory::createConfirmDialog(this, StringUtils::getResString("quit_confirm")), kConfirmDialogTag,
       2000},
      {CustomDialogFactory::createPauseDialog(this), kPauseDialogTag, 65536},
  };
  for (const Built& b : built) {
    b.dialog->clickListener = this;
    b.dialog->showListener = this;
    b.dialog->dismissListener = this;
    addChild(b.dialog, b.z, b.tag);
  }

  CCLabelAtlas* passMark = gameSceneAtlas("000", "bmp_font_passmark.plist");
  passMark->setPosition(VisibleRect::pointAt(530.0f / 640.0f, 0.927f));
  addChild(passMark, 1000, kPassMarkLabelTag);
  CCLabelAtlas* hitsLabel = gameSceneAtlas("000/", "bmp_font_mark.plist");
  hitsLabel->setPosition(VisibleRect::pointAt(0.6f, 0.927f));
  addChild(hitsLabel, 1000, kHitsLabelTag);

  // Must come last: reset uses the hole box, the time board, the labels and the level list set up
  // above.
  mGameConfig->loadLevels();
  mGameConfig->currentLevel = 0;
  reset();
  return true;
}

HoleBox* GameScene::holeBox() const {
  // Returns null when the child is missing or has another type.
  return dynamic_cast<HoleBox*>(getChildByTag(kHoleBoxTag));
}
LifeBoard* GameScene::lifeBoard() const {
  return dynamic_cast<LifeBoard*>(getChildByTag(kLifeBoardTag));
}
Dialog* GameScene::dialog(int tag) const {
  return dynamic_cast<Dialog*>(getChildByTag(tag));
}

int GameScene::levelNumber() const {
  // currentLevel counts from 0, while the shown level number counts from 1.
  return mGameConfig->currentLevel + 1;
}

void GameScene::setLabel(int tag, const char* text) {
  // Does nothing when no child with that tag implements CCLabelProtocol.
  if (auto* label = dynamic_cast<CCLabelProtocol*>(getChildByTag(tag))) label->setString(text);
}

void GameScene::track(const char* event, const char* key, const std::string& value) {
  // An empty value is passed on as null.
  gameSceneBridge()->trackEvent(event, key, value.empty() ? nullptr : value.c_str());
}

void GameScene::updateLevelConfig() {
  mLevelConfig = mGameConfig->currentLevelConfig();
}

void GameScene::reset() {
  updateLevelConfig();
  // No level is loaded: the -111 code leads showError to the alert dialog, whose slot 1 goes home.
  if (!mLevelConfig) {
    // Nothing to play: say so and go home from the alert.
    showError(-111, StringUtils::getResString("unknown_error").c_str());
    return;
  }
  holeBox()->setLevelConfig(mLevelConfig);
  timeLeft_ = static_cast<float>(mLevelConfig->levelTime);
  hits_ = 0;
  mTimeBoard->setString("00:00");
  char text[32];
  std::snprintf(text, sizeof text, "%d", mLevelConfig->passMark);
  setLabel(kPassMarkLabelTag, text);
  // Pads to three places, so 0 shows as "  0/".
  std::snprintf(text, sizeof text, "%3d/", 0);
  setLabel(kHitsLabelTag, text);
  Dialog* card =
      CustomDialogFactory::createLevelUpDialog(this, levelNumber(), mLevelConfig->passMark, mGameConfig->gender());
  card->setTag(kLevelUpDialogTag);
  card->showListener = this;
  card->dismissListener = this;
  card->show(false);
  // The card stays up for one second before the ready-go animation replaces its content.
  scheduleOnce(schedule_selector(GameScene::readyGo), 1.0f);
}

void GameScene::readyGo(float) {
  Dialog* card = dialog(kLevelUpDialogTag);
  // The card may already be gone; nothing is started then.
  if (!card) return;
  card->setTitle(nullptr);
  CCSprite* sprite = CCSprite::create();
  card->setContent(sprite);
  // Shows img_ready and then img_go for 0.75 s each, then hides the sprite and calls
  // onReadyGoDone.
  sprite->runAction(CCSequence::create(
      CCAnimate::create(FrameAnimationHelper::createAnimation(std::vector<std::string>{"img_ready", "img_go"}, 0.75f)),
      CCHide::create(), CCCallFuncN::create(this, callfuncN_selector(GameScene::onReadyGoDone)), nullptr));
  GameSound::playGameMusic();
  GameSound::playReadyGoEffect();
}

void GameScene::onReadyGoDone(CCNode*) {
  if (Dialog* card = dialog(kLevelUpDialogTag)) {
    card->dismiss();
    card->removeFromParent();
  }
  // Play starts only once the card has been dismissed and removed.
  start();
}

void GameScene::start() {
  // start and stop do the same three steps in reverse order.
  setEnemiesTouchable(true);
  holeBox()->startComeOut();
  scheduleUpdate();
}

void GameScene::stop() {
  unscheduleUpdate();
  holeBox()->stopComeOut();
  setEnemiesTouchable(false);
}

void GameScene::frozen() {
  // Unlike stop, it leaves enemy touch as it is.
  unscheduleUpdate();
  holeBox()->freeze();
}

void GameScene::update(float dt) {
  timeLeft_ -= dt;
  if (timeLeft_ > 0) {
    const int whole = static_cast<int>(timeLeft_);
    // For example, 12.345 s left gives whole 12 and hundredths 34, shown as "12:34".
    const int hundredths = static_cast<int>((timeLeft_ - static_cast<float>(whole)) * 100);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole, hundredths);
    mTimeBoard->setString(text);
    return;
  }
  // Runs on every frame after time is up; the level ends only once no enemy is shown, and
  // finishLevel and overByTime both unschedule this update through stop.
  mTimeBoard->setString("00:00");
  HoleBox* box = holeBox();
  box->stopComeOut();
  if (box->shownEnemies().empty()) finishLevel();
}

void GameScene::finishLevel() {
  const int needed =
      mLevelConfig->passByHits ? mLevelConfig->passMark : mLevelConfig->passMark / mLevelConfig->scoreUnit;
  if (hits_ < needed) {
    overByTime();
    return;
  }
  stop();
  Dialog* win =
      CustomDialogFactory::createPassDialog(this, levelNumber(), levelScore_, totalScore_, mGameConfig->gender());
  win->setTag(kWinDialogTag);
  win->clickListener = this;
  win->showListener = this;
  win->dismissListener = this;
  win->show(true);
  GameSound::stopMusic(false);
  GameSound::playWinEffect();
}

void GameScene::overByTime() {
  stop();
  showFailedDialog();
  GameSound::stopMusic(false);
  GameSound::playLoseEffect();
  track("play.beat.OverByTime", "level", std::to_string(levelNumber()));
}

void GameScene::showFailedDialog() {
  LifeBoard* lives = lifeBoard();
  Dialog* failed = CustomDialogFactory::createFailedDialog(this, hits_, mLevelConfig->passMark, mGameConfig->gender(),
                                                           lives && lives->lifeNum() > 1 ? 1 : 0);
  failed->setTag(kFailedDialogTag);
  failed->clickListener = this;
  failed->showListener = this;
  failed->dismissListener = this;
  failed->show(true);
}

void GameScene::onEnemyHit(Enemy* enemy) {
  // Kind 1 scores, kind 2 takes a life and kind 3 gives one back; every other kind does nothing.
  switch (enemy->kind()) {
    case 1: {
      ++hits_;
      // The level score and the total rise together, so a retry can subtract levelScore_ from the
      // total.
      levelScore_ += mLevelConfig->scoreUnit;
      totalScore_ += mLevelConfig->scoreUnit;
      char text[32];
      std::snprintf(text, sizeof text, "%3d/", hits_);
      setLabel(kHitsLabelTag, text);
      std::snprintf(text, sizeof text, "%d", totalScore_);
      setLabel(kScoreLabelTag, text);
      break;
    }
    case 2:
      if (LifeBoard* lives = lifeBoard()) lives->lifeDecrease();
      break;
    case 3:
      if (LifeBoard* lives = lifeBoard()) lives->lifeIncrease();
      break;
    default:
      break;
  }
}

void GameScene::onLifeChanged(int, int newLives) {
  // Vibrates on every change up or down, including the loss of a life caused by a retry.
  gameSceneBridge()->vibrate();
  if (newLives != 0) return;
  // The time left is set back to the level's full time, or to 0 when no level is loaded.
  timeLeft_ = mLevelConfig ? static_cast<float>(mLevelConfig->levelTime) : 0;
  overByLover();
}

void GameScene::overByLover() {
  setPauseMenuEnabled(false);
  setEnemiesTouchable(false);
  GameSound::stopMusic(true);
  GameSound::playLoseEffect();
  // Input stops at once, but the lose dialog opens only 0.5 s later; showLoseDialog then calls
  // stop.
  scheduleOnce(schedule_selector(GameScene::showLoseDialog), 0.5f);
  unscheduleUpdate();
  track("play.beat.OverByLover", "level", std::to_string(levelNumber()));
}

void GameScene::showLoseDialog(float) {
  stop();
  Dialog* lose = CustomDialogFactory::createLoseDialog(this, mGameConfig->gender());
  lose->setTag(kLoseDialogTag);
  lose->clickListener = this;
  lose->showListener = this;
  lose->dismissListener = this;
  lose->show(true);
}

bool GameScene::onClick(Dialog* d, int slot) {
  GameSound::playTapEffect();
  // Kept alive until the end of the switch, because some branches replace the scene (goHome) or
  // restart the level.
  retain();
  bool close = true;
  switch (d->getTag()) {
    case kLoseDialogTag:
      if (slot == 1) submitScore();
      break;
    case kWinDialogTag:
      if (slot == 1) {
        // Only a passed level adds its hits to scoredHits_; a retry drops them.
        scoredHits_ += hits_;
        mGameConfig->currentLevel += 1;
        levelScore_ = 0;
        reset();
      }
      break;
    case kPauseDialogTag:
      if (slot == 0) resumeGame();
      if (slot == 1) dialog(kConfirmDialogTag)->show();
      break;
    case kGameOverDialogTag:
      if (slot == 0) goHome();
      if (slot == 1) {
        shareScore();
        // Returning false keeps the game-over dialog open after sharing.
        close = false;
      }
      break;
    case kFailedDialogTag:
      if (slot == 0) {
        if (LifeBoard* lives = lifeBoard()) lives->lifeDecrease();
        // The retried level's points leave the total, and reset sets hits_ back to 0.
        totalScore_ -= levelScore_;
        setLabel(kScoreLabelTag, std::to_string(totalScore_).c_str());
        stop();
        levelScore_ = 0;
        reset();
      } else if (slot == 1) {
        LifeBoard* lives = lifeBoard();
        // With fewer than two lives, or no life board, the score is submitted without asking.
        if (!lives || lives->lifeNum() < 2) {
          submitScore();
        } else {
          dialog(kConfirmDialogTag)->show();
        }
      }
      break;
    case kRetryDialogTag:
      if (slot == 0) submitScore();
      if (slot == 1) showGameOverDialog(0, 0, 0, 0);
      break;
    case kAlertDialogTag:
      if (slot == 1) goHome();
      break;
    case kConfirmDialogTag:
      if (slot == 0) {
        // Quitting from the pause dialog: the director resumes so the submit dialogs can run,
        // while the board stays frozen.
        if (paused_) {
          resumeGame();
          frozen();
          track("play.beat.OverByPlayer", "level", std::to_string(levelNumber()));
        }
        submitScore();
      } else if (slot == 1) {
        if (paused_) {
          dialog(kPauseDialogTag)->show();
        } else {
          showFailedDialog();
        }
      }
      break;
    default:
      // Any other tag, such as the level card, goes home on slot 0.
      if (slot == 0) goHome();
      break;
  }
  release();
  return close;
}

void GameScene::onShow(Dialog*) {
  // Dialogs can stack, for example the confirm dialog over the pause dialog; input goes off only
  // when the first one opens.
  setKeypadEnabled(false);
  if (openDialogs_ == 0) {
    setPauseMenuEnabled(false);
    setEnemiesTouchable(false);
  }
  ++openDialogs_;
}

void GameScene::onDismiss(Dialog*) {
  setKeypadEnabled(true);
  --openDialogs_;
  // Dismissing the confirm dialog while the pause dialog is still open leaves the count at 1, so
  // input stays off.
  if (openDialogs_ == 0) {
    setPauseMenuEnabled(true);
    setEnemiesTouchable(true);
    GameSound::resumeMusic();
  }
}

void GameScene::setPauseMenuEnabled(bool enabled) {
  if (auto* menu = dynamic_cast<CCMenu*>(getChildByTag(kPauseMenuTag))) menu->setEnabled(enabled);
}

void GameScene::setEnemiesTouchable(bool touchable) {
  if (HoleBox* box = holeBox()) box->setEnemiesTouchEnabled(touchable);
}

void GameScene::onPauseButton(CCObject*) {
  GameSound::playTapEffect();
  pauseGame();
}

void GameScene::keyBackClicked() {
  pauseGame();
}

bool GameScene::pauseGame() {
  // When another dialog is open, the director, touch, keypad and music are still paused, but
  // paused_ stays false and the result is false.
  if (paused_) return true;
  bool result = false;
  if (openDialogs_ == 0) {
    dialog(kPauseDialogTag)->show();
    paused_ = true;
    result = true;
  }
  setTouchEnabled(false);
  setKeypadEnabled(false);
  GameSound::pauseMusic();
  CCDirector::sharedDirector()->pause();
  return result;
}

void GameScene::resumeGame() {
  paused_ = false;
  GameSound::resumeMusic();
  CCDirector::sharedDirector()->resume();
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void GameScene::submitScore() {
  // A game with no points goes home without uploading.
  if (totalScore_ == 0) {
    goHome();
    return;
  }
  const int scoringHits = scoredHits_ + hits_;
  // Scoring hits cannot exceed the box's shownCount; for example, 12 hits against 10 shown gives a
  // zero summary and an error, with no upload.
  if (holeBox()->shownCount() < scoringHits) {
    showGameOverDialog(0, 0, 0, 0);
    showError(-111, StringUtils::getResString("invalid_score").c_str());
    track("play.beat.InvalidScore", "score", std::to_string(totalScore_));
    return;
  }
  const std::map<std::string, std::string> params = {{"gameid", gameId_}, {"score", std::to_string(totalScore_)}};
  CustomDialogFactory::showWaitingDialog(this, this, this);
  // The result arrives in onResponseFinished or onResponseFailed below.
  gameOverUploader_.uploadData(&params);
}

void GameScene::onResponseFinished(const std::string&, GameOverInfo* data) {
  CustomDialogFactory::dismissWaitingDialog(this);
  // Kept for shareScore.
  friendRank_ = data->frdrankno;
  showGameOverDialog(data->weekmaxscore, data->historymaxscore, data->newrecord ? 1 : 0, data->frdrankno);
}

void GameScene::onResponseFailed(int code, const std::string&, GameOverInfo*, const std::string& message) {
  CustomDialogFactory::dismissWaitingDialog(this);
  showError(code, message.c_str());
}

void GameScene::onResponseFailed(int code, const std::string&, DummyInfo*, const std::string& message) {
  // No waiting dialog is dismissed on this path.
  showError(code, message.c_str());
}

void GameScene::showGameOverDialog(int weekMax, int historyMax, int newRecord, int friendRank) {
  // Clears the level score so a later retry does not subtract it a second time.
  levelScore_ = 0;
  Dialog* over =
      CustomDialogFactory::createGameOverDialog(this, totalScore_, weekMax, historyMax, newRecord, friendRank);
  over->setTag(kGameOverDialogTag);
  over->clickListener = this;
  over->showListener = this;
  over->dismissListener = this;
  over->show(true);
  GameSound::stopMusic(true);
  GameSound::playStatisticEffect();
}

void GameScene::shareScore() {
  // Shares the hits of all passed levels plus the current one.
  gameSceneBridge()->shareScore(scoredHits_ + hits_, friendRank_);
  gameSceneBridge()->trackEvent("play.beat", "share", nullptr);
}

void GameScene::goHome() {
  CCDirector* director = CCDirector::sharedDirector();
  // Resumed first, since the game may have been paused through the director.
  if (director->isPaused()) director->resume();
  director->replaceScene(AppDelegate::homeScene());
}

void GameScene::showError(int code, const char* message) {
  // Withdrawn by the app (which is leaving the game for a relogin): nothing to show.
  if (code == CgiTaskNativeProxy::kCancelledCode) return;
  const bool hasMessage = message && *message;
  // These codes, including the -111 used above, go to the alert dialog, which shows the given
  // message or unknown_error when the message is empty.
  if (code == -111 || code == -61300 || code == -61033 || code == -61011 || code == -82002) {
    auto* alert = dynamic_cast<LabelDialog*>(dialog(kAlertDialogTag));
    alert->setMessage(hasMessage ? message : StringUtils::getResString("unknown_error").c_str());
    alert->show();
  } else if (code == 519) {
    auto* alert = dynamic_cast<LabelDialog*>(dialog(kAlertDialogTag));
    alert->setMessage(StringUtils::getResString("network_error").c_str());
    alert->show();
  } else {
    // Every other code opens the retry dialog, whose slot 0 submits again and whose slot 1 shows a
    // zero summary.
    auto* retry = dynamic_cast<LabelDialog*>(dialog(kRetryDialogTag));
    retry->setMessage(StringUtils::getResString("server_error").c_str());
    retry->show();
  }
}
