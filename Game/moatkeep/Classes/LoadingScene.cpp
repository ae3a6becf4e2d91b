/*
 * Loads the player's basic info, then the friend ranking, then the global ranking, one request
 * after another, each started from the previous one's success callback. After the global list it
 * either sends a game start on the first launch and opens the guide scene with the returned game
 * id, or opens the home scene with the three results. Any failure stops the chain on a retry or
 * alert dialog, and retrying restarts from the basic info; a spinning star runs while no dialog is
 * up. The guide scene plays a one-enemy demonstration level, and its start button opens the play
 * scene with that game id.
 */
#include "Game/moatkeep/Classes/LoadingScene.h"

#include <climits>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HoleBox.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "Game/moatkeep/Classes/component/LinearLayout.h"
#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"

using namespace cocos2d;

// ---- loading ----

LoadingScene::LoadingScene()
    : infoLoader_("getinfo"),
      friendLoader_("frdrank"),
      globalLoader_("toprank"),
      starter_("twyn_hm_set", "gamestart") {}

CCScene* LoadingScene::scene() {
  CCScene* scene = CCScene::create();
  if (LoadingScene* layer = create()) scene->addChild(layer, 0, kLayerTag);
  return scene;
}

LoadingScene* LoadingScene::create() {
  auto* layer = new LoadingScene();
  return finishCreate(layer, layer->init());
}

bool LoadingScene::init() {
  if (!CCLayer::init()) return false;
  CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  frames->addSpriteFramesWithFile("preload.plist", "preload.png");
  frames->addSpriteFramesWithFile("button.plist", "button.png");
  frames->addSpriteFramesWithFile("home_ui.plist", "home_ui.png");

  LinearLayout* indicator = LinearLayout::create();
  CCSprite* star = CCSprite::createWithSpriteFrameName("star01");
  // An empty sprite stands in when the frame is absent, so star() still finds a sprite under
  // kStarTag.
  if (!star) star = CCSprite::create();
  indicator->addChild(star, 0, kStarTag);
  if (CCSprite* label = CCSprite::createWithSpriteFrameName("label_loading")) indicator->addChild(label);
  indicator->setGravity(LinearLayout::kGravityCenter);
  indicator->setAnchorPoint(ccp(0.5f, 0.5f));
  indicator->ignoreAnchorPointForPosition(false);
  indicator->setPosition(VisibleRect::center());
  addChild(indicator, 0, kIndicatorTag);

  // Both dialogs are built once, stay hidden until showError, and are drawn at z 1000 above the
  // indicator; this layer answers their clicks, shows and dismissals.
  LabelDialog* retry = CustomDialogFactory::createRetryDialog(this, StringUtils::getResString("server_error"));
  LabelDialog* alert = CustomDialogFactory::createAlertDialog(this, StringUtils::getResString("network_error"));
  for (LabelDialog* d : {retry, alert}) {
    d->clickListener = this;
    d->showListener = this;
    d->dismissListener = this;
  }
  addChild(retry, 1000, kRetryDialogTag);
  addChild(alert, 1000, kAlertDialogTag);

  animateStar();
  startLoading();
  return true;
}

CCSprite* LoadingScene::star() const {
  CCNode* indicator = getChildByTag(kIndicatorTag);
  return indicator ? dynamic_cast<CCSprite*>(indicator->getChildByTag(kStarTag)) : nullptr;
}

void LoadingScene::animateStar() {
  CCSprite* s = star();
  if (!s) return;
  if (CCAnimation* animation = FrameAnimationHelper::createAnimation("star", 2, 0.09f, 1, 7)) {
    s->runAction(CCRepeatForever::create(CCAnimate::create(animation)));
  }
}

// This is the entry to the chain and is called again by the retry button; only the info loader is
// started here.
void LoadingScene::startLoading() {
  infoLoader_.setListener(this);
  infoLoader_.loadData();
}

