// The multi-photo picker over the platform's library picker (limit, duplicates, removal, the
// strip by screen, cancel, done and the files written) and the single picker's restyled screens.

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/photos/picker/SinglePickerController.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

// PickLog records what the multi-selector delivers. It counts the calls, keeps the last list in
// got, and passes each list to onGot if one is set, so a test can act during the delivery itself.
class PickLog : public THImagePickerMutilSelectorDelegate {
 public:
  // got is replaced, not appended to. After several deliveries it holds only the last list, while
  // calls keeps the total.
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) override {
    ++calls;
    got = pics;
    if (onGot) onGot(pics);
  }
  std::function<void(const std::vector<std::shared_ptr<SNSelectImgeInfo>>&)> onGot;
  int calls = 0;
  std::vector<std::shared_ptr<SNSelectImgeInfo>> got;
};

// Each test starts from a reset shared selector and a library holding five saved photos. Their
// URLs are kept in urls in the order they were written, so urls[k] names photo k whatever order
// the grid uses.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because sharedImageSelector hands out one shared instance. Without it,
    // picks left by an earlier test would still be there.
    THImagePickerMutilSelector::resetForTesting();
    host = std::make_shared<platform::ViewController>();
    tester.setRootViewController(host);
    // Five library photos of different sizes and colours.
    const std::vector<std::shared_ptr<platform::Image>> pictures{
        capturetest::gradient(1600, 1200), capturetest::solid(300, 500, 200, 30, 30),
        capturetest::solid(900, 900, 30, 200, 30), capturetest::gradient(400, 100),
        capturetest::solid(120, 80, 30, 30, 200)};
    // Each save completes asynchronously. Waiting for its callback before starting the next keeps
    // urls in the same order as pictures. A failing ASSERT here ends SetUp, and gtest then does
    // not run the test body.
    for (const auto& p : pictures) {
      bool done = false;
      platform::PhotoLibrary::writeImageToSavedPhotosAlbum(*p, [&](const std::string& url, const platform::ErrorInfo*) {
        urls.push_back(url);
        done = true;
      });
      ASSERT_TRUE(tester.waitUntil([&] { return done; }, std::chrono::seconds(10)));
    }
  }
  // Opens the picker as the callers do, on the grid of the saved photos.
  void open(int32_t limit) {
    // The selector serves as both the picker's image delegate and its navigation delegate, so it
    // sees picks and screen changes alike. The first-in flag, the picker and the limit are all set
    // before the picker is presented.
    selector = THImagePickerMutilSelector::sharedImageSelector();
    selector->init();
    selector->setDelegate(log);
    picker = platform::ImagePickerController::create();
    picker->setImagePickerDelegate(selector);
    picker->setDelegate(selector);
    picker->setAllowsEditing(false);
    picker->setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
    selector->setIsFirstIn(true);
    selector->setImagePicker(picker);
    // A limit of 0 is accepted here. The first test opens the picker with it and expects every
    // pick to be refused.
    selector->setMaxSelectNum(limit);
    host->presentViewController(picker, true);
    tester.pumpAndSettle();
    ASSERT_TRUE(picker->openAlbum(platform::PhotoLibrary::kSavedPhotosName));
    tester.pumpAndSettle();
  }
  // Closes the selector, dismisses without animation whatever the host still presents, and resets
  // the singleton so the next SetUp starts empty.
  void TearDown() override {
    // Whatever a test left open closes before the next one.
    if (selector) selector->close();
    if (host->presentedViewController()) host->dismissViewControllerAnimated(false);
    tester.pumpAndSettle();
    THImagePickerMutilSelector::resetForTesting();
  }
  // The grid position of library photo k (the grid lists the photos in its own order).
  size_t at(size_t k) const {
    auto grid = std::dynamic_pointer_cast<platform::ImagePickerPhotoGridController>(picker->topViewController());
    if (!grid) return 0;
    auto all = grid->assetURLs();
    return static_cast<size_t>(std::find(all.begin(), all.end(), urls[k]) - all.begin());
  }
  // Picks library photo k and waits for its preparation.
  void pick(size_t k) {
    // Waits up to 20 seconds until the strip grows or loading reports finished, so the wait also
    // ends for a refused pick. The wait's own result is not checked; the callers check the strip
    // afterwards.
    const size_t before = selector->pics().size();
    ASSERT_TRUE(picker->pickPhotoAtIndex(at(k)));
    tester.waitUntil([&] { return selector->pics().size() > before || selector->loadImageFinished(); },
                     std::chrono::seconds(20));
    tester.pump();
  }
  std::vector<std::string> tips() const { return tester.visibleTexts(); }

  platform::UITester tester;
  std::shared_ptr<platform::ViewController> host;
  // The log is made once per fixture and handed to the selector on every open, so calls counts
  // deliveries across a whole test.
  std::shared_ptr<PickLog> log = std::make_shared<PickLog>();
  std::shared_ptr<THImagePickerMutilSelector> selector;
  std::shared_ptr<platform::ImagePickerController> picker;
  std::vector<std::string> urls;
};

