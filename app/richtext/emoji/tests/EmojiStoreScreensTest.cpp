// The emoji store screens driven as a person would, against the devserver on loopback (the CGI
// backend's emoji store, the resource server with the emoji fixtures): the grid with its marks,
// the detail screen following a paced download to "安装完毕" and back to the grid without a new
// list request, then the app's emoji panel with the new package; and the detail screen's own
// cases. The grid, the detail mid-download and the panel are kept as reviewed pictures.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include <limits>

#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiModalViewController.h"
#include "app/richtext/emoji/THEmojiSelectControl.h"
#include "app/richtext/emoji/THEmojiStoreDetailViewController.h"
#include "app/richtext/emoji/THEmojiStoreViewController.h"
#include "app/richtext/emoji/THExternalEmojiList.h"
#include "app/richtext/emoji/tests/EmojiTestSupport.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/FontEngine.h"
#include "platform/media/AudioSession.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;
using platform::Value;

// Records each send request as "first|second".
struct EmojiStorePanelRecorder : SNSEmojiSelectControlDelegate {
  std::vector<std::string> sent;
  void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&, const std::string& f, const std::string& c) override {
    sent.push_back(f + "|" + c);
  }
};

class EmojiStoreScreensTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The manual clock is created before the base SetUp and reset after the base TearDown, so it
    // spans the whole fixture.
    clockScope = std::make_unique<platform::ManualClockScope>();
    CgiLoopbackTest::SetUp();
    KynStatisticsReportManager::setReportInternal(std::numeric_limits<int32_t>::max());
    KynStatisticsReportManager::setReportCnt(std::numeric_limits<int32_t>::max());
    // Fixed font metrics keep label frames and the golden pictures the same on every machine.
    platform::FontEngine::setDeterministicMetrics(true);
    emojitest::installEmojiStore();
    // The fixtures are mounted and the resource server started before the store world takes its
    // archive base URL from that server.
    emojitest::mountFixtures(resources);
    ASSERT_TRUE(resources.start());
    backend->withWorld([this](CgiCoupleWorld& w) {
      w.emojiStore = CgiEmojiStore::standard(resources.urlFor("/emoji/"));
      return 0;
    });
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    // Sex 2 is signed in, which the app's emoji panel below reads.
    home->userInfo->setSex(2);
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    tester = std::make_unique<platform::UITester>();
    // A plain root screen inside a navigation controller; the navigator presents the store from
    // it.
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester->setRootViewController(nav);
    tester->pump(0.1);
  }
  void TearDown() override {
    // Downloads are cancelled and their queue is waited on before the tester, the request manager
    // and the resource server go, so no download operation still runs while they are torn down.
    THEmojiDownloadManager::sharedManager()->cancelAllDownload();
    THEmojiDownloadManager::sharedManager()->emojiDownloadQueue()->waitUntilAllOperationsAreFinished();
    tester.reset();
    SNSHttpRequestManager::resetForTesting();
    resources.stop();
    platform::FontEngine::setDeterministicMetrics(false);
    CgiLoopbackTest::TearDown();
    clockScope.reset();
  }

  // The store as the navigator presented it (from the visible screen).
  std::shared_ptr<platform::ViewController> presented() const {
    auto top = nav->topViewController();
    // Prefers a screen presented by the top screen; otherwise uses the one presented by the
    // navigation controller itself.
    return top && top->presentedViewController() ? top->presentedViewController() : nav->presentedViewController();
  }
  bool waitFor(const std::function<bool()>& condition) {
    return tester->waitUntil(condition, std::chrono::seconds(15));
  }
  std::shared_ptr<THEmojiStoreViewController> openStore() {
    // Presents "emojiStore" without animation. It expects a modal navigation with its bar hidden
    // and a grid whose package list arrives within the wait, and returns null if the modal is
    // missing.
    navigator->presentModelViewControllerWidthIdentifier("emojiStore", false, Value());
    tester->pump(0.5);
    auto modal = std::dynamic_pointer_cast<THEmojiModalViewController>(presented());
    EXPECT_NE(modal, nullptr);
    if (!modal) return nullptr;
    EXPECT_TRUE(modal->isNavigationBarHidden());
    auto grid = std::dynamic_pointer_cast<THEmojiStoreViewController>(modal->topViewController());
    EXPECT_TRUE(grid && waitFor([&] { return grid->packages.has_value(); }));
    return grid;
  }
  // The package cells of the grid as they are on screen.
  std::vector<std::shared_ptr<THEmojiPackageCell>> cells() { return tester->findAllByType<THEmojiPackageCell>(); }
  bool iconsLoaded() {
    auto all = cells();
    // An empty grid counts as not loaded; otherwise every cell's preview must have its image.
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const auto& c) { return c->previewImageView->image() != nullptr; });
  }
  void expectPicture(const char* name) {
    // A short pump settles layout; the window is then rendered at scale 1 and compared with the
    // golden file.
    tester->pump(0.1);
    auto picture = platform::ViewRenderer::imageOfView(*tester->window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/richtext/emoji/tests/golden" / name);
  }
  std::shared_ptr<THEmojiStoreDetailViewController> detail() {
    // Returns null unless the presented navigation's top screen is a detail screen.
    auto modal = std::dynamic_pointer_cast<platform::NavigationController>(presented());
    return modal ? std::dynamic_pointer_cast<THEmojiStoreDetailViewController>(modal->topViewController()) : nullptr;
  }

  std::unique_ptr<platform::ManualClockScope> clockScope;
  HttpResourceServer resources;
  std::unique_ptr<platform::UITester> tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

TEST_F(EmojiStoreScreensTest, GridMarksInstalledAndDownloadingPackages) {
  // 102 is installed; 103 is on its way (its archive trickles in).
  auto& store = *backend->withWorld([](CgiCoupleWorld& w) { return &w.emojiStore; });
  // Package 102 is installed directly from its obtain reply. 103's archive comes 8 bytes at a time
  // with 500 ms pauses, so it stays downloading for the whole test.
  THEmojisPackageParser::emojiCollectionWithConfig(emojitest::obtainReply(*store.package(102)),
                                                   *emojitest::packageOf(*store.package(102)));
  resources.setDelivery("/emoji/traversal.zip", {HttpResourceServer::Delivery::Framing::ContentLength, 8,
                                                 std::chrono::milliseconds(500)});
  auto slow = *store.package(103);
  THEmojiDownloadManager::sharedManager()->downloadEmojiPackageWithUrl(slow.archiveUrl, emojitest::packageOf(slow),
                                                                      emojitest::obtainReply(slow));
  auto grid = openStore();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(platform::AudioSession::sharedInstance().category(), platform::AudioSession::kCategoryAmbient);
  ASSERT_NE(grid->emojiStoreOpenPlayer, nullptr);  // the opening sound loads and plays
  // 5 packages fill 3 rows of two, each row 125 high.
  EXPECT_EQ(grid->tableView->numberOfRowsInSection(0), 3);
  EXPECT_EQ(grid->tableViewHeightForRowAtIndexPath(*grid->tableView, {0, 0}), 125);
  ASSERT_TRUE(waitFor([&] { return iconsLoaded(); }));
  auto all = cells();
  ASSERT_EQ(all.size(), 5u);
  // Sorting by index puts the cells in the order of the store's list.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  // 115-wide cells at x 30 and 175: 30 + 115 + 30 = 175, and 175 + 115 = 290 leaves 30 to the 320
  // edge.
  EXPECT_EQ(all[0]->frame(), Rect(30, 0, 115, 115));
  EXPECT_EQ(all[1]->frame(), Rect(175, 0, 115, 115));
  // Frames are relative to their row, so cell 4, alone in row three, sits where cell 0 does.
  EXPECT_EQ(all[4]->frame(), Rect(30, 0, 115, 115));  // alone in the third row
  EXPECT_EQ(all[0]->nameLabel->text(), "萌兔");
  EXPECT_TRUE(all[0]->haveIcon->isHidden());
  EXPECT_EQ(all[0]->nameLabel->frame().origin.x, 0);
  EXPECT_FALSE(all[1]->haveIcon->isHidden());  // installed
  // When the installed mark shows, the name moves to x 20 and narrows to 95, which is 115 − 20.
  EXPECT_EQ(all[1]->nameLabel->frame(), Rect(20, THEmojiPackageCell::kLabelY, 95, THEmojiPackageCell::kLabelHeight));
  // Package 103, still downloading, shows "下载中..." in place of its name.
  EXPECT_EQ(all[2]->nameLabel->text(), "下载中...");
  EXPECT_TRUE(all[2]->haveIcon->isHidden());
  EXPECT_TRUE(all[0]->loadingIndicator->isHidden());
  expectPicture("store_grid.png");
}

TEST_F(EmojiStoreScreensTest, ARefusedListShowsTheServersMessage) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.emojiStore.refusalsNext = 1;
    return 0;
  });
  navigator->presentModelViewControllerWidthIdentifier("emojiStore", false, Value());
  tester->pump(0.5);
  ASSERT_TRUE(waitFor([&] { return tester->visibleAlert() != nullptr; }));
  EXPECT_EQ(tester->visibleAlert()->title(), "提示");
  EXPECT_EQ(tester->visibleAlert()->message(), "表情商店暂不可用");
  EXPECT_TRUE(tester->tapAlertButton("确定"));
  EXPECT_TRUE(cells().empty());
}