void LoadingScene::onLoadFinished(const std::string&, BasicInfo* data) {
  // A null result keeps the previous info_. The gender stored in GameConfig is later read by the
  // guide scene to pick its hint.
  if (data) info_ = *data;
  GameConfig::getInstance()->setGender(info_.uingender);
  friendLoader_.setListener(this);
  friendLoader_.loadData();
}

// Both rank loaders report here; any op other than "frdrank" is taken as the global list.
void LoadingScene::onLoadFinished(const std::string& op, std::list<RankInfo>* data) {
  if (op == "frdrank") {
    if (data) friendRanks_ = *data;
    globalLoader_.setListener(this);
    globalLoader_.loadData();
    return;
  }
  if (data) globalRanks_ = *data;
  CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
  // The first-launch flag is cleared and flushed before the game start is sent, so if that request
  // fails and the player retries, the next pass through here goes to the home scene instead of the
  // guide.
  if (defaults->getBoolForKey(kFirstLaunchKey, true)) {
    defaults->setBoolForKey(kFirstLaunchKey, false);
    defaults->flush();
    starter_.setListener(this);
    starter_.uploadData(nullptr);
  } else {
    CCDirector::sharedDirector()->replaceScene(HomeScene::scene(info_, friendRanks_, globalRanks_));
  }
}

void LoadingScene::onResponseFinished(const std::string& op, GameStartInfo* data) {
  if (op != "gamestart") return;
  // An answer without its game cannot show the guide: it counts as a server failure, whose retry
  // dialog keeps the scene from waiting for ever.
  if (!data) {
    onResponseFailed(0, op, nullptr, std::string());
    return;
  }
  gameId_ = data->gameid;
  CCDirector::sharedDirector()->replaceScene(UserGuideScene::scene(gameId_));
}

void LoadingScene::onLoadFailed(int code, const std::string&, BasicInfo*, const std::string& message) {
  showError(code, message);
}

void LoadingScene::onLoadFailed(int code, const std::string&, std::list<RankInfo>*, const std::string& message) {
  showError(code, message);
}

void LoadingScene::onResponseFailed(int code, const std::string& op, GameStartInfo*, const std::string& message) {
  if (op == "gamestart") showError(code, message);
}

void LoadingScene::showError(int code, const std::string& message) {
  // Withdrawn by the app (which is leaving the game for a relogin): nothing to show.
  if (code == CgiTaskNativeProxy::kCancelledCode) return;
  LabelDialog* dialog = nullptr;
  std::string text;
  // These codes show the server's own message in the alert dialog, 519 shows the network text in
  // it, and any other code gets the retry dialog.
  if (code == -61300 || code == -61033 || code == -61011) {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kAlertDialogTag));
    text = message;
  } else if (code == 519) {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kAlertDialogTag));
    text = StringUtils::getResString("network_error");
  } else {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kRetryDialogTag));
    text = StringUtils::getResString("server_error");
  }
  if (!dialog) return;
  dialog->setMessage(text.c_str());
  dialog->show();
}

// Slot 1 exits the game; slot 0 reloads everything from the basic info, not just the request that
// failed.
bool LoadingScene::onClick(Dialog*, int slot) {
  if (slot == 1) {
    exitGame();
  } else if (slot == 0) {
    startLoading();
  }
  return true;
}

void LoadingScene::onShow(Dialog*) {
  // Each dialog that is shown freezes the star.
  if (CCSprite* s = star()) s->stopAllActions();
}

void LoadingScene::onDismiss(Dialog* dialog) {
  // Only the retry dialog's dismissal restarts the star; after the alert it stays still.
  if (dialog && dialog->getTag() == kRetryDialogTag) animateStar();
}

// ---- guide ----

CCScene* UserGuideScene::scene(const std::string& gameId) {
  CCScene* scene = CCScene::create();
  if (UserGuideScene* layer = create(gameId)) scene->addChild(layer, 0, kLayerTag);
  return scene;
}

UserGuideScene* UserGuideScene::create(const std::string& gameId) {
  auto* layer = new UserGuideScene();
  // The game id is set only after init succeeds. A failed init deletes the layer and yields null,
  // which scene() then leaves out of the scene.
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->gameId_ = gameId;
  layer->autorelease();
  return layer;
}

