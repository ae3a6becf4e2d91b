/*
 * Implements the game's application object and its bridge to the hosting app. A process-wide
 * AppDelegateGlobals record holds the screen opener, the capped event log, the resource root and
 * the optional scene factories. GameHostBridge and AppDelegate's static setters fill it in, and
 * applicationDidFinishLaunching reads it when it sets up the view, search paths and first scene.
 * The background and foreground hooks treat a running GameScene, found by its tag, apart from
 * other scenes. exitGame and makeButtonImage are free helpers for leaving the game and building
 * captioned nine-slice buttons.
 */
#include "Game/moatkeep/Classes/AppDelegate.h"

#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "analytics/EVR.h"
#include "platform/media/AudioServices.h"

using namespace cocos2d;

// Only kMediumResource is read in this file; it gives the search directory and the content scale.
const GameResource kSmallResource = {CCSize(320, 480), "iphone"};
const GameResource kMediumResource = {CCSize(640, 960), "iphonehd"};
const GameResource kLargeResource = {CCSize(768, 1024), "ipad"};
const GameResource kExtraLargeResource = {CCSize(1536, 2048), "ipadhd"};

namespace {

struct AppDelegateGlobals {
  GameHostBridge::ScreenOpener opener;
  std::vector<std::string> events;
  std::string resourceRoot;
  std::function<CCScene*()> firstScene;
  std::function<CCScene*()> homeScene;
};

// The record is allocated once and never destroyed, so calls made while static objects are torn
// down at exit can still use it.
AppDelegateGlobals& appDelegateGlobals() {
  static auto* globals = new AppDelegateGlobals();
  return *globals;
}

// trackEvent drops the oldest entry once the log would grow past this.
constexpr size_t kAppDelegateMaxEvents = 256;

}  // namespace

void GameHostBridge::setScreenOpener(ScreenOpener opener) {
  appDelegateGlobals().opener = std::move(opener);
}

void GameHostBridge::popGameView() {
  // Locks the weak host pointer, and does nothing once the screen is gone.
  if (auto host = host_.lock()) host->popGameView();
}

void GameHostBridge::shareScore(int score, int rank) {
  platform::Value object = platform::Value::emptyDictionary();
  object.set("score", score);
  object.set("rank", rank);
  // Without an installed opener the share is dropped.
  if (auto& opener = appDelegateGlobals().opener) opener("anniversaryShared", object);
}

void GameHostBridge::trackEvent(const char* name, const char* key, const char* value) {
  // props stays an empty Value unless key and value are both non-null. For example, ("open",
  // "from", "home") logs "open from=home" with {from: home}, while ("open", "from", nullptr) logs
  // just "open".
  if (!name) return;
  platform::Value props;
  std::string line = name;
  if (key && value) {
    props = platform::Value::emptyDictionary();
    props.set(key, value);
    line += std::string(" ") + key + "=" + value;
  }
  auto& events = appDelegateGlobals().events;
  events.push_back(line);
  // Pushes first and then trims, so the 257th entry evicts the oldest and 256 remain.
  if (events.size() > kAppDelegateMaxEvents) events.erase(events.begin());
  EVR::trackCustomKeyValueEvent(std::string(name), props);
}

void GameHostBridge::vibrate() {
  platform::AudioServices::playSystemSound(platform::kSystemSoundID_Vibrate);
}

const std::vector<std::string>& GameHostBridge::trackedEvents() {
  return appDelegateGlobals().events;
}

void GameHostBridge::resetForTesting() {
  appDelegateGlobals().events.clear();
  appDelegateGlobals().opener = nullptr;
  appDelegateGlobals().firstScene = nullptr;
  appDelegateGlobals().homeScene = nullptr;
}

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::shared() {
  return dynamic_cast<AppDelegate*>(CCApplication::sharedApplication());
}

void AppDelegate::setResourceRoot(std::string root) {
  appDelegateGlobals().resourceRoot = std::move(root);
}