// Limit 0 comes first: the very first tap shows the limit tip and adds nothing. The picker is then
// cancelled and reopened with 9, so the second half also shows that the shared selector can be
// opened again after a cancel.
TEST_F(PickerTest, LimitDuplicateAndRemovalKeepTheCounter) {
  open(0);
  // Index 0 is used directly: with a limit of 0, any photo is refused.
  ASSERT_TRUE(picker->pickPhotoAtIndex(0));
  tester.pump();
  EXPECT_TRUE(tester.findByText("你本次最多只能选择 0 张照片"));
  EXPECT_TRUE(selector->pics().empty());
  tester.pumpAndSettle();
  picker->cancel();
  tester.pumpAndSettle();

  open(9);
  ASSERT_TRUE(selector->selectedPan());
  EXPECT_EQ(selector->textlabel()->text(), "已选择0张，还能选9张");
  pick(0);
  pick(1);
  ASSERT_EQ(selector->pics().size(), 2u);
  // Tapping photo 1 a second time brings up the duplicate tip, and the strip stays at two.
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(1)));
  tester.pump();
  EXPECT_TRUE(tester.findByText("已经选择了该照片"));
  EXPECT_EQ(selector->pics().size(), 2u);
  // Selecting row 0 of the strip's table removes that pick. The counter drops to one chosen and
  // eight left, and the picture list shrinks along with the strip, so the two lists stay the same
  // length.
  selector->tableViewDidSelectRowAtIndexPath(*selector->tbv(), platform::IndexPath::forRow(0, 0));
  EXPECT_EQ(selector->textlabel()->text(), "已选择1张，还能选8张");
  EXPECT_EQ(selector->pics().size(), selector->selectedImages().size());
}

// A 1 × 1601 strip is fitted to 800 high. Its width, which scaled by 800/1601 would come to about
// half a pixel, stays at 1, and its thumbnail is 80 high.
TEST_F(PickerTest, AOnePixelWideStripIsKeptAtOnePixel) {
  bool done = false;
  // Saved inside the test after SetUp, so its URL is the last one in urls and pick(urls.size() -
  // 1) finds it.
  platform::PhotoLibrary::writeImageToSavedPhotosAlbum(*capturetest::solid(1, 1601, 90, 90, 200),
                                                       [&](const std::string& url, const platform::ErrorInfo*) {
                                                         urls.push_back(url);
                                                         done = true;
                                                       });
  ASSERT_TRUE(tester.waitUntil([&] { return done; }, std::chrono::seconds(10)));
  open(9);
  pick(urls.size() - 1);
  ASSERT_EQ(selector->pics().size(), 1u);
  const auto& strip = selector->pics().front();
  EXPECT_EQ(strip->imageSize().width, 1);
  EXPECT_EQ(strip->imageSize().height, 800);
  ASSERT_TRUE(strip->thumbnailImage());
  EXPECT_EQ(strip->thumbnailImage()->size().height, 80);
}

