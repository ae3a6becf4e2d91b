// The image previewer: only the current page and its neighbours hold pictures, the index is
// clamped, deletes against the devserver's album (first, middle, last, only, refused) with the
// love-record image of the photo's base address, the save tips and the library's "Twynhome", the
// two-line description, and the previewer with its bars and a description as a reviewed golden.

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "app/richtext/SNSTextView.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Collects every index the previewer reports through its delete delegate, in call order, so a test
// can check that exactly one report came and which page it named.
class DeleteLog : public THShowImageDelegate {
 public:
  // Appends instead of overwriting, so a second report of the same delete would show up as a
  // second entry.
  void hasdeletePhotoWithIndex(int32_t index) override { indices.push_back(index); }
  std::vector<int32_t> indices;
};

// Each test opens the previewer through the navigator with a parameter dictionary, then checks the
// delete log, the devserver album, the love-record database and the photo library.
class PreviewerTest : public albumtest::AlbumLoopbackTest {
 protected:
  void SetUp() override {
    AlbumLoopbackTest::SetUp();
    // Both resets keep a save or delete left by an earlier test from satisfying this test's album
    // or ifHaveDeleteRecord checks.
    platform::PhotoLibrary::resetForTesting();
    THRecordImageEditService::sharedService()->setIfHaveDeleteRecord(false);
  }
  // Infos of the devserver's first n album photos (seeded), as the album screen makes them.
  Value infosOf(int n, const std::string& description = "") {
    Value list = Value::emptyArray();
    for (int i = 0; i < n; ++i) {
      auto info = std::make_shared<THPreViewInfoObj>();
      // Photo i gets the base address "/p{i}_"; the large picture adds "800" and the thumbnail
      // adds "200". For example, i = 2 gives p2_800 and p2_200, with image ID 1002, which the
      // delete test compares against the server album's lloc.
      const std::string base = resources.urlFor("/p" + std::to_string(i) + "_");
      info->setImgeUrlStr(base + "800");
      info->setSmallImgUrlStr(base + "200");
      info->setAlbumIDStr(std::string("album-10001"));
      info->setImageIDStr(std::to_string(1000 + i));
      // With an empty description no info is set at all, so such a page has no description.
      if (!description.empty()) info->setInfoStr(description);
      list.push(Value(std::shared_ptr<platform::ValueObject>(info)));
    }
    return list;
  }
  // CanDelete is only added when deletion is allowed, so the key is left out instead of being set
  // to 0. The delegate entry wraps the fixture's shared delete log.
  std::shared_ptr<THShowImageViewViewController> openPreviewer(const Value& images, int64_t index, bool canDelete) {
    Value object = Value::emptyDictionary();
    object.set("ImgsArray", images);
    object.set("CurrentIndex", index);
    if (canDelete) object.set("CanDelete", 1);
    object.set("Delegate",
               Value(std::shared_ptr<platform::ValueObject>(std::make_shared<THShowImageDelegateRef>(deletes))));
    return open<THShowImageViewViewController>("imagePreviewer", object);
  }
  // Returns the indices of pages whose preview is built, in ascending order, so they compare
  // directly with the expected vectors.
  static std::vector<size_t> built(const THShowImageViewViewController& screen) {
    std::vector<size_t> out;
    for (size_t i = 0; i < screen.preViewsArray().size(); ++i) {
      if (screen.preViewsArray()[i]->isinitialized()) out.push_back(i);
    }
    return out;
  }
  void swipeTo(const std::shared_ptr<THShowImageViewViewController>& screen, int index) {
    // The offset is index page widths; for example, index 6 on a 320-wide scroll view gives x =
    // 1920. The deceleration callback is then called by hand, because the tests rely on it to make
    // the screen take the new page.
    screen->scrollView()->setContentOffset(platform::Point{index * screen->scrollView()->frame().width(), 0});
    screen->scrollViewDidEndDecelerating(*screen->scrollView());
  }
  // A love record holding the picture of album photo i (its base address).
  void recordWithPictureOf(int i) {
    auto db = THLoveRecordDataBase::sharedDataBase();
    auto record = db->newLoveRecord();
    record->setRecordID("r" + std::to_string(i));
    auto image = db->newImageInfo();
    // The record's image address is the bare base, with no size suffix. It is the start of the
    // addresses infosOf gives photo i, and the delete test expects this image to go when that
    // photo is deleted.
    image->setImageUrl(resources.urlFor("/p" + std::to_string(i) + "_"));
    image->setLoveRecord(record);
    db->save();
  }
  size_t recordImages() {
    auto db = THLoveRecordDataBase::sharedDataBase();
    size_t n = 0;
    // Sums the images over all records, so a count taken before and after a delete shows exactly
    // one image removed.
    for (const auto& r : db->allLoveRecords()) n += db->orderImageInfosInRecord(true, 0, r)->size();
    return n;
  }
  // Returns false when the sheet has no delete button, which lets the caller print the tester
  // dump. Each 0.3 s pump lets the sheet animate in and out.
  bool deleteCurrent(const std::shared_ptr<THShowImageViewViewController>& screen) {
    screen->clickMoreBtn();
    tester.pump(0.3);
    if (!tester.tapActionSheetButton("删除")) return false;
    tester.pump(0.3);
    return true;
  }