TEST_F(EmojiStoreScreensTest, ObtainDownloadInstallAndThePanel) {
  const auto good = platform::FileManager::contentsAtPath((emojitest::fixtures() / "good.zip").string());
  ASSERT_TRUE(good);
  // Half the archive, then a pause long enough to look at the screen.
  resources.setDelivery("/emoji/good.zip", {HttpResourceServer::Delivery::Framing::ContentLength, good->size() / 2,
                                            std::chrono::milliseconds(1500)});
  auto grid = openStore();
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(waitFor([&] { return iconsLoaded(); }));
  auto first = cells();
  std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  // The first cell is package 101.
  ASSERT_TRUE(tester->tap(first[0]->button));
  tester->pump(0.5);
  auto screen = detail();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->titleLabel->text(), "萌兔");
  EXPECT_EQ(screen->typeLabel->text(), "静态表情");
  ASSERT_NE(screen->descTextView, nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->bigPreviewImageView && screen->previewImageView->image(); }));
  // 640 × 480 pixels shown 320 × 240 below the description.
  EXPECT_EQ(screen->bigPreviewImageView->frame(), Rect(0, screen->descTextView->frame().size.height + 10, 320, 240));
  EXPECT_FALSE(screen->downloadBtn->isHidden());
  EXPECT_TRUE(screen->progressBar->isHidden());

  ASSERT_TRUE(tester->tap(screen->downloadBtn));
  // The bar's width is 14 + 139 × progress, so 50% gives 83.5.
  ASSERT_TRUE(waitFor([&] { return screen->progressBar->progressLabel->text() == "50%"; }));
  EXPECT_TRUE(screen->downloadBtn->isHidden());
  EXPECT_FALSE(screen->progressBar->isHidden());
  EXPECT_EQ(screen->typeLabel->text(), "静态表情");  // no status change is posted for downloading
  EXPECT_EQ(screen->progressBar->progressBarImageView->frame().size.width, 83.5);
  expectPicture("store_detail_downloading.png");

  // The download goes on after the picture; the wait ends when the screen reports the installation
  // done.
  ASSERT_TRUE(waitFor([&] { return screen->typeLabel->text() == "安装完毕"; }));
  tester->pump(0.3);  // the bar fades
  tester->pump(0.6);  // and the screen goes back
  ASSERT_TRUE(waitFor([&] { return detail() == nullptr; }));
  auto modal = std::dynamic_pointer_cast<platform::NavigationController>(presented());
  ASSERT_EQ(modal->topViewController(), grid);
  ASSERT_TRUE(waitFor([&] { return iconsLoaded(); }));
  auto again = cells();
  std::sort(again.begin(), again.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  EXPECT_FALSE(again[0]->haveIcon->isHidden());
  // Back on the grid, the installed mark comes from local state, with no new list request.
  EXPECT_EQ(backend->requestCount("twyn_suitemj_store"), 2u);  // the list and the obtain, nothing more
  ASSERT_NE(grid->emojiDownloadPlayer, nullptr);

  // The app's emoji panel, rebuilt after the installation, has the package's tab.
  auto panel = std::make_shared<THEmojiSelectControl>();
  auto recorder = std::make_shared<EmojiStorePanelRecorder>();
  panel->delegate = recorder;
  panel->bootstrap();
  // The 4 built-in tabs plus package 101 make 5 tab items.
  ASSERT_EQ(panel->tabItems.size(), 5u);
  panel->handleTabBtnTapped(*panel->emojiTabBtnList->tabButtons[4]);
  auto list = std::dynamic_pointer_cast<THExternalEmojiList>(panel->tabItems[4].emojiList);
  ASSERT_NE(list, nullptr);
  std::vector<std::shared_ptr<SNSEmojiButtion>> buttons;
  for (const auto& v : list->subviews())
    if (auto b = std::dynamic_pointer_cast<SNSEmojiButtion>(v)) buttons.push_back(b);
  // Package 101's tab shows 8 emoji buttons.
  ASSERT_EQ(buttons.size(), 8u);
  // Every picture comes from the cache, where the installation put it.
  for (const auto& b : buttons) EXPECT_NE(b->imageForState(platform::ControlState::Normal), nullptr);
  navigator->dismissModalViewControllerAnimated(false);
  tester->pump(0.5);
  auto host = nav->topViewController()->view();
  host->addSubview(panel);
  // The panel is placed along the bottom of the root screen, 320 wide and kHeight high.
  panel->setFrame(Rect(0, host->bounds().size.height - THEmojiSelectControl::kHeight, 320, THEmojiSelectControl::kHeight));
  // Waits until tab 4's picture, loaded from the resource server, is set.
  ASSERT_TRUE(waitFor([&] {
    auto tab = std::dynamic_pointer_cast<THEmojiTabButton>(panel->emojiTabBtnList->tabButtons[4]);
    return tab && tab->imageForState(platform::ControlState::Normal);
  }));
  // The person scrolls the strip to its end, where the package's tab and the store button are.
  panel->emojiTabBtnList->setContentOffset({panel->emojiTabBtnList->contentSize().width -
                                                panel->emojiTabBtnList->bounds().size.width,
                                            0});
  ASSERT_TRUE(tester->tap(buttons[2]));
  // The third button is emoji 3 of package 101.
  EXPECT_EQ(recorder->sent, std::vector<std::string>{"101,3|101,3"});
  expectPicture("panel_with_package.png");

  // The store button opens the store again; it is no tab of the panel.
  const int32_t selected = panel->selectedTabIndex();
  ASSERT_TRUE(tester->tap(panel->storeBtn));
  tester->pump(0.5);
  EXPECT_NE(std::dynamic_pointer_cast<THEmojiModalViewController>(presented()), nullptr);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "emojiStore");
  EXPECT_EQ(panel->selectedTabIndex(), selected);
}