// With a limit of 1 and two taps back to back, the first tap holds the only place while it is
// still being prepared. The second tap is therefore refused at once, and the loading tip must be
// gone once everything settles.
TEST_F(PickerTest, TwoQuickPicksAtTheLimitKeepOneAndCloseTheLoadingTip) {
  open(1);
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(0)));
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(2)));  // both are being prepared at once
  tester.pump(0.31);                             // the loading tip shows while they are
  ASSERT_TRUE(tester.waitUntil([&] { return selector->loadImageFinished(); }, std::chrono::seconds(20)));
  tester.pump();
  ASSERT_EQ(selector->pics().size(), 1u);
  EXPECT_EQ(selector->selectedImages().size(), 1u);
  // The first pick took the place; the second was refused when it was tapped.
  EXPECT_EQ(selector->pics().front()->albumUrlStr(), urls[0]);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findByText(THImagePickerMutilSelector::kLoadingTip));
}

// Every tap is ordered separately from its completion here. The strip and the delivered list
// follow tap order, and a failed preparation frees its place.
TEST_F(PickerTest, PicksKeepPickOrderWhateverOrderTheirPreparationsFinish) {
  open(4);
  // The preparations are held and run by hand, in an order of the test's choosing.
  std::vector<std::function<void()>> held;
  // The runner only stores the work, so nothing is prepared until the test calls an entry of held.
  // Entries are stored in the order of the taps that passed the checks.
  selector->setPreparationRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  // Lists the album URLs of the strip's pictures in strip order.
  const auto stripUrls = [&] {
    std::vector<std::optional<std::string>> out;
    for (const auto& p : selector->pics()) out.push_back(p->albumUrlStr());
    return out;
  };
  using Urls = std::vector<std::optional<std::string>>;
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(0)));
  // A picture that cannot be drawn (no pixels) is picked second: it fails when it is prepared.
  platform::ImagePickerMediaInfo broken;
  broken.originalImage =
      std::make_shared<platform::Image>(0, 0, std::make_shared<const platform::Data>(), 1, platform::ImageOrientation::Up);
  broken.referenceURL = "assets-library://broken";
  selector->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, broken);
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(3)));
  // Places still being prepared count against a second tap on a photo and against the limit.
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(3)));
  EXPECT_TRUE(tester.findByText(THImagePickerMutilSelector::kDuplicateTip));
  tester.pumpAndSettle();
  // Photo 1 takes the fourth place (photo 0, broken, photo 3, photo 1). Photo 2 is then refused
  // with the limit tip.
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(1)));
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(2)));
  EXPECT_TRUE(tester.findByText("你本次最多只能选择 4 张照片"));
  tester.pumpAndSettle();
  // Four pieces of work are held, in tap order: photo 0, broken, photo 3, photo 1. The strip is
  // still empty and loading is not finished.
  ASSERT_EQ(held.size(), 4u);
  EXPECT_TRUE(selector->pics().empty());
  EXPECT_FALSE(selector->loadImageFinished());

  // The last pick finishes first, then the broken one, the third and the first.
  held[3]();
  tester.pump();
  EXPECT_EQ(stripUrls(), (Urls{urls[1]}));
  // The broken picture's work fails with the unusable tip. It adds nothing, and the counter reads
  // one chosen and three left, so the failed place is no longer counted.
  held[1]();
  tester.pump();
  EXPECT_TRUE(tester.findByText(THImagePickerMutilSelector::kUnusableTip));
  EXPECT_EQ(stripUrls(), (Urls{urls[1]}));
  EXPECT_EQ(selector->textlabel()->text(), "已选择1张，还能选3张");
  // Photo 3 goes in before photo 1, and photo 0 then goes to the front, which gives tap order 0,
  // 3, 1 however the preparations finished.
  held[2]();
  tester.pump();
  EXPECT_EQ(stripUrls(), (Urls{urls[3], urls[1]}));
  held[0]();
  tester.pump();
  EXPECT_EQ(stripUrls(), (Urls{urls[0], urls[3], urls[1]}));
  EXPECT_TRUE(selector->loadImageFinished());
  EXPECT_EQ(selector->tableViewNumberOfRowsInSection(*selector->tbv(), 0), 3);
  // The full pictures follow the same order (1600 × 1200 fitted to 800 wide, 400 × 100, 300 × 500).
  ASSERT_EQ(selector->selectedImages().size(), 3u);
  EXPECT_EQ(selector->selectedImages()[0]->size().width, 800);
  EXPECT_EQ(selector->selectedImages()[1]->size().width, 400);
  EXPECT_EQ(selector->selectedImages()[2]->size().width, 300);

  // The broken pick gave its place up: a fourth photo can be picked.
  held.clear();
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(2)));
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  tester.pump();
  // Done delivers four records in tap order with photo 2 last. The test then waits for the last
  // record's local file before finishing.
  ASSERT_TRUE(tester.tap(selector->doneButton()));
  EXPECT_EQ(log->got.size(), 4u);
  Urls got;
  for (const auto& p : log->got) got.push_back(p->albumUrlStr());
  EXPECT_EQ(got, (Urls{urls[0], urls[3], urls[1], urls[2]}));
  auto& files = THImageLocalFileManager::shareImageFileManager();
  ASSERT_TRUE(tester.waitUntil([&] { return files.pathExit(*log->got.back()->localUrlStr()); }, std::chrono::seconds(20)));
}