  // Shared, so the delegate handed to the screen and the test read the same log.
  std::shared_ptr<DeleteLog> deletes = std::make_shared<DeleteLog>();
};

TEST_F(PreviewerTest, OnlyTheCurrentPageAndItsNeighboursHoldPictures) {
  seedAlbum(10);
  auto screen = openPreviewer(infosOf(10), 5, true);
  ASSERT_TRUE(screen);
  EXPECT_EQ(built(*screen), (std::vector<size_t>{4, 5, 6}));
  // The label is one-based: index 5 of 10 reads "6/10".
  EXPECT_EQ(screen->indexLabel()->text(), "6/10");
  EXPECT_EQ(screen->scrollView()->contentOffset().x, 5 * screen->scrollView()->frame().width());
  swipeTo(screen, 6);
  EXPECT_EQ(built(*screen), (std::vector<size_t>{5, 6, 7}));
  // After the swipe to 6, page 4 leaves the built window, and its image view is gone, not just
  // hidden.
  EXPECT_FALSE(screen->preViewsArray()[4]->imgView());
  EXPECT_EQ(screen->indexLabel()->text(), "7/10");
  EXPECT_EQ(screen->currentView(), screen->preViewsArray()[6]);

  // A built page zooms from 1 to 3.
  EXPECT_EQ(screen->currentView()->scrollView()->minimumZoomScale(), 1.0);
  EXPECT_EQ(screen->currentView()->scrollView()->maximumZoomScale(), 3.0);
  // The bars start hidden; a tap shows them, another hides them again.
  const double viewHeight = screen->view()->frame().height();
  // While hidden, the top bar sits just above the view (origin.y equals minus its height) and the
  // bottom info view starts at the view's bottom edge.
  EXPECT_EQ(screen->barView()->frame().origin.y, -screen->barView()->frame().height());
  EXPECT_EQ(screen->bottomInfoView()->frame().origin.y, viewHeight);
  screen->clickImageView();
  tester.pump(0.5);
  EXPECT_EQ(screen->barView()->frame().origin.y, 0);
  EXPECT_EQ(screen->bottomInfoView()->frame().maxY(), viewHeight);
  screen->clickImageView();
  tester.pump(0.5);
  EXPECT_EQ(screen->bottomInfoView()->frame().origin.y, viewHeight);

  // The page sizes its picture once, to the first that arrives, fitted and centred.
  ASSERT_TRUE(waitFor([&] { return screen->currentView()->loadItor()->isHidden(); }));
  const auto frame = screen->currentView()->imgView()->frame();
  const auto page = screen->currentView()->frame();
  EXPECT_NEAR(frame.width(), page.width(), 1e-6);
  // Vertical centring means origin.y = (page height − picture height) / 2.
  EXPECT_NEAR(frame.origin.y, (page.height() - frame.height()) / 2, 1e-6);
  const platform::Size wide = THImageObjPreView::getImageViewSizeBaseImageSize({400, 300});
  // A wide 400×300 picture keeps its aspect at the fitted width. A tall 100×1000 picture is
  // limited by the page height instead.
  EXPECT_NEAR(wide.height, 300 * wide.width / 400, 1e-6);
  const platform::Size tall = THImageObjPreView::getImageViewSizeBaseImageSize({100, 1000});
  EXPECT_NEAR(tall.height, page.height(), 1e-6);
}

