/*
 * Implements the game's host screen and the module around it. install registers the screen
 * classes, the push handler, the store's entities, the native adapters and the bridge's screen
 * opener. gameState reads the running scene by layer tags. The controller builds its GL view and
 * scene view in viewDidLoad, starts the game on its first appearance and shuts it down in its
 * destructor, but only when it started it.
 */
#include "app/together/THMoatkeepViewController.h"

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "Game/moatkeep/Classes/LoadingScene.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/together/THAppWebviewController.h"
#include "app/together/THGameMsgReceiveHandler.h"
#include "app/together/THNativeAdapters.h"
#include "app/together/THOfflineAppViewController.h"
#include "app/together/THPlayTogetherDataBase.h"
#include "app/together/THPlayTogetherListViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {
// The game's application object lives as long as the process, made before the entry function.
AppDelegate gMoatkeepApplication;

// The game's frames on the screen: the director draws its running scene into a picture of the GL
// view's frame, which this view shows whenever the screen is drawn. Touches go to the GL view.
class THMoatkeepSceneView : public platform::View {
 public:
  using platform::View::View;
  // Draws nothing when there is no current image context or the director renders no frame. The
  // previous contents then stay until the next draw.
  void drawRect(const platform::Rect&) override {
    auto context = platform::ImageContext::current();
    auto* director = cocos2d::CCDirector::sharedDirector();
    auto frame = director ? director->renderRunningScene() : nullptr;
    if (context && frame) frame->drawInRect(*context, bounds());
  }
};
}  // namespace

// Every call returns the same process-wide object.
AppDelegate& THTogetherModule::application() {
  return gMoatkeepApplication;
}

void THTogetherModule::install() {
  auto& registry = platform::ClassRegistry::shared();
  // Each type is registered under a name, so screens and handlers can later be made from that
  // name.
  registry.registerType<platform::ViewController, THMoatkeepViewController>("THMoatkeepViewController");
  // Play together: the list, the web-app host, the local page screen, the store's entity and the
  // handler of push 102.
  registry.registerType<platform::ViewController, THPlayTogetherListViewController>(
      THPlayTogetherListViewController::kClassName);
  registry.registerType<platform::ViewController, THAppWebviewController>(THAppWebviewController::kClassName);
  registry.registerType<platform::ViewController, THOfflineAppViewController>(THOfflineAppViewController::kClassName);
  registry.registerType<THRemoteNotificationHandler, THGameMsgReceiveHandler>("THGameMsgReceiveHandler");
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THPlayTogetherDataBase::addEntitiesToModel);
  CgiTaskNativeProxy::setAdapterFactory([] { return std::make_shared<THServiceNativeAdapter>(); });
  ImageDownloadNativeProxy::setAdapterFactory([] { return std::make_shared<THImageDownloadNativeAdapter>(); });
  // Screen requests from the game are dropped when there is no shared navigator. Otherwise the
  // identifier and object go to the navigator as they are.
  GameHostBridge::setScreenOpener([](const std::string& identifier, const platform::Value& object) {
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->navigateWithIdentifier(identifier, object, true);
    }
  });
}

// The checks run in order, so the first match decides: loading, guide and home come before the
// game layer. Inside the game, a level-up dialog wins over pause, and pause wins over other
// dialogs. For example, a paused game with the level card showing reports "card".
std::string THTogetherModule::gameState() {
  cocos2d::CCScene* scene = cocos2d::CCDirector::sharedDirector()->getRunningScene();
  if (!scene) return "none";
  if (scene->getChildByTag(LoadingScene::kLayerTag)) return "loading";
  if (scene->getChildByTag(UserGuideScene::kLayerTag)) return "guide";
  if (scene->getChildByTag(HomeScene::kLayerTag)) return "home";
  auto* game = dynamic_cast<GameScene*>(scene->getChildByTag(GameScene::kLayerTag));
  if (!game) return "none";
  if (game->getChildByTag(GameScene::kLevelUpDialogTag)) return "card";
  if (game->isPaused()) return "paused";
  return game->openDialogs() > 0 ? "dialog" : "playing";
}

THMoatkeepViewController::THMoatkeepViewController() = default;

// gameRunning_ is set only by viewWillAppear, so only the screen that ran the game tears it down.
THMoatkeepViewController::~THMoatkeepViewController() {
  // A screen that never showed (made only to be looked at) leaves the game that another runs alone.
  if (!gameRunning_) return;
  // The game is exited before the audio engine ends and the director's pending end is run.
  exitGame();
  CocosDenshion::SimpleAudioEngine::end();
  // Carries out the director's pending end now.
  cocos2d::CCDirectorCaller::sharedDirectorCaller()->doCaller(nullptr);
}

void THMoatkeepViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const platform::Rect bounds = platform::Screen::mainScreen()->bounds();
  // The GL view takes the main screen's bounds, converted to float, at creation. The scene view
  // below is sized from the same bounds.
  glView_ = cocos2d::EAGLView::viewWithFrame(
      cocos2d::CCRect(static_cast<float>(bounds.origin.x), static_cast<float>(bounds.origin.y),
                      static_cast<float>(bounds.size.width), static_cast<float>(bounds.size.height)),
      cocos2d::kEAGLColorFormatRGBA8, cocos2d::kEAGLDepthComponent16, false, nullptr, false, 0);
  wantsFullScreenLayout_ = true;
  sceneView_ = std::make_shared<THMoatkeepSceneView>(platform::Rect(0, 0, bounds.size.width, bounds.size.height));
  // The picture takes no touches, so they go past it to the GL view.
  sceneView_->setUserInteractionEnabled(false);
  view()->addSubview(sceneView_);
}

void THMoatkeepViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  if (auto app = platform::Application::sharedApplication()) app->setStatusBarHidden(true);
  // Guards against starting the game twice when the screen reappears, for example after a screen
  // above it is popped.
  if (gameRunning_) return;
  AppDelegate* game = AppDelegate::shared();
  if (!game) return;
  // The bridge is given this screen as the game's GameHostScreen. gameRunning_ is set only after
  // run(), so a missing AppDelegate makes the next appearance try again.
  game->hostBridge = std::make_shared<GameHostBridge>(std::dynamic_pointer_cast<GameHostScreen>(sharedController()));
  THAppDelegate::setNeedResumeCocosGame(true);
  game->run();
  gameRunning_ = true;
}

void THMoatkeepViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  // The game fills the whole screen, the status bar's place included.
  if (auto window = view()->window(); window && sceneView_)
    sceneView_->setFrame(view()->convertRectFromView(window->bounds(), window.get()));
}

void THMoatkeepViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // Brings the status bar back, undoing what viewWillAppear hid.
  if (auto app = platform::Application::sharedApplication()) app->setStatusBarHidden(false);
}

void THMoatkeepViewController::popGameView() {
  // Does nothing when the screen is not inside a navigation controller.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
