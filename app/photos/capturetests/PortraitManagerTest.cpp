// The couple's portraits from the resource server: one download serves every waiting cell in
// order, a held portrait answers inside the call, the cache can be forced to download again, and
// nothing of one couple reaches the next.

#include <gtest/gtest.h>

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace {

using capturetest::pngOf;
using capturetest::solid;

// Collects deliveries from every cell of a test in arrival order: events holds each cell's name,
// and images holds the picture at the same index.
struct PortraitLog {
  std::vector<std::string> events;
  std::vector<std::shared_ptr<platform::Image>> images;
};

// A delegate that writes its name and the delivered picture into a shared log. It holds the log by
// reference, so the fixture's log must outlive every cell.
class PortraitCell : public THUserPortraitManagerDelegate {
 public:
  PortraitCell(std::string name, PortraitLog& log) : name_(std::move(name)), log_(log) {}
  void managerDidLoadedWithPortraitImage(THUserPortraitManager&, const std::shared_ptr<platform::Image>& image) override {
    log_.events.push_back(name_);
    log_.images.push_back(image);
  }

 private:
  std::string name_;
  PortraitLog& log_;
};

// A local server serves three solid pictures, and the saved home record names owner.png and
// lover.png as the couple's portraits. The manager under test is the shared instance from
// sharedManager.
class PortraitManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(resources.start());
    resources.put("/head/owner.png", pngOf(solid(100, 100, 200, 0, 0)));
    resources.put("/head/lover.png", pngOf(solid(60, 80, 0, 0, 200)));
    resources.put("/head/next.png", pngOf(solid(50, 50, 0, 200, 0)));
    setCouple("/head/owner.png", "/head/lover.png");
  }
  // Stopping the server and draining the main run loop lets pending callbacks run out before the
  // next test.
  void TearDown() override {
    resources.stop();
    platform::RunLoop::main()->drain();
  }
  // Replaces the saved home record. Both portrait URLs point at the local server, so every request
  // shows up in served.
  void setCouple(const std::string& owner, const std::string& lover) {
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setPortraitUrl(resources.urlFor(owner));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setPortraitUrl(resources.urlFor(lover));
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  std::shared_ptr<PortraitCell> cell(const std::string& name) { return std::make_shared<PortraitCell>(name, log); }
  // Runs the main loop until done holds or 15 seconds pass, and returns false on a timeout.
  bool pump(const std::function<bool()>& done) {
    return platform::RunLoop::main()->runUntil(done, std::chrono::seconds(15));
  }
  // Counts how many times the server handed out path.
  size_t served(const std::string& path) const {
    auto all = resources.servedPaths();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }

  HttpResourceServer resources;
  PortraitLog log;
  std::shared_ptr<THUserPortraitManager> manager = THUserPortraitManager::sharedManager();
};