TEST_F(PreviewerTest, TheIndexIsClampedAndAnEmptyListClosesTheScreen) {
  auto past = openPreviewer(infosOf(3), 99, false);
  ASSERT_TRUE(past);
  // Index 99 in a list of 3 clamps to the last index, 2. Only pages 1 and 2 are built, because
  // there is no page 3.
  EXPECT_EQ(past->currentIndex(), 2);
  EXPECT_EQ(past->indexLabel()->text(), "3/3");
  EXPECT_EQ(built(*past), (std::vector<size_t>{1, 2}));
  // Openers without "CanDelete" get a save-only sheet.
  past->clickMoreBtn();
  tester.pump(0.3);
  ASSERT_TRUE(past->moreSheet());
  // The two buttons are save and cancel, with no delete.
  EXPECT_EQ(past->moreSheet()->numberOfButtons(), 2);
  EXPECT_TRUE(tester.tapActionSheetButton("取消"));
  tester.pump(0.3);
  nav->popViewControllerAnimated(false);

  tester.pump(0.3);
  // Checks that no previewer is current before the empty list is opened, so the last check can
  // only be about the new screen closing itself.
  ASSERT_FALSE(std::dynamic_pointer_cast<THShowImageViewViewController>(navigator->currentViewController()));
  openPreviewer(Value::emptyArray(), 0, true);
  tester.pump(0.8);
  EXPECT_FALSE(std::dynamic_pointer_cast<THShowImageViewViewController>(navigator->currentViewController()));
}

