/*
 * A gtest fixture whose SetUp builds the world in a fixed order: a manual clock first, then the
 * base loopback setup, the resource server, the devserver's play-together entries, the network
 * settings, the saved home model and, last, a navigation controller in a UITester window. TearDown
 * undoes this roughly in reverse and drains the download centre's unpack queue first. Tests use
 * waitFor to pump the UI until a condition holds, withTogether to touch the devserver state under
 * its lock, and expectPicture to compare the window with a golden image. DownloadRecorder turns
 * the download centre's notifications into plain vectors that tests can inspect.
 */
#pragma once
// The play-together tests' world: the request framework against the devserver on loopback, the
// resource server serving devserver/fixtures/together under "/together/" with the standard
// entries pointing at it, the couple's store with the entity, the couple's home info, a window
// with the navigator, and the loopback host allowed for pages and packages.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/richtext/emoji/THProgressBar.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/together/THMoatkeepViewController.h"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "app/together/THPlayTogetherDataBase.h"
#include "app/together/THPlayTogetherSettings.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiPlayTogether.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/FontEngine.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace togethertest {

using platform::Value;

// Names of the download notifications with their app id, in the order posted; progress values.
class DownloadRecorder {
 public:
  // Each callback captures this, so a recorder has to stay where it was constructed for as long as
  // notifications can arrive.
  DownloadRecorder() {
    auto& center = platform::NotificationCenter::defaultCenter();
    tokens_.push_back(center.addObserverForName(
        THOfflineAppDownloadCenter::kProgressNotification, Value(), [this](const platform::Notification& n) {
          // A progress notification whose object is not a dictionary adds no entry to progress.
          if (!n.object.isDictionary()) return;
          progress.push_back(n.object[THOfflineAppDownloadCenter::kProcessKey].doubleValue());
        }));
    tokens_.push_back(center.addObserverForName(THOfflineAppDownloadCenter::kCompleteNotification, Value(),
                                                [this](const platform::Notification& n) {
                                                  // A completion without a string app id records
                                                  // nothing, whereas every error records an entry.
                                                  if (n.object.isString()) events.push_back("ok:" + n.object.string());
                                                }));
    tokens_.push_back(center.addObserverForName(
        THOfflineAppDownloadCenter::kErrorNotification, Value(), [this](const platform::Notification& n) {
          // A failure may come without an app id.
          events.push_back(n.object.isString() ? "fail:" + n.object.string() : std::string("fail"));
        }));
  }
  // For example, a completion for "12" followed by an error without an id gives {"ok:12", "fail"}.
  std::vector<std::string> events;
  std::vector<double> progress;

 private:
  std::vector<platform::NotificationCenter::ObserverToken> tokens_;
};

class TogetherLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // Created before everything else and reset last in TearDown, so the manual clock covers every
    // part the fixture starts.
    clockScope = std::make_unique<platform::ManualClockScope>();
    CgiLoopbackTest::SetUp();
    platform::FontEngine::setDeterministicMetrics(true);
    THTogetherModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    // Like any ASSERT in SetUp, a failure here returns early, and the rest of the world is not
    // built.
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    resources.mount("/together/", platform::testing::sourceDir() / "devserver/fixtures/together");
    ASSERT_TRUE(resources.start());
    // Ends in "/together/", so tests append relative paths such as "web/lovegame.html".
    base = resources.urlFor("/together/");
    // withWorld returns whatever its callback returns (withTogether relies on this), which is why
    // the callback returns 0 here.
    backend->withWorld([this](CgiCoupleWorld& w) {
      w.playTogether = CgiPlayTogether::standard(base);
      return 0;
    });
    // Names only the host and no port, so the resource server is allowed on whatever port it was
    // given.
    THPlayTogetherSettings::setAllowedWebHosts({"127.0.0.1"});
    THPlayTogetherSettings::setPackageHosts({"127.0.0.1"});
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setNickname(std::string("小明 & 朋友"));
    home->userInfo->setSex(1);
    home->userInfo->setPortraitUrl(std::string("http://127.0.0.1/head/10001.png"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10002"));
    home->pairInfo->setNickname(std::string("小红"));
    home->pairInfo->setSex(2);
    home->pairInfo->setPortraitUrl(std::string("http://127.0.0.1/head/10002.png"));
    // Stored under the home key, so code that reads home data from the data centre sees users
    // 10001 and 10002.
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    tester = std::make_unique<platform::UITester>();
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester->setRootViewController(nav);
    // Pumps once so the root controller is in place before the test body runs.
    tester->pump(0.1);
  }
  void TearDown() override {
    // Drained first, so no unpack is still running while the window, the request manager or the
    // servers are torn down.
    THOfflineAppDownloadCenter::sharedCenter()->unpackQueue()->waitUntilAllOperationsAreFinished();
    tester.reset();
    SNSHttpRequestManager::resetForTesting();
    resources.stop();
    platform::FontEngine::setDeterministicMetrics(false);
    CgiLoopbackTest::TearDown();
    clockScope.reset();
  }

  // Returns false if the condition still fails after 15 seconds; callers wrap it in ASSERT_TRUE.
  bool waitFor(const std::function<bool()>& condition) {
    return tester->waitUntil(condition, std::chrono::seconds(15));
  }
  // The devserver's play-together state, read or changed under the backend's lock (its threads
  // answer the app's requests meanwhile).
  template <class F>
  auto withTogether(F&& f) {
    // f is captured by reference and runs under the backend's lock; its result is passed straight
    // back.
    return backend->withWorld([&](CgiCoupleWorld& w) { return f(w.playTogether); });
  }
  std::filesystem::path appDir(const std::string& id) const {
    return THOfflineAppDownloadCenter::getAppDirPathWithAppID(id);
  }
  void expectPicture(const char* name) {
    // Pumps first so that pending layout appears in the picture.
    tester->pump(0.1);
    auto picture = platform::ViewRenderer::imageOfView(*tester->window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture,
                                           platform::testing::sourceDir() / "app/together/tests/golden" / name);
  }

  std::unique_ptr<platform::ManualClockScope> clockScope;
  HttpResourceServer resources;
  std::string base;
  std::shared_ptr<THHomeInfo> home;
  std::unique_ptr<platform::UITester> tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

}  // namespace togethertest