// Four cells ask before anything has arrived, and gone is then removed. Only a and b wait for the
// owner's download, so three deliveries are expected from one download of each portrait.
TEST_F(PortraitManagerTest, CellsAskingDuringOneDownloadAreServedInOrderThenAtOnce) {
  auto a = cell("a"), b = cell("b"), gone = cell("gone"), lover = cell("lover");
  manager->getPortraitOfOwnerWithDelegate(a);
  manager->getPortraitOfOwnerWithDelegate(gone);
  manager->getPortraitOfOwnerWithDelegate(b);
  manager->getPortraitOfLoverWithDelegate(lover);
  manager->removeDelegate(gone.get());
  EXPECT_EQ(manager->waitingCount(true), 2u);
  ASSERT_TRUE(pump([&] { return log.events.size() == 3; }));
  // Draining runs whatever is still queued, so a late delivery to gone would appear as a fourth
  // event before the checks.
  platform::RunLoop::main()->drain();
  // The two downloads end in either order; the owner's cells are served in the order they asked.
  auto imageOf = [&](const std::string& name) {
    auto it = std::find(log.events.begin(), log.events.end(), name);
    return it == log.events.end() ? nullptr : log.images[static_cast<size_t>(it - log.events.begin())];
  };
  std::vector<std::string> ownerCells;
  std::copy_if(log.events.begin(), log.events.end(), std::back_inserter(ownerCells),
               [](const std::string& e) { return e != "lover"; });
  EXPECT_EQ(ownerCells, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(served("/head/owner.png"), 1u);
  EXPECT_EQ(served("/head/lover.png"), 1u);

  // 39 points at the screen's scale, clipped by the round mask.
  const auto owner = imageOf("a");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner.get(), imageOf("b").get());
  // A portrait is 39 points square, for example 78 pixels at scale 2. Its centre is opaque in the
  // source colour, and its corner is transparent because of the round mask.
  const int side = static_cast<int>(39 * platform::Screen::mainScreen()->scale());
  EXPECT_EQ(owner->pixelWidth(), side);
  EXPECT_EQ(owner->pixelHeight(), side);
  EXPECT_EQ(owner->pixelAt(side / 2, side / 2).a, 255);
  EXPECT_EQ(owner->pixelAt(side / 2, side / 2).r, 200);
  EXPECT_EQ(owner->pixelAt(0, 0).a, 0);
  ASSERT_TRUE(imageOf("lover"));
  EXPECT_EQ(imageOf("lover")->pixelAt(side / 2, side / 2).b, 200);

  // Held now: answered inside the call, nothing downloaded.
  manager->getPortraitOfOwnerWithDelegate(cell("late"));
  EXPECT_EQ(log.events.back(), "late");
  EXPECT_EQ(manager->waitingCount(true), 0u);
  EXPECT_EQ(served("/head/owner.png"), 1u);
}

// Removing the cache drops both the held picture and the resource manager's cached data, so the
// next request downloads again and the server counts two.
TEST_F(PortraitManagerTest, RemovingThePortraitCacheDownloadsAgain) {
  auto a = cell("a");
  manager->getPortraitOfOwnerWithDelegate(a);
  ASSERT_TRUE(pump([&] { return log.events.size() == 1; }));
  // Without the removal a new manager would take the cached file.
  manager->removePortraitCache();
  EXPECT_FALSE(manager->ownerPortraitImage());
  EXPECT_FALSE(SLResourceManager::sharedManager()->cachedDataWithUrl(resources.urlFor("/head/owner.png")));
  manager->getPortraitOfOwnerWithDelegate(a);
  ASSERT_TRUE(pump([&] { return log.events.size() == 2; }));
  EXPECT_EQ(served("/head/owner.png"), 2u);
}

// A logout posted while the owner's download is pending clears the waiting cells. That download
// still completes, but it reaches no one and its picture is not kept. The next request then uses
// the new couple's next.png, whose centre is green.
TEST_F(PortraitManagerTest, AnotherCouplesLoginNeverShowsTheOldPortraits) {
  auto old = cell("old");
  manager->getPortraitOfOwnerWithDelegate(old);
  // Logged out before the download arrived; the next account's home info names other portraits.
  platform::NotificationCenter::defaultCenter().postNotificationName(THDataCenter::kLogoutNotification);
  setCouple("/head/next.png", "/head/lover.png");
  EXPECT_EQ(manager->waitingCount(true), 0u);
  ASSERT_TRUE(pump([&] { return served("/head/owner.png") == 1; }));
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(log.events.empty());
  EXPECT_FALSE(manager->ownerPortraitImage());  // the old owner's picture was dropped

  auto fresh = cell("fresh");
  manager->getPortraitOfOwnerWithDelegate(fresh);
  ASSERT_TRUE(pump([&] { return log.events.size() == 1; }));
  EXPECT_EQ(log.events, std::vector<std::string>{"fresh"});
  const int side = static_cast<int>(39 * platform::Screen::mainScreen()->scale());
  EXPECT_EQ(log.images[0]->pixelAt(side / 2, side / 2).g, 200);
}

// With the data center reset there is no home record, so the request downloads nothing and the
// cell stays waiting.
TEST_F(PortraitManagerTest, NoHomeInfoStartsNothingAndTheCellWaits) {
  THDataCenter::resetForTesting();
  auto a = cell("a");
  manager->getPortraitOfOwnerWithDelegate(a);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(manager->waitingCount(true), 1u);
  EXPECT_TRUE(resources.servedPaths().empty());
}

}  // namespace