TEST_F(EmojiStoreScreensTest, DetailScreenCases) {
  auto& store = *backend->withWorld([](CgiCoupleWorld& w) { return &w.emojiStore; });
  // 101 downloads slowly; 103 waits behind it.
  resources.setDelivery("/emoji/good.zip", {HttpResourceServer::Delivery::Framing::ContentLength, 1024,
                                            std::chrono::milliseconds(100)});
  auto manager = THEmojiDownloadManager::sharedManager();
  manager->downloadEmojiPackageWithUrl(store.package(101)->archiveUrl, emojitest::packageOf(*store.package(101)),
                                       emojitest::obtainReply(*store.package(101)));
  auto waiting = emojitest::packageOf(*store.package(103));
  manager->downloadEmojiPackageWithUrl(store.package(103)->archiveUrl, waiting,
                                       emojitest::obtainReply(*store.package(103)));

  auto screen = std::make_shared<THEmojiStoreDetailViewController>();
  nav->pushViewController(screen, false);
  tester->pump(0.5);
  // A value that is not a package leaves the screen without one.
  screen->launchWithObject(Value("not a package"));
  EXPECT_EQ(screen->emojiPackage, nullptr);
  screen->launchWithObject(Value(std::static_pointer_cast<platform::ValueObject>(waiting)));
  // A package that is queued but not started shows "开始下载" and a bar at 0%, and no button.
  EXPECT_EQ(screen->typeLabel->text(), "开始下载");
  EXPECT_TRUE(screen->downloadBtn->isHidden());
  EXPECT_FALSE(screen->progressBar->isHidden());
  EXPECT_EQ(screen->progressBar->progressLabel->text(), "0%");
  // A blank description shows no text; the preview lies at y 10.
  EXPECT_EQ(screen->descTextView, nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->bigPreviewImageView != nullptr; }));
  EXPECT_EQ(screen->bigPreviewImageView->frame().origin.y, 10);
  // The other package's progress leaves this bar as it is.
  emojitest::DownloadRecorder recorder;
  ASSERT_TRUE(waitFor([&] { return recorder.progress > 2; }));
  EXPECT_EQ(screen->progressBar->progressLabel->text(), "0%");

  // Obtaining refused: the button comes back and the server's message shows.
  manager->cancelAllDownload();
  auto other = emojitest::packageOf(*store.package(104));
  screen->launchWithObject(Value(std::static_pointer_cast<platform::ValueObject>(other)));
  EXPECT_FALSE(screen->downloadBtn->isHidden());
  backend->withWorld([](CgiCoupleWorld& w) {
    w.emojiStore.refusalsNext = 1;
    return 0;
  });
  // The tap's own action, with no time let pass: the devserver on loopback may answer within the
  // hold of a tap, and the button is off only until the answer comes.
  ASSERT_FALSE(screen->downloadBtn->isHidden());
  screen->downloadBtn->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  // The button is off while the request is out and comes back on with the refusal's alert; no
  // download starts.
  EXPECT_FALSE(screen->downloadBtn->isEnabled());
  ASSERT_TRUE(waitFor([&] { return tester->visibleAlert() != nullptr; }));
  EXPECT_EQ(tester->visibleAlert()->message(), "表情商店暂不可用");
  EXPECT_TRUE(screen->downloadBtn->isEnabled());
  EXPECT_FALSE(manager->isDownloading());
}

TEST(EmojiProgressBarTest, WidthAndPercent) {
  struct Case {
    double progress;
    const char* text;
    double width;
  };
  THProgressBar bar;
  // Width is 14 + 139 × progress with progress clamped to 0..1, so 1.7 and −2 give 153 and 14. The
  // text is cut, not rounded: 0.999 gives 152.861 wide but "99%".
  for (const Case& c : {Case{0.5, "50%", 83.5}, Case{0, "0%", 14}, Case{1, "100%", 153}, Case{0.999, "99%", 152.861},
                        Case{1.7, "100%", 153}, Case{-2, "0%", 14}}) {
    bar.setProgress(c.progress);
    EXPECT_EQ(bar.progressLabel->text(), c.text) << c.progress;
    EXPECT_NEAR(bar.progressBarImageView->frame().size.width, c.width, 1e-9) << c.progress;
    EXPECT_EQ(bar.progressBarImageView->frame().origin, (platform::Point{0, 3}));
  }
  ASSERT_NE(bar.progressBarImage, nullptr);
  // The same image object survives all six updates.
  EXPECT_EQ(bar.progressBarImageView->image(), bar.progressBarImage);  // made once, kept
}

}  // namespace