UserGuideScene::~UserGuideScene() {
  // startTarget_ was retained in init, so it is cleared and released here.
  if (startTarget_) {
    startTarget_->clear();
    startTarget_->release();
  }
}

bool UserGuideScene::init() {
  if (!CCLayer::init()) return false;
  setKeypadEnabled(true);
  // The demonstration's holes and enemies.
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("game_ui.plist", "game_ui.png");

  if (CCSprite* bg = CCSprite::create("bg.jpg")) {
    bg->setPosition(VisibleRect::center());
    addChild(bg, 0);
  }
  const bool boy = GameConfig::getInstance()->gender() == 1;
  if (CCSprite* hint = CCSprite::createWithSpriteFrameName(boy ? "label_hint_for_boy" : "label_hint_for_girl")) {
    hint->setPosition(VisibleRect::pointAt(0.5f, 0.16f));
    addChild(hint, 1);
  }

  startItem_ = MenuItemFactory::createZoomMenu(makeButtonImage("cap_start", "bg_red", CCSize(245, 100)),
                                               makeButtonImage("cap_start", "bg_red", CCSize(245, 100)), 1.1f);
  // The start button's handler runs through a MenuTarget, which the retain below keeps alive for
  // the layer's lifetime.
  startTarget_ = MenuTarget::create([this](CCObject*) { tapStart(); });
  startTarget_->retain();
  startItem_->setTarget(startTarget_, menu_selector(MenuTarget::invoke));
  startItem_->setPosition(VisibleRect::pointAt(0.5f, 0.08f));
  CCMenu* menu = CCMenu::createWithItem(startItem_);
  menu->setPosition(ccp(0, 0));
  addChild(menu, 10);

  // Hole positions are fractions of a 640 by 960 layout; init fails when the box cannot be made.
  HoleBox* box = HoleBox::create({ccp(322.0f / 640, 366.0f / 960), ccp(442.0f / 640, 206.0f / 960)});
  if (!box) return false;
  addChild(box, 5, kHoleBoxTag);
  // Enemy touches are turned off during the demonstration.
  box->setEnemiesTouchEnabled(false);

  if (CCSprite* title = CCSprite::createWithSpriteFrameName("title")) {
    title->setPosition(VisibleRect::pointAt(0.5f, 0.7f));
    addChild(title, 1);
  }

  // A demonstration level: one enemy, passed by a single hit, with levelTime INT_MAX for no
  // practical time limit, loverProbability 1 and lifeProbability 0.
  level_.level = 0;
  level_.passByHits = true;
  level_.passMark = 1;
  level_.levelTime = INT_MAX;
  level_.scoreUnit = 10;
  level_.comboAddition = 0;
  level_.loverProbability = 1.0f;
  level_.lifeProbability = 0;
  level_.comeOutPolicy = "timing";
  level_.maxComeOutAtOnce = 2;
  level_.totalEnemy = 1;
  level_.lifeTime = 100000;
  level_.showHint = true;
  // The level is passed by address; level_ is a member, so it outlives this call.
  box->setLevelConfig(&level_);
  return true;
}

void UserGuideScene::onEnter() {
  CCLayer::onEnter();
  // Enemies start coming out only once the layer is on stage, and onExit stops them before the
  // layer leaves.
  if (auto* box = dynamic_cast<HoleBox*>(getChildByTag(kHoleBoxTag))) box->startComeOut();
}

void UserGuideScene::onExit() {
  if (auto* box = dynamic_cast<HoleBox*>(getChildByTag(kHoleBoxTag))) box->stopComeOut();
  CCLayer::onExit();
}

void UserGuideScene::keyBackClicked() {
  exitGame();
}

void UserGuideScene::tapStart() {
  // Opens the play scene with the game id returned by the first-launch game start.
  CCDirector::sharedDirector()->replaceScene(GameScene::scene(gameId_));
}