std::vector<std::string> AppDelegate::searchPaths() {
  const std::string& root = appDelegateGlobals().resourceRoot;
  // For example, root "/res" gives {"/res/iphonehd", "/res/config"}, and an empty root gives the
  // two relative names.
  if (root.empty()) return {kMediumResource.directory, "config"};
  return {root + "/" + kMediumResource.directory, root + "/config"};
}

void AppDelegate::setFirstSceneFactory(std::function<CCScene*()> factory) {
  appDelegateGlobals().firstScene = std::move(factory);
}

void AppDelegate::setHomeSceneFactory(std::function<CCScene*()> factory) {
  appDelegateGlobals().homeScene = std::move(factory);
}

CCScene* AppDelegate::homeScene() {
  auto& factory = appDelegateGlobals().homeScene;
  // Each call builds a new scene.
  return factory ? factory() : LoadingScene::scene();
}

bool AppDelegate::applicationDidFinishLaunching() {
  CCDirector* director = CCDirector::sharedDirector();
  CCEGLView* view = CCEGLView::sharedOpenGLView();
  director->setOpenGLView(view);
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, kResolutionNoBorder);
  // Search paths are set before the first scene is created, so its resources resolve from them.
  CCFileUtils::sharedFileUtils()->setSearchPaths(searchPaths());
  director->setContentScaleFactor(
      std::min(kMediumResource.size.height / kDesignHeight, kMediumResource.size.width / kDesignWidth));
  director->setAnimationInterval(1.0 / 60);
  director->resume();
  auto& factory = appDelegateGlobals().firstScene;
  director->runWithScene(factory ? factory() : LoadingScene::scene());
  return true;
}

namespace {
GameScene* appDelegatePlayLayer() {
  CCScene* running = CCDirector::sharedDirector()->getRunningScene();
  // Returns null when no scene is running or when the tagged child is not a GameScene.
  return running ? dynamic_cast<GameScene*>(running->getChildByTag(AppDelegate::kPlayLayerTag)) : nullptr;
}
}  // namespace

void AppDelegate::applicationDidEnterBackground() {
  CCDirector* director = CCDirector::sharedDirector();
  // With a play layer, only the game is paused and animation stopped; the director is not paused
  // and the music is not touched here.
  if (GameScene* play = appDelegatePlayLayer()) {
    play->pauseGame();
    director->stopAnimation();
    return;
  }
  // Any other scene pauses the director, stops drawing and pauses the background music.
  director->pause();
  director->stopAnimation();
  CocosDenshion::SimpleAudioEngine::sharedEngine()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
  CCDirector* director = CCDirector::sharedDirector();
  director->startAnimation();
  // A paused game stays paused: animation restarts, but the director and the music are not
  // resumed.
  if (GameScene* play = appDelegatePlayLayer(); play && play->isPaused()) return;
  director->resume();
  CocosDenshion::SimpleAudioEngine::sharedEngine()->resumeBackgroundMusic();
}

void exitGame() {
  freeEnemyConfigs();
  // Enemy configs are freed before the director ends. The host screen is then left only when both
  // the app object and its bridge exist.
  CCDirector::sharedDirector()->end();
  if (AppDelegate* app = AppDelegate::shared(); app && app->hostBridge) app->hostBridge->popGameView();
}

extension::CCScale9Sprite* makeButtonImage(const char* caption, const char* background, const CCSize& size) {
  CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(background);
  extension::CCScale9Sprite* button =
      extension::CCScale9Sprite::createWithSpriteFrame(frame, CCRectMake(38, 38, 18, 18));
  if (!button) return nullptr;
  button->setPreferredSize(size);
  // The caption is optional, and it is centred using the content size after setPreferredSize.
  if (CCSprite* text = CCSprite::createWithSpriteFrameName(caption)) {
    button->addChild(text);
    text->setPosition(ccp(button->getContentSize().width / 2, button->getContentSize().height / 2));
  }
  return button;
}
