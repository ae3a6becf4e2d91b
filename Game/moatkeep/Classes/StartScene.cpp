/*
 * Runs the start screen. init loads the sprite sheets and builds the start and back buttons plus a
 * retry dialog and an alert dialog. requestStart sends the gamestart request through starter_. A
 * success dismisses the waiting dialog and replaces the scene with GameScene for the returned game
 * id, while a failure shows one of the two dialogs. With autoStart the menu starts hidden and
 * onEnter sends the request once; the menu appears when a dialog is closed without retrying.
 */
#include "Game/moatkeep/Classes/StartScene.h"

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"

using namespace cocos2d;

// The uploader reports back to this layer through onResponseFinished and onResponseFailed.
StartScene::StartScene(bool autoStart) : starter_("twyn_hm_set", "gamestart"), autoStart_(autoStart) {
  starter_.setListener(this);
}

StartScene::~StartScene() {
  // The targets' callbacks capture this, so they are cleared before the retain taken in init is
  // dropped.
  for (MenuTarget* target : {startTarget_, backTarget_}) {
    if (target) {
      target->clear();
      target->release();
    }
  }
}

CCScene* StartScene::scene(bool autoStart) {
  CCScene* scene = CCScene::create();
  if (StartScene* layer = create(autoStart)) scene->addChild(layer, 0, kLayerTag);
  return scene;
}

StartScene* StartScene::create(bool autoStart) {
  auto* layer = new StartScene(autoStart);
  return finishCreate(layer, layer->init());
}

bool StartScene::init() {
  if (!CCLayer::init()) return false;
  CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  frames->addSpriteFramesWithFile("home_ui.plist");
  frames->addSpriteFramesWithFile("game_ui.plist", "game_ui.png");
  if (CCSprite* bg = CCSprite::create("bg.jpg")) {
    bg->setPosition(VisibleRect::center());
    addChild(bg, -1);
  }
  CCMenuItemSprite* startItem = CustomDialogFactory::createButton("cap_restart", "bg_red");
  CCMenuItemSprite* backItem = CustomDialogFactory::createButton("cap_back_home", "bg_yellow");
  CCMenu* menu = CCMenu::create();
  // Without both button images the menu stays empty, but the dialogs are still built.
  if (startItem && backItem) {
    startTarget_ = MenuTarget::create([this](CCObject* sender) { onStartButton(sender); });
    backTarget_ = MenuTarget::create([this](CCObject* sender) { onBackButton(sender); });
    startTarget_->retain();
    backTarget_->retain();
    startItem->setTarget(startTarget_, menu_selector(MenuTarget::invoke));
    backItem->setTarget(backTarget_, menu_selector(MenuTarget::invoke));
    menu->addChild(startItem);
    menu->addChild(backItem);
    menu->alignItemsVerticallyWithPadding(30);
  }
  menu->setPosition(VisibleRect::center());
  menu->setVisible(!autoStart_);
  addChild(menu, 1, kMenuTag);

  LabelDialog* retry = CustomDialogFactory::createRetryDialog(this, StringUtils::getResString("server_error"));
  LabelDialog* alert = CustomDialogFactory::createAlertDialog(this, StringUtils::getResString("network_error"));
  retry->clickListener = this;
  alert->clickListener = this;
  addChild(retry, 1000, kRetryDialogTag);
  addChild(alert, 1000, kAlertDialogTag);
  return true;
}

void StartScene::onEnter() {
  CCLayer::onEnter();
  // started_ keeps a later onEnter of the same layer from sending another request.
  if (autoStart_ && !started_) {
    started_ = true;
    requestStart();
  }
}

void StartScene::requestStart() {
  // The call is ignored while a request is pending, so repeated taps or a retry during the upload
  // send only one request.
  if (starter_.isUploading()) return;
  CustomDialogFactory::showWaitingDialog(this, nullptr, nullptr);
  starter_.uploadData(nullptr);
}

void StartScene::onStartButton(CCObject*) {
  GameSound::playTapEffect();
  requestStart();
}

void StartScene::onBackButton(CCObject*) {
  GameSound::playTapEffect();
  exitGame();
}

void StartScene::onResponseFinished(const std::string&, GameStartInfo* data) {
  CustomDialogFactory::dismissWaitingDialog(this);
  CCDirector::sharedDirector()->replaceScene(GameScene::scene(data->gameid));
}

void StartScene::onResponseFailed(int code, const std::string&, GameStartInfo*, const std::string& message) {
  CustomDialogFactory::dismissWaitingDialog(this);
  // These four codes show the alert dialog. For 519, or when the message is empty, it shows the
  // network_error text; otherwise it shows the server's message. Every other code shows the retry
  // dialog with server_error.
  if (code == -61300 || code == -61033 || code == -61011 || code == 519) {
    auto* alert = dynamic_cast<LabelDialog*>(getChildByTag(kAlertDialogTag));
    alert->setMessage(code == 519 || message.empty() ? StringUtils::getResString("network_error").c_str()
                                                     : message.c_str());
    alert->show();
  } else {
    auto* retry = dynamic_cast<LabelDialog*>(getChildByTag(kRetryDialogTag));
    retry->setMessage(StringUtils::getResString("server_error").c_str());
    retry->show();
  }
}

bool StartScene::onClick(Dialog* dialog, int slot) {
  GameSound::playTapEffect();
  // Only the first button of the retry dialog retries. Any other button of either dialog brings
  // back the start and back menu.
  if (dialog->getTag() == kRetryDialogTag && slot == 0) {
    requestStart();
  } else {
    // Cancel or OK: the player may start again or leave.
    if (CCNode* menu = getChildByTag(kMenuTag)) menu->setVisible(true);
  }
  return true;
}
