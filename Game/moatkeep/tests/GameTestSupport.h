#pragma once
// The game's test fixture: a fresh engine on the manual clock with the game's own resources, the
// game's generator seeded, the application object, and server calls and avatar downloads answered
// by the test (FakeCgi, FakeImages) instead of the app.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/GameRandom.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"
#include "platform/foundation/Clock.h"
#include "platform/media/AudioServices.h"
#include "platform/testing/TestSupport.h"

namespace gametest {

struct CgiCall {
  std::string cgi;
  std::string command;
  std::map<std::string, std::string> params;
  CgiTaskNativeProxy* proxy = nullptr;  // null once the proxy went away
};

class FakeCgi {
 public:
  std::vector<std::shared_ptr<CgiCall>> calls;
  // Set: every call fails with this code inside the send, as a request the app cannot send does.
  std::optional<int> failAtOnce;

  void install() {
    CgiTaskNativeProxy::setAdapterFactory([this] { return std::make_shared<Adapter>(this); });
  }
  // Answers the call (the latest by default) unless its proxy is gone; false when it was gone.
  bool succeed(const std::string& data, int index = -1) {
    CgiCall& call = at(index);
    if (!call.proxy) return false;
    CgiTaskNativeProxy* proxy = call.proxy;
    call.proxy = nullptr;
    proxy->notifySuccess(data);
    return true;
  }
  bool fail(int code, const std::string& message, int index = -1) {
    CgiCall& call = at(index);
    if (!call.proxy) return false;
    CgiTaskNativeProxy* proxy = call.proxy;
    call.proxy = nullptr;
    proxy->notifyFailure(code, message);
    return true;
  }
  CgiCall& at(int index) { return *calls.at(index < 0 ? calls.size() - 1 : static_cast<size_t>(index)); }

 private:
  class Adapter : public CgiTaskAdapter {
   public:
    explicit Adapter(FakeCgi* owner) : owner_(owner) {}
    void requestStandardCgi(const std::string& cgi, const std::string& command,
                            const std::map<std::string, std::string>& params, CgiTaskNativeProxy* proxy) override {
      call_ = std::make_shared<CgiCall>(CgiCall{cgi, command, params, proxy});
      owner_->calls.push_back(call_);
      if (const std::optional<int> code = owner_->failAtOnce) {
        call_->proxy = nullptr;
        // This adapter may be gone once the failure has been told.
        proxy->notifyFailure(*code, "");
      }
    }
    void detach() override {
      if (call_) call_->proxy = nullptr;
    }

   private:
    FakeCgi* owner_;
    std::shared_ptr<CgiCall> call_;
  };
};

class FakeImages {
 public:
  // Downloads of these URLs answer at once with a path, inside the request.
  std::map<std::string, std::string> cached;
  std::vector<std::string> requested, cancelled;
  // Downloads under way (the proxy is null once it went away).
  struct Waiting {
    std::string url;
    ImageDownloadNativeProxy* proxy = nullptr;
  };
  std::vector<std::shared_ptr<Waiting>> waiting;

  // Answers every download of the URL still under way; how many were answered.
  int finish(const std::string& url, const std::string& path) { return answer(url, &path); }
  int fail(const std::string& url) { return answer(url, nullptr); }

  void install() {
    ImageDownloadNativeProxy::setAdapterFactory([this] { return std::make_shared<Adapter>(this); });
  }

 private:
  class Adapter : public ImageDownloadAdapter {
   public:
    explicit Adapter(FakeImages* owner) : owner_(owner) {}
    void downloadImage(const std::string& url, ImageDownloadNativeProxy* proxy) override {
      owner_->requested.push_back(url);
      if (auto it = owner_->cached.find(url); it != owner_->cached.end()) {
        proxy->notifySuccess(it->second);
        return;
      }
      waiting_ = std::make_shared<Waiting>(Waiting{url, proxy});
      owner_->waiting.push_back(waiting_);
    }
    void cancel(const std::string& url) override { owner_->cancelled.push_back(url); }
    void detach() override {
      if (waiting_) waiting_->proxy = nullptr;
    }

   private:
    FakeImages* owner_;
    std::shared_ptr<Waiting> waiting_;
  };