TEST_F(PreviewerTest, DeletesTakeThePhotoOutOfTheAlbumThePagesAndTheLoveRecord) {
  struct Case {
    const char* what;
    int pages, at;
    size_t indexAfter;
    std::string labelAfter;
  };
  // Deleting the first of three stays at index 0 showing the former second page ("1/2"). Deleting
  // the middle stays at index 1 ("2/2"). Deleting the last moves back to index 1 ("2/2"). Deleting
  // the only photo leaves the screen.
  for (const Case& c : {Case{"first", 3, 0, 0, "1/2"}, Case{"middle", 3, 1, 1, "2/2"}, Case{"last", 3, 2, 1, "2/2"},
                        Case{"only", 1, 0, 0, ""}}) {
    SCOPED_TRACE(c.what);
    seedAlbum(c.pages);
    recordWithPictureOf(c.at);
    // Measured per case, because records from earlier cases stay in the database.
    const size_t imagesBefore = recordImages();
    deletes->indices.clear();
    // Reset for each case, because the previous case's delete set the flag.
    THRecordImageEditService::sharedService()->setIfHaveDeleteRecord(false);
    auto screen = openPreviewer(infosOf(c.pages), c.at, true);
    ASSERT_TRUE(screen);
    // The survivor is a page that is not deleted: the second page when the first is deleted,
    // otherwise the first. Afterwards it must appear exactly once in the remaining pages.
    const auto survivor = c.pages > 1 ? screen->objsArray()[c.at == 0 ? 1 : 0] : nullptr;
    ASSERT_TRUE(deleteCurrent(screen)) << tester.dump();
    ASSERT_TRUE(waitFor([&] { return !deletes->indices.empty(); }));
    tester.pump(0.5);
    EXPECT_EQ(deletes->indices, std::vector<int32_t>{c.at});
    const auto album = serverAlbum();
    EXPECT_EQ(album.size(), static_cast<size_t>(c.pages - 1));
    // No photo left on the server may carry the deleted ID 1000 + at.
    for (const auto& p : album) EXPECT_NE(p.lloc, 1000u + c.at);
    EXPECT_EQ(recordImages(), imagesBefore - 1);
    EXPECT_TRUE(THRecordImageEditService::sharedService()->ifHaveDeleteRecord());
    if (c.pages == 1) {
      // With the only photo gone the screen has left the navigator, so there are no pages to check
      // and no pop is needed.
      EXPECT_NE(navigator->currentViewController(), screen);
      continue;
    }
    EXPECT_EQ(screen->objsArray().size(), static_cast<size_t>(c.pages - 1));
    EXPECT_EQ(static_cast<size_t>(screen->currentIndex()), c.indexAfter);
    EXPECT_EQ(screen->indexLabel()->text(), c.labelAfter);
    EXPECT_TRUE(screen->currentView()->isinitialized());
    EXPECT_EQ(std::count(screen->objsArray().begin(), screen->objsArray().end(), survivor), 1);
    for (size_t i = 0; i < screen->preViewsArray().size(); ++i) {
      // After the delete the remaining pages are laid out again, edge to edge at i page widths.
      EXPECT_EQ(screen->preViewsArray()[i]->frame().origin.x, i * screen->scrollView()->frame().width());
    }
    nav->popViewControllerAnimated(false);
    tester.pump(0.2);
  }
}

TEST_F(PreviewerTest, ARefusedDeleteChangesNothing) {
  seedAlbum(2);
  recordWithPictureOf(0);
  backend->withWorld([](CgiCoupleWorld& w) {
    // Removing the first photo from the server before the screen opens makes the delete of ID 1000
    // fail on the server's side.
    w.coupleOf(10001)->album.erase(w.coupleOf(10001)->album.begin());
    return 0;
  });
  auto screen = openPreviewer(infosOf(2), 0, true);
  ASSERT_TRUE(deleteCurrent(screen));
  ASSERT_TRUE(waitFor([&] { return tester.findByText(THShowImageViewViewController::kDeleteFailedTip) != nullptr; }))
      << tester.dump();
  // A refused delete must leave the delegate uncalled, both pages in place, the record image kept
  // and the delete-record flag false.
  EXPECT_TRUE(deletes->indices.empty());
  EXPECT_EQ(screen->objsArray().size(), 2u);
  EXPECT_EQ(recordImages(), 1u);
  EXPECT_FALSE(THRecordImageEditService::sharedService()->ifHaveDeleteRecord());
}

TEST_F(PreviewerTest, APictureOutsideTheAlbumTakesNoLoveRecordImageWithIt) {
  seedAlbum(1);
  recordWithPictureOf(0);
  // The photo's address carries no "800": no love-record image is derived from it.
  auto info = std::make_shared<THPreViewInfoObj>();
  // The bare base address lacks the "800" suffix, so deleting this page still reports to the
  // delegate, but the record image count stays at 1.
  info->setImgeUrlStr(resources.urlFor("/p0_"));
  info->setAlbumIDStr(std::string("album-10001"));
  info->setImageIDStr(std::string("1000"));
  Value list = Value::emptyArray();
  list.push(Value(std::shared_ptr<platform::ValueObject>(info)));
  list.push(infosOf(1).at(0));
  auto screen = openPreviewer(list, 0, true);
  ASSERT_TRUE(deleteCurrent(screen));
  ASSERT_TRUE(waitFor([&] { return !deletes->indices.empty(); }));
  EXPECT_EQ(recordImages(), 1u);
}

