#pragma once
// The mini game's host screen ("moatkeep"): a full-screen screen holding the game view that starts
// the game's application the first time it appears, hides the status bar while shown, and shuts
// the game down when it goes. The game reaches it only through its bridge, which holds it weakly.

#include <memory>
#include <optional>
#include <string>

#include "Game/moatkeep/Classes/AppDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace cocos2d {
class EAGLView;
}

class THMoatkeepViewController : public platform::ViewController, public GameHostScreen {
 public:
  THMoatkeepViewController();
  ~THMoatkeepViewController() override;

  std::string className() const override { return "THMoatkeepViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // GameHostScreen
  void popGameView() override;

  bool gameRunning() const { return gameRunning_; }
  cocos2d::EAGLView* glView() const { return glView_; }
  bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }

 private:
  bool gameRunning_ = false;
  bool wantsFullScreenLayout_ = false;
  cocos2d::EAGLView* glView_ = nullptr;
  // Shows the director's frames (the game draws outside the view tree).
  std::shared_ptr<platform::View> sceneView_;
};

// Installs the game into the app: the host screen's class, the adapters of the game's server
// calls and avatar downloads, and the bridge's way to open app screens.
class THTogetherModule {
 public:
  static void install();
  // The game's one application object (made when the app starts).
  static AppDelegate& application();
  // What the game shows, for the host's state: "none" (not running), "loading", "guide", "home",
  // "card" (a level card), "playing", "paused" (behind its pause dialog) or "dialog" (another one).
  static std::string gameState();
  // Taps one of the game's controls for the host (see THMoatkeepGameControl.cpp); the reason when
  // the control is not there.
  static std::optional<std::string> gameAction(const std::string& action);
  // The home scene as the player sees it: the couple's week scores, the medal, the power, the
  // rows of the lists shown so far; null when home is not showing.
  static platform::Value gameHome();
};