  int answer(const std::string& url, const std::string* path) {
    int n = 0;
    for (const auto& w : std::vector<std::shared_ptr<Waiting>>(waiting)) {
      if (w->url != url || !w->proxy) continue;
      ImageDownloadNativeProxy* proxy = w->proxy;
      w->proxy = nullptr;
      if (path) {
        proxy->notifySuccess(*path);
      } else {
        proxy->notifyFailure(404, "not found");
      }
      ++n;
    }
    return n;
  }
};

class GameTest : public ::testing::Test {
 protected:
  static constexpr double kNoTimerFrames = 1e6;

  void SetUp() override {
    reset();
    AppDelegate::setResourceRoot((platform::testing::sourceDir() / "Game/moatkeep/Resources").string());
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths(AppDelegate::searchPaths());
    cocos2d::CCEGLView::sharedOpenGLView()->setDesignResolutionSize(640, 960, cocos2d::kResolutionNoBorder);
    cocos2d::CCDirector::sharedDirector()->setAnimationInterval(kNoTimerFrames);
    GameRandom::seed(53);
    cgi.install();
    images.install();
  }

  void TearDown() override {
    reset();
    CgiTaskNativeProxy::setAdapterFactory(nullptr);
    ImageDownloadNativeProxy::setAdapterFactory(nullptr);
  }

  static void reset() {
    using namespace cocos2d;
    // Downloads a test left under way go with it.
    ImageDownloadNativeProxy::cancelAll();
    CCDirector::purgeSharedDirectorForTesting();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCFileUtils::purgeFileUtils();
    CCUserDefault::purgeSharedUserDefault();
    CCEGLView::resetForTesting();
    CocosDenshion::SimpleAudioEngine::end();
    CCPoolManager::sharedPoolManager()->pop();
    VisibleRect::resetForTesting();
    GameConfig::resetForTesting();
    GameSound::resetForTesting();
    GameHostBridge::resetForTesting();
    AppDelegate::setResourceRoot("");
    platform::AudioServices::resetForTesting();
  }

  // The game's sheets, as the scenes load them.
  static void loadSheets() {
    auto* frames = cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("home_ui.plist"));
    ASSERT_TRUE(frames->addSpriteFramesWithFile("game_ui.plist", "game_ui.png"));
  }

  // One director pass after dt seconds on the manual clock.
  void pass(double dt) {
    clock_->advanceSeconds(dt);
    cocos2d::CCDirector::sharedDirector()->mainLoop();
  }
  // Passes of `step` seconds until `seconds` have gone by.
  void run(double seconds, double step = 1.0 / 60) {
    for (double t = 0; t + 1e-9 < seconds; t += step) pass(step);
  }

  // A tap (began, ended) at a design point.
  static void tap(const cocos2d::CCPoint& p, int id = 1) {
    auto* touches = cocos2d::CCDirector::sharedDirector()->getTouchDispatcher();
    touches->dispatch(cocos2d::CCTouchDispatcher::kBegan, id, p);
    touches->dispatch(cocos2d::CCTouchDispatcher::kEnded, id, p);
  }
  // The world point at the middle of a node.
  static cocos2d::CCPoint middleOf(const cocos2d::CCNode* node) {
    return node->convertToWorldSpace(
        cocos2d::CCPoint(node->getContentSize().width / 2, node->getContentSize().height / 2));
  }
  static std::vector<std::string> audioLog() { return CocosDenshion::SimpleAudioEngine::sharedEngine()->log(); }

  static std::string dataPath(const std::string& name) {
    return (platform::testing::sourceDir() / "Game/moatkeep/tests/data" / name).string();
  }

  // Searches a temporary folder first, holding the test data file under the name the game reads.
  static void useTestData(const std::string& asName, const std::string& file) {
    const auto dir = platform::testing::tempDir() / "cfg";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(dataPath(file), dir / asName, std::filesystem::copy_options::overwrite_existing);
    auto paths = AppDelegate::searchPaths();
    paths.insert(paths.begin(), dir.string());
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths(paths);
  }

  platform::ManualClockScope clock_;
  AppDelegate app_;
  FakeCgi cgi;
  FakeImages images;
};

}  // namespace gametest