TEST_F(PreviewerTest, SavingWaitsForTheBytesThenFilesThePictureInTwynhome) {
  auto screen = openPreviewer(infosOf(1), 0, false);
  ASSERT_TRUE(screen);
  // Nothing downloaded yet (the pictures are not served).
  screen->clickSaveBtn();
  EXPECT_NE(tester.findByText(THShowImageViewViewController::kNotLoadedTip), nullptr) << tester.dump();
  // Each pause of 2.8 s comes between tries, so that each tip is looked for after its own click.
  tester.pump(2.8);

  // Only the thumbnail here: it is not saved in the picture's place.
  const auto info = screen->objsArray()[0];
  SLResourceManager::sharedManager()->cacheData(smallPng, *info->smallImgUrlStr());
  screen->clickSaveBtn();
  EXPECT_NE(tester.findByText(THShowImageViewViewController::kNotLoadedTip), nullptr) << tester.dump();
  tester.pump(2.8);
  EXPECT_TRUE(platform::PhotoLibrary::assetURLsInAlbum(THShowImageViewViewController::kAlbumName).empty());

  // Three bytes that do not decode as a picture, so the save fails instead of reporting not
  // loaded.
  SLResourceManager::sharedManager()->cacheData(platform::Data{'n', 'o', 't'}, *info->imgeUrlStr());
  screen->clickSaveBtn();
  EXPECT_NE(tester.findByText(THShowImageViewViewController::kSaveFailedTip), nullptr);
  tester.pump(2.8);

  SLResourceManager::sharedManager()->cacheData(largePng, *info->imgeUrlStr());
  screen->clickSaveBtn();
  ASSERT_TRUE(waitFor([&] { return tester.findByText(THShowImageViewViewController::kSavedTip) != nullptr; }));
  const auto saved = platform::PhotoLibrary::assetURLsInAlbum(THShowImageViewViewController::kAlbumName);
  ASSERT_EQ(saved.size(), 1u);
  // The picture at its own size.
  const auto picture = platform::PhotoLibrary::imageForAssetURL(saved[0]);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 400);
}

TEST_F(PreviewerTest, ALongDescriptionIsCutToTwoLinesAndAPictureWithoutOneShowsNone) {
  std::string words;
  // Thirty repetitions give far more text than two lines hold, and the description goes on page 0
  // only. Page 1 comes from infosOf without a description, so its text view is absent after the
  // swipe.
  for (int i = 0; i < 30; ++i) words += "我们一起去看海 ";
  Value list = infosOf(1, words);
  list.push(infosOf(1).at(0));
  auto screen = openPreviewer(list, 0, false);
  ASSERT_TRUE(screen->infoTextView());
  const auto text = screen->infoTextView()->displayedText().value_or("");
  EXPECT_TRUE(text.ends_with("…")) << text;
  const double line = platform::Font::named("Verdana-Bold", 15).lineHeight();
  // A height between one and three Verdana-Bold 15 line heights means two lines, ending in an
  // ellipsis.
  EXPECT_LT(screen->infoTextView()->textHeight(), 3 * line);
  EXPECT_GT(screen->infoTextView()->textHeight(), line);
  swipeTo(screen, 1);
  EXPECT_FALSE(screen->infoTextView());
}

TEST_F(PreviewerTest, PreviewerWithBarsAndADescriptionGolden) {
  seedAlbum(3);
  auto screen = openPreviewer(infosOf(3, "海边的日落，我们的第一次旅行"), 1, true);
  // The golden needs the loaded picture, bars fully shown (the 0.8 s pump covers the animation)
  // and the window rendered at scale 1 before it is compared with previewer.png.
  ASSERT_TRUE(waitFor([&] { return screen->currentView()->loadItor()->isHidden(); }));
  tester.pump(0.5);
  screen->clickImageView();
  tester.pump(0.8);
  EXPECT_NEAR(screen->barView()->frame().origin.y, 0, 1e-6);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "app/photos/albumtests/goldens/previewer.png");
}

}  // namespace