// Photo 0 is held unfinished while photo 3 completes, so done delivers only photo 3.
TEST_F(PickerTest, APickStillBeingPreparedAtDoneIsLeftOut) {
  open(9);
  std::vector<std::function<void()>> held;
  selector->setPreparationRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(0)));
  ASSERT_TRUE(picker->pickPhotoAtIndex(at(3)));
  ASSERT_EQ(held.size(), 2u);
  held[1]();
  tester.pump();
  ASSERT_TRUE(tester.tap(selector->doneButton()));
  ASSERT_EQ(log->got.size(), 1u);
  EXPECT_EQ(log->got[0]->albumUrlStr(), urls[3]);
  // Its preparation finishing late reaches nothing.
  held[0]();
  tester.pump();
  EXPECT_TRUE(selector->pics().empty());
  EXPECT_TRUE(selector->loadImageFinished());
  auto& files = THImageLocalFileManager::shareImageFileManager();
  ASSERT_TRUE(tester.waitUntil([&] { return files.pathExit(*log->got[0]->localUrlStr()); }, std::chrono::seconds(20)));
}

// Leaving the grid takes the strip off screen but keeps the pick: on return the strip is back,
// reading one chosen and eight left. Cancel then calls no delegate, empties the list, removes the
// strip and dismisses the picker.
TEST_F(PickerTest, LeavingTheGridRemovesTheStripAndCancelEmptiesTheList) {
  open(9);
  pick(3);
  auto strip = selector->selectedPan();
  ASSERT_TRUE(strip && strip->superview());
  picker->popViewControllerAnimated(false);  // back to the album list
  tester.pumpAndSettle();
  EXPECT_FALSE(strip->superview());
  ASSERT_TRUE(picker->openAlbum(platform::PhotoLibrary::kSavedPhotosName));
  tester.pumpAndSettle();
  ASSERT_TRUE(selector->selectedPan()->superview());
  EXPECT_EQ(selector->textlabel()->text(), "已选择1张，还能选8张");
  picker->cancel();
  tester.pumpAndSettle();
  EXPECT_EQ(log->calls, 0);
  EXPECT_TRUE(selector->pics().empty());
  EXPECT_FALSE(selector->selectedPan()->superview());
  EXPECT_FALSE(host->presentedViewController());

  // Done without a pick: the delegate gets an empty list.
  open(9);
  ASSERT_TRUE(tester.tap(selector->doneButton()));
  EXPECT_EQ(log->calls, 1);
  EXPECT_TRUE(log->got.empty());
}

