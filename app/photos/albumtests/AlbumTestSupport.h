/*
 * Builds a fixture that runs the album screens against a loopback devserver with one shared store,
 * account and navigator per test. SetUp starts the resource server, renders two gradient PNGs,
 * resets and registers the data model, opens the couple's store, and saves a home info naming both
 * partners before rooting a hidden-bar navigation controller in the tester. Tests then call
 * seedAlbum to serve pictures and fill the devserver's album, open to push a screen by identifier,
 * and waitFor to poll a condition. TearDown stops the resource server before the base fixture is
 * torn down.
 */
#pragma once
// The album screens against the devserver on loopback: account 10001 paired with 10002, the
// couple's store with the album and the love records, the album screens registered with the
// navigator, a real-clock UI tester, and a resource server serving the album's pictures.

#include <gtest/gtest.h>

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/albumscreen/THAlbumModule.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "devserver/HttpResourceServer.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"

namespace albumtest {

// Counts how a picture view's loads ended.
class LoadOverRecorder : public THGetTouchImageDelegate {
 public:
  // Each call raises exactly one counter, chosen by success; the size is ignored.
  void imageViewLoadImageOver(THGetTouchImageView&, bool success, platform::Size) override {
    (success ? successes : failures)++;
  }
  int successes = 0;
  int failures = 0;
};

class AlbumLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // Started first, so urlFor and put work for seedAlbum and the tests; a failed start ends SetUp
    // here.
    ASSERT_TRUE(resources.start());
    largePng = capturetest::pngOf(capturetest::gradient(400, 300));
    smallPng = capturetest::pngOf(capturetest::gradient(100, 75));
    // The reset comes before registration and model naming, so both act on a fresh data model.
    SNSCoreData::resetForTesting();
    THAlbumDataBase::registerModel();
    THLoveRecordsModule::install();
    THAlbumModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    // The file name pairs the same two uins that the home info below carries.
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    // The account reads as logged in, with uin 10001.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10002"));
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    // One pump lets the root controller appear before any test acts.
    tester.pump();
  }
  void TearDown() override {
    resources.stop();
    CgiLoopbackTest::TearDown();
  }

  // n photos in the devserver's album, photo i (0 oldest) with base "<resources>/p<i>_" and its
  // pictures served; lloc 1000 + i.
  void seedAlbum(int n) {
    // Photo i gets lloc 1000 + i and time 1700000000 + i, so a higher index is newer. For i = 3
    // the server holds /p3_800 (the 400x300 picture) and /p3_200 (the 100x75 one), and the base
    // ends in "/p3_".
    std::vector<CgiCoupleWorld::AlbumPhoto> photos;
    for (int i = 0; i < n; ++i) {
      const std::string base = resources.urlFor("/p" + std::to_string(i) + "_");
      resources.put("/p" + std::to_string(i) + "_800", largePng, "image/png");
      resources.put("/p" + std::to_string(i) + "_200", smallPng, "image/png");
      photos.push_back({1000u + static_cast<uint64_t>(i), base, "照片" + std::to_string(i), 1700000000 + i});
    }
    // Replaces the whole album of 10001's couple, so calling again drops the earlier photos.
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.coupleOf(10001)->album = photos;
      return 0;
    });
  }
  std::vector<CgiCoupleWorld::AlbumPhoto> serverAlbum() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album; });
  }
  // How often the resource server was asked for path.
  size_t served(const std::string& path) {
    // Counts exact matches only, so "/p0_200" asked twice gives 2.
    const auto all = resources.servedPaths();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }
  // What a picture view is given to show url.
  static std::shared_ptr<THPreViewInfoObj> infoFor(const std::string& url) {
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr(url);
    return info;
  }
  // The tester runs on the real clock, so the 15 seconds are wall time.
  bool waitFor(const std::function<bool()>& condition) { return tester.waitUntil(condition, std::chrono::seconds(15)); }
  template <typename T>
  std::shared_ptr<T> open(const std::string& identifier, const platform::Value& object = platform::Value()) {
    navigator->navigateWithIdentifier(identifier, object, false);
    tester.pump(0.2);
    // Gives nullptr when the current controller is not a T.
    return std::dynamic_pointer_cast<T>(navigator->currentViewController());
  }

  HttpResourceServer resources;
  platform::Data largePng, smallPng;
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

}  // namespace albumtest
