#pragma once
// The game's application object (one per process, made by the app's static initialiser), the
// bridge through which the game reaches the app (leave, share a score, analytics, vibration),
// exitGame and makeButtonImage.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/engine/cocos2d.h"
#include "platform/foundation/Value.h"

namespace cocos2d::extension {
class CCScale9Sprite;
}

// The screen that hosts the game view; the bridge holds it weakly.
class GameHostScreen {
 public:
  virtual ~GameHostScreen() = default;
  // Leaves the game screen (animated).
  virtual void popGameView() = 0;
};

class GameHostBridge {
 public:
  // Opens an app screen by its navigator identifier (set by the app when it installs the game).
  using ScreenOpener = std::function<void(const std::string& identifier, const platform::Value& object)>;
  static void setScreenOpener(ScreenOpener opener);

  explicit GameHostBridge(std::weak_ptr<GameHostScreen> host) : host_(std::move(host)) {}

  // Nothing once the host screen is gone.
  void popGameView();
  // "anniversaryShared" with {"score": score, "rank": rank}.
  void shareScore(int score, int rank);
  // A key-value analytics event; {key: value} only when both are given.
  void trackEvent(const char* name, const char* key, const char* value);
  void vibrate();

  // Every event tracked through a bridge ("name" or "name key=value"), oldest first (at most 256).
  static const std::vector<std::string>& trackedEvents();
  static void resetForTesting();

 private:
  std::weak_ptr<GameHostScreen> host_;
};

// A display resource: a size and a directory.
struct GameResource {
  cocos2d::CCSize size;
  char directory[100];
};
extern const GameResource kSmallResource;
extern const GameResource kMediumResource;
extern const GameResource kLargeResource;
extern const GameResource kExtraLargeResource;

class AppDelegate : public cocos2d::CCApplication {
 public:
  static constexpr float kDesignWidth = 640;
  static constexpr float kDesignHeight = 960;
  // The tag of the play scene's layer in its scene.
  static constexpr int kPlayLayerTag = 43707;

  AppDelegate();
  ~AppDelegate() override;
  static AppDelegate* shared();

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  // The folder holding the resource directories ("iphonehd", "config"); relative names when empty.
  static void setResourceRoot(std::string root);
  static std::vector<std::string> searchPaths();
  // The first scene; the loading scene unless set.
  static void setFirstSceneFactory(std::function<cocos2d::CCScene*()> factory);
  // The scene the play scene goes back to; a fresh loading scene unless set.
  static void setHomeSceneFactory(std::function<cocos2d::CCScene*()> factory);
  static cocos2d::CCScene* homeScene();

  std::shared_ptr<GameHostBridge> hostBridge;
};

// Frees the enemy kinds, ends the director and leaves the host screen.
void exitGame();

// A captioned button: the background frame as a nine-slice sprite of `size` with the caption
// frame centred on it.
cocos2d::extension::CCScale9Sprite* makeButtonImage(const char* caption, const char* background,
                                                    const cocos2d::CCSize& size);