// Each record's size is its picture fitted within 800 × 800 points: 1600 × 1200 becomes 800 × 600,
// while 400 × 100 and 300 × 500 are unchanged. Each thumbnail's longer side is at most 80, and
// each local path lies in the documents folder.
TEST_F(PickerTest, DoneGivesTheRecordsInPickOrderThenTheirFiles) {
  open(9);
  pick(0);  // 1600 × 1200
  pick(3);  // 400 × 100
  pick(1);  // 300 × 500
  ASSERT_TRUE(tester.tap(selector->doneButton()));
  ASSERT_EQ(log->got.size(), 3u);
  const std::vector<std::pair<double, double>> sizes{{800, 600}, {400, 100}, {300, 500}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& r = log->got[i];
    EXPECT_DOUBLE_EQ(r->imageSize().width, sizes[i].first);
    EXPECT_DOUBLE_EQ(r->imageSize().height, sizes[i].second);
    EXPECT_LE(std::max(r->thumbnailImage()->size().width, r->thumbnailImage()->size().height), 80);
    ASSERT_TRUE(r->albumUrlStr());
    ASSERT_TRUE(r->localUrlStr());
    EXPECT_EQ(std::filesystem::path(*r->localUrlStr()).parent_path(),
              std::filesystem::path(platform::Sandbox::documentsPath()));
  }
  EXPECT_NE(log->got[0]->localUrlStr(), log->got[1]->localUrlStr());
  // The JPEG files come shortly after, each the picture fitted to 800 × 800 points.
  auto& files = THImageLocalFileManager::shareImageFileManager();
  // The files are written after the delivery, so the test waits up to 20 seconds for all three.
  ASSERT_TRUE(tester.waitUntil(
      [&] {
        for (const auto& r : log->got) {
          if (!files.pathExit(*r->localUrlStr())) return false;
        }
        return true;
      },
      std::chrono::seconds(20)));
  // Record sizes are in points, so a decoded file should measure the point size times the screen
  // scale, give or take one pixel. For example, 800 × 600 at scale 2 decodes to 1600 × 1200.
  const double scale = platform::Screen::mainScreen()->scale();
  for (size_t i = 0; i < 3; ++i) {
    const auto bytes = platform::FileManager::contentsAtPath(*log->got[i]->localUrlStr());
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);
    // Read back by OpenCV's own JPEG decoder.
    const cv::Mat decoded = cv::imdecode(
        cv::Mat(1, static_cast<int>(bytes->size()), CV_8UC1, const_cast<uint8_t*>(bytes->data())), cv::IMREAD_COLOR);
    ASSERT_FALSE(decoded.empty());
    EXPECT_NEAR(decoded.cols, sizes[i].first * scale, 1);
    EXPECT_NEAR(decoded.rows, sizes[i].second * scale, 1);
  }
  // After done, the selector's list is empty and the picker has been dismissed.
  EXPECT_TRUE(selector->pics().empty());
  EXPECT_FALSE(host->presentedViewController());
}

TEST_F(PickerTest, APictureDroppedBeforeItsFileIsWrittenIsNeverWritten) {
  open(9);
  pick(0);
  pick(3);
  pick(1);
  // The caller takes the middle picture out of its strip at once, as the compose screen's strip
  // does, before the files have been written.
  auto& files = THImageLocalFileManager::shareImageFileManager();
  // onGot runs during the delivery, before any file is written, and deletes the middle record's
  // path. That file is then never created, while the first and third are.
  log->onGot = [&](const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) {
    files.deleteImageByPath(*pics[1]->localUrlStr());
  };
  ASSERT_TRUE(tester.tap(selector->doneButton()));
  ASSERT_EQ(log->got.size(), 3u);
  // The files are written in order: once the last is there, the middle one has had its turn.
  ASSERT_TRUE(tester.waitUntil([&] { return files.pathExit(*log->got[2]->localUrlStr()); }, std::chrono::seconds(20)));
  EXPECT_TRUE(files.pathExit(*log->got[0]->localUrlStr()));
  EXPECT_FALSE(files.pathExit(*log->got[1]->localUrlStr()));
}

// Compares the screen, with photos 1, 2 and 4 in the strip, against a stored golden image. Any
// change to the strip's layout, colours or order fails this check.
TEST_F(PickerTest, TheStripWithThreePicks) {
  open(9);
  pick(1);
  pick(2);
  pick(4);
  tester.pumpAndSettle();
  auto shot = platform::ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(shot);
  platform::testing::expectMatchesGolden(*shot,
                                         platform::testing::sourceDir() / "app/photos/capturetests/goldens/picker.png");
}

// SingleLog counts cancels and keeps the last picture and URL that the single picker reports.
class SingleLog : public ImagePickerDelegate {
 public:
  void ImagePickerDidCancel(SinglePickerController&) override { ++cancels; }
  void ImagePickerDidFinishWithImage(SinglePickerController&, const std::shared_ptr<platform::Image>& image,
                                     const std::string& url) override {
    picked = image;
    pickedUrl = url;
  }
  int cancels = 0;
  std::shared_ptr<platform::Image> picked;
  std::string pickedUrl;
};

// The single picker fades in. Its first screen shows a fixed title and a back button that reports
// a cancel. The album grid's title view repeats its navigation title, and its back button only
// pops. A pushed third screen gets neither title nor back button.
TEST_F(PickerTest, TheSinglePickerTitlesAndBackButtonsByDepth) {
  auto single = SinglePickerController::create();
  auto singleLog = std::make_shared<SingleLog>();
  single->setPickerDelegate(singleLog);
  EXPECT_EQ(single->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
  host->presentViewController(single, true);
  tester.pumpAndSettle();
  // Reads the top screen's title view as a Label, and returns an empty string when there is no
  // title view or it is another kind of view.
  auto titleOf = [&]() -> std::string {
    auto label = std::dynamic_pointer_cast<platform::Label>(single->topViewController()->navigationItem()->titleView());
    return label ? label->text() : "";
  };
  // Returns the left bar item's custom view as a Button, or null when there is no item.
  auto back = [&]() {
    auto item = single->topViewController()->navigationItem()->leftBarButtonItem();
    return item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
  };
  EXPECT_EQ(titleOf(), SinglePickerController::kFirstScreenTitle);
  ASSERT_TRUE(back());
  ASSERT_TRUE(tester.tap(back()));
  EXPECT_EQ(singleLog->cancels, 1);

  ASSERT_TRUE(single->openAlbum(platform::PhotoLibrary::kSavedPhotosName));
  tester.pumpAndSettle();
  EXPECT_EQ(titleOf(), single->topViewController()->navigationItem()->title());
  // Back on the grid pops to the first screen without reporting another cancel.
  ASSERT_TRUE(tester.tap(back()));
  tester.pumpAndSettle();
  EXPECT_EQ(single->viewControllers().size(), 1u);
  EXPECT_EQ(singleLog->cancels, 1);

  ASSERT_TRUE(single->openAlbum(platform::PhotoLibrary::kSavedPhotosName));
  tester.pumpAndSettle();
  // Any saved photo can sit at grid index 0, so the URL only has to be one of urls.
  ASSERT_TRUE(single->pickPhotoAtIndex(0));
  tester.pump();
  ASSERT_TRUE(singleLog->picked);
  EXPECT_NE(std::find(urls.begin(), urls.end(), singleLog->pickedUrl), urls.end());
  // A third level gets neither title nor back button.
  auto third = std::make_shared<platform::ViewController>();
  single->pushViewController(third, false);
  tester.pump();
  EXPECT_FALSE(third->navigationItem()->titleView());
  EXPECT_FALSE(third->navigationItem()->leftBarButtonItem());
}

}  // namespace
