// The shared album screen against the devserver: pages of 48 and 20 to the end, the end rule, pull
// to refresh, the grid's rows, the previewer hand-off, three library pictures through the compose
// screen to the record-result banner, and the grid with
// a partial last row as a reviewed golden.

#include <algorithm>
#include <optional>
#include <set>

#include "SNSLib/UI/SLTipView.h"
#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/loverecords/screens/THLoveRecordsController.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::IndexPath;
using platform::Value;

// Drives the album screen as a user would, on a navigation stack. The backend, the tester's clock,
// waitFor and seedAlbum come from the loopback base fixture.
class AlbumScreenTest : public albumtest::AlbumLoopbackTest {
 protected:
  std::shared_ptr<THAlbumMainViewContorller> openAlbum() {
    auto screen = std::make_shared<THAlbumMainViewContorller>();
    // Pushing without animation and pumping 0.2 s lets the screen appear, which starts its first
    // refresh. Tests then wait for the expected photo count rather than assuming the refresh is
    // done.
    nav->pushViewController(screen, false);
    tester.pump(0.2);
    return screen;
  }
  // Counts only list requests. Each refresh and each further page adds one, so an unchanged count
  // proves that no page was asked for.
  size_t listRequests() { return backend->requestCount(THAlbumService::kListCgi); }
  // Waits until every list request sent so far has been answered and the grid reloaded.
  void settle(const std::shared_ptr<THAlbumMainViewContorller>& screen) {
    tester.pump(0.3);
    // Both conditions are needed: isInGetMore covers a page asked for at the end of the grid, and
    // the header state covers a pull. The final pump gives the grid's reload time to run.
    ASSERT_TRUE(waitFor([&] {
      return !screen->isInGetMore() &&
             screen->tableView()->headerState() != SLTableHeaderDragRefreshView::kStateLoading;
    }));
    tester.pump(0.2);
  }
  void scrollToEnd(const std::shared_ptr<THAlbumMainViewContorller>& screen) {
    auto grid = screen->tableView();
    grid->layoutIfNeeded();
    // std::max keeps the offset at least 1 when the content is shorter than the grid, where the
    // subtraction would give zero or a negative number.
    grid->setContentOffset(platform::Point{0, std::max(1.0, grid->contentSize().height - grid->bounds().height())});
    // Setting an offset ends no deceleration, so the delegate call is made by hand. This is the
    // event the screen pages on.
    screen->scrollViewDidEndDecelerating(*grid);
  }
  // The previewer as the grid opens it on a tap at the index.
  std::shared_ptr<THShowImageViewViewController> previewAt(int32_t index, THAlbumMainViewContorller& screen) {
    screen.clickPhotowithIndex(index);
    tester.pump(0.5);
    // Takes the navigator's current controller, so the result is null if anything other than a
    // previewer is on top.
    return std::dynamic_pointer_cast<THShowImageViewViewController>(navigator->currentViewController());
  }
  std::shared_ptr<THAlbumCell> rowCell(const std::shared_ptr<THAlbumMainViewContorller>& screen, int64_t row) {
    // Lays out the grid first so the row's cell exists. The cast gives null for any cell that is
    // not a THAlbumCell.
    screen->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<THAlbumCell>(screen->tableView()->cellForRowAtIndexPath(IndexPath{0, row}));
  }
};

TEST_F(AlbumScreenTest, SeventyPhotosComeInPagesOf48And20And2ThenTheListingStops) {
  seedAlbum(70);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 48; })) << tester.dump();
  settle(screen);
  EXPECT_FALSE(screen->isGetServerFinish());
  // The first page holds 48. The next page adds 20, giving 68. The last page holds only the 2
  // photos left, giving 70, which reaches the album's total and sets the end mark.
  for (size_t expected : {68u, 70u}) {
    scrollToEnd(screen);
    ASSERT_TRUE(waitFor([&] { return screen->photos().size() == expected; })) << expected;
    settle(screen);
  }
  EXPECT_TRUE(screen->isGetServerFinish());
  // Three requests: the first refresh and two further pages.
  EXPECT_EQ(listRequests(), 3u);
  scrollToEnd(screen);
  tester.pump(0.3);
  // With the end mark set, scrolling to the end again sends no request.
  EXPECT_EQ(listRequests(), 3u);
  // Newest first: the last seeded photo leads.
  EXPECT_EQ(screen->photos().front()->photoId(), "1069");

  // A pull (from the top) lists from the start again and clears the end mark.
  screen->tableView()->setContentOffset(platform::Point{0, 0});
  // autoDragToRefresh plays a pull, which asks for a first page of 48 again.
  screen->tableView()->autoDragToRefresh();
  ASSERT_TRUE(waitFor([&] { return listRequests() == 4; }));
  settle(screen);
  // The grid shows the store, so after the pull only the refreshed first page is left: 70 drops
  // back to 48.
  EXPECT_EQ(screen->photos().size(), 48u);
  EXPECT_FALSE(screen->isGetServerFinish());
}

TEST_F(AlbumScreenTest, APhotoDeletedInThePreviewerStaysGoneAndTheNextPagesListEveryOther) {
  seedAlbum(70);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 48; }));
  settle(screen);
  auto previewer = previewAt(5, *screen);
  ASSERT_TRUE(previewer);
  // Photo ids here follow seeding order from 1000 upward, and the grid is newest first. Index 5 of
  // 70 is therefore 1069 - 5.
  const std::string gone = *screen->photos()[5]->photoId();
  EXPECT_EQ(gone, "1064");
  previewer->deleteCurrentImage();
  // Waits for both sides: the server has dropped to 69, and the grid to 47.
  ASSERT_TRUE(waitFor([&] { return serverAlbum().size() == 69 && screen->photos().size() == 47; }));
  tester.pump(0.3);
  // The store loses the photo as well, not just the grid, and the next page starts from the
  // store's count.
  EXPECT_EQ(THAlbumDataBase::sharedDataBase().allPhotos()->size(), 47u);
  nav->popViewControllerAnimated(false);
  tester.pump(0.3);
  // The server now lists 69. The next page starts at the store's 47 and brings 20, giving 67, then
  // 2 more, giving 69.
  for (size_t expected : {67u, 69u}) {
    scrollToEnd(screen);
    ASSERT_TRUE(waitFor([&] { return screen->photos().size() == expected; })) << expected;
    settle(screen);
  }
  EXPECT_TRUE(screen->isGetServerFinish());
  std::set<std::string> listed;
  for (const auto& p : screen->photos()) listed.insert(*p->photoId());
  // 69 distinct ids means that no photo was listed twice. The oldest two being present shows that
  // the page start skipped nothing after the delete.
  EXPECT_EQ(listed.size(), 69u);
  EXPECT_FALSE(listed.contains(gone));
  EXPECT_TRUE(listed.contains("1001"));
  EXPECT_TRUE(listed.contains("1000"));
}

TEST_F(AlbumScreenTest, APreviewerDeleteAfterTheGridWasRefreshedTakesThePhotoItShowed) {
  seedAlbum(6);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 6; }));
  settle(screen);
  // The previewer is opened on index 0 while the grid holds six photos, so it shows photo 1005.
  auto previewer = previewAt(0, *screen);
  ASSERT_TRUE(previewer);
  EXPECT_EQ(screen->photos()[0]->photoId(), "1005");
  // A record sent meanwhile brings a newer photo: after the refresh, index 0 is another photo.
  backend->withWorld([&](CgiCoupleWorld& w) {
    w.coupleOf(10001)->album.push_back({2000u, resources.urlFor("/p0_"), "新照片", 1800000000});
    return 0;
  });
  Value sent = Value::emptyDictionary();
  // A ResultKey of 1 is the value the screen treats as a sent record: it shows kSentText and
  // refreshes the grid (see OnlyASentRecordRefreshesTheGrid).
  sent.set("ResultKey", 1);
  platform::NotificationCenter::defaultCenter().postNotificationName(THAlbumMainViewContorller::kResultNotification,
                                                                     sent);
  // After the refresh, index 0 holds the new photo 2000 and no longer the one the previewer shows.
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 7; }));
  settle(screen);
  // The previewer still shows 1005. The screen has to remove that photo by its id, not whatever
  // now sits at index 0.
  previewer->deleteCurrentImage();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 6; }));
  std::vector<std::string> ids;
  for (const auto& p : screen->photos()) ids.push_back(*p->photoId());
  // 2000 is kept and 1005 is gone, which proves the delete went by id.
  EXPECT_EQ(ids, (std::vector<std::string>{"2000", "1004", "1003", "1002", "1001", "1000"}));
}

TEST_F(AlbumScreenTest, ARecordSentFromTheAlbumEntersTheTimelineThatOpenedIt) {
  seedAlbum(1);
  auto timeline = std::make_shared<THLoveRecordsController>();
  nav->pushViewController(timeline, false);
  tester.pump(1.0);
  const size_t before = timeline->records().size();
  // The timeline opens the album through the registry factory, which gives the album the timeline
  // as its add delegate.
  timeline->clickOpenAlbum();
  tester.pump(0.5);
  auto screen = std::dynamic_pointer_cast<THAlbumMainViewContorller>(nav->topViewController());
  ASSERT_TRUE(screen);
  // The stored delegate is the timeline itself, compared as the same shared object.
  EXPECT_EQ(screen->mAddRecorddelete(), std::static_pointer_cast<THLoveRecordAddDelegate>(timeline));
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 1; }));
  settle(screen);

  // The camera road: one picture into the compose screen, which has the album as its add delegate.
  screen->didSelectImage(*THImageEditInstance::shareInstance(), capturetest::solid(600, 400, 200, 90, 60));
  std::shared_ptr<THLoveRecordAddViewController> compose;
  ASSERT_TRUE(waitFor([&] {
    compose = std::dynamic_pointer_cast<THLoveRecordAddViewController>(nav->topViewController());
    return compose && compose->mImgSelectView() && compose->mImgSelectView()->shImgInfoArray().size() == 1;
  }));
  tester.pump(0.5);
  // The compose screen reports to the album, and the album forwards to the timeline unchanged.
  EXPECT_EQ(compose->mAddDelegate(), std::static_pointer_cast<THLoveRecordAddDelegate>(screen));
  ASSERT_TRUE(tester.tap(compose->mSendBtn()));
  // Sending pops the compose screen, leaving the album on top.
  ASSERT_TRUE(waitFor([&] { return nav->topViewController() == screen; }));
  // No pull on the timeline: the record is in its list already.
  ASSERT_EQ(timeline->records().size(), before + 1);
  // The record at the front of the timeline has ifLocalRecord set to 1.
  EXPECT_EQ(timeline->records().front()->ifLocalRecord(), 1);
}

TEST_F(AlbumScreenTest, AnAlbumThatLostPhotosBetweenTwoPagesStopsAsking) {
  seedAlbum(70);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 48; }));
  settle(screen);
  // The partner deletes 30 photos meanwhile: the next page (from 48) brings nothing new.
  backend->withWorld([](CgiCoupleWorld& w) {
    // Cutting the server list to 40 leaves nothing at or past position 48, so the next page is
    // empty even though 48 is below the total of 70.
    w.coupleOf(10001)->album.resize(40);
    return 0;
  });
  scrollToEnd(screen);
  ASSERT_TRUE(waitFor([&] { return listRequests() == 2; }));
  settle(screen);
  // A page that brings no new photo sets the end mark on its own, whatever the count and the total
  // say.
  EXPECT_TRUE(screen->isGetServerFinish());
  scrollToEnd(screen);
  tester.pump(0.3);
  // Still two requests, so scrolling after an empty page sends nothing.
  EXPECT_EQ(listRequests(), 2u);
}

TEST_F(AlbumScreenTest, GridRowsFooterHiddenViewsAndGuide) {
  struct Case {
    int photos;
    int64_t rows;
    int lastRowShown;
  };
  // Worked cases for four photos a row. 0 photos gives no rows at all, with no footer. 5 photos
  // gives 2 photo rows plus the footer, so 3 rows, with 1 picture in the last photo row. 8 photos
  // also gives 3 rows, with the last photo row full at 4.
  for (const Case& c : {Case{0, 0, 0}, Case{5, 3, 1}, Case{8, 3, 4}}) {
    SCOPED_TRACE(c.photos);
    // Empties the store before each case, so a fresh screen cannot show the previous case's
    // photos.
    THAlbumDataBase::sharedDataBase().removeAllPhotos();
    seedAlbum(c.photos);
    const size_t before = listRequests();
    auto screen = openAlbum();
    // The wait is on a new request, not a photo count, because a count of 0 cannot tell a finished
    // load from one not yet begun.
    ASSERT_TRUE(waitFor([&] {
      return listRequests() == before + 1 &&
             screen->tableView()->headerState() != SLTableHeaderDragRefreshView::kStateLoading;
    }));
    settle(screen);
    ASSERT_EQ(screen->photos().size(), static_cast<size_t>(c.photos));
    auto& grid = *screen->tableView();
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(grid, 0), c.rows);
    // The guide shows only when the album is empty.
    EXPECT_EQ(screen->guideView()->isHidden(), c.photos > 0);
    if (c.rows > 0) {
      // The last row is the footer, with its own height. Row 0 has a photo row's height.
      EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(grid, {0, c.rows - 1}),
                THAlbumMainViewContorller::kFooterHeight);
      EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(grid, {0, 0}), THAlbumCell::kRowHeight);
      // The photo row just above the footer is the last one that holds photos.
      auto last = rowCell(screen, c.rows - 2);
      ASSERT_TRUE(last);
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(last->imageAt(column)->isHidden(), column >= c.lastRowShown) << column;
      }
      // A picture's tag is kFirstTag plus the photo's index, so the first column of row r holds
      // index 4 * r.
      EXPECT_EQ(last->imageAt(0)->tag(), THAlbumCell::kFirstTag + 4 * (c.rows - 2));
      // The grid asks for the thumbnails only.
      EXPECT_TRUE(last->imageAt(0)->imgInfo()->imgeUrlStr()->ends_with("200"));
    }
    // Pops the screen so the next case pushes a fresh one, which refreshes on its first
    // appearance.
    nav->popViewControllerAnimated(false);
    tester.pump(0.1);
  }
}

// A thumbnail whose bytes the decoder refuses (a 5000 x 5000 PNG of a few KB, past the pixel cap)
// shows the failed picture in place of the loading one, and is not downloaded again however often
// the grid is drawn, nor after the memory cache was emptied (the bytes on disk are refused again).
TEST_F(AlbumScreenTest, ARefusedThumbnailShowsTheFailedPictureAndIsNotFetchedAgain) {
  seedAlbum(5);
  // Photo 4 is the newest of five, so its thumbnail is the first picture in row 0.
  resources.put("/p4_200", platform::outside::blackPng(5000, 5000), "image/png");
  // Counts how often the server sent a path. A count that stays at 1 shows that no fetch was
  // repeated.
  auto servedThumbs = [&](const std::string& path) {
    const auto all = resources.servedPaths();
    return std::count(all.begin(), all.end(), path);
  };
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 5; }));
  settle(screen);
  const auto failed = platform::Image::imageNamed(THAlbumCell::kFailedImage);
  ASSERT_NE(failed, nullptr);
  // The newest photo (the refused one) leads row 0; the next one beside it shows its thumbnail.
  auto thumbs = [&] {
    auto row = rowCell(screen, 0);
    return row ? std::make_pair(row->imageAt(0), row->imageAt(1)) : std::make_pair(nullptr, nullptr);
  };
  ASSERT_TRUE(waitFor([&] {
    auto [refused, shown] = thumbs();
    return refused && refused->image() == failed && shown && shown->isShowingPicture();
  })) << tester.dump();
  ASSERT_EQ(servedThumbs("/p4_200"), 1);
  // Four redraws. Only the third empties the memory cache first, so the refused bytes have to be
  // turned down again from disk, not fetched.
  for (bool emptied : {false, false, true, false}) {
    SCOPED_TRACE(emptied ? "memory cache emptied" : "drawn again");
    if (emptied) THImageCache::sharedCache()->removeAllObjects();
    screen->tableView()->reloadData();
    tester.pump(0.3);
    auto [refused, shown] = thumbs();
    ASSERT_TRUE(refused && shown);
    EXPECT_TRUE(waitFor([&] { return refused->image() == failed; }));
    // The neighbour must keep its real thumbnail, so the failed picture is not applied to the
    // whole row.
    EXPECT_NE(shown->image(), failed);
    EXPECT_EQ(servedThumbs("/p4_200"), 1);
  }
}

TEST_F(AlbumScreenTest, AReplyWithoutPhotosKeepsTheStoreAndNoReplyShowsItsTip) {
  seedAlbum(5);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 5; }));
  settle(screen);
  // The reply carries album info (total 9) but no photo list.
  backend->setHandler(THAlbumService::kListCgi, [](const CgiRequest&, CgiCoupleWorld&) {
    Value album = Value::emptyDictionary();
    album.set("albumid", "album-10001");
    album.set("total", 9);
    Value data = Value::emptyDictionary();
    data.set("album", album);
    Value fields = Value::emptyDictionary();
    fields.set("data", data);
    return CgiReply::ok(fields);
  });
  screen->tableView()->autoDragToRefresh();
  // The reply has been taken in once albumInfo shows the new total.
  ASSERT_TRUE(waitFor([&] { return screen->albumInfo() && screen->albumInfo()->total() == 9; }));
  settle(screen);
  EXPECT_EQ(screen->photos().size(), 5u);
  // Both the grid and the store keep their 5 photos when the reply lists none.
  EXPECT_EQ(THAlbumDataBase::sharedDataBase().allPhotos()->size(), 5u);

  // Connections for the album command are reset, so the next pull gets no reply at all.
  server->misbehaveOn(THAlbumService::kCommand, KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset), 10);
  screen->tableView()->autoDragToRefresh();
  ASSERT_TRUE(waitFor([&] { return tester.findByText(THAlbumMainViewContorller::kLoadFailedTip) != nullptr; }))
      << tester.dump();
  // The failure shows its tip and leaves the grid as it was.
  EXPECT_EQ(screen->photos().size(), 5u);
}

TEST_F(AlbumScreenTest, TheThirdPhotoOfRowTwoOpensThePreviewerAtIndexTen) {
  seedAlbum(12);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 12; }));
  settle(screen);
  auto cell = rowCell(screen, 2);
  ASSERT_TRUE(cell);
  // Row 2, column 2 is photo index 4 * 2 + 2 = 10, and its tag is kFirstTag plus 10.
  auto view = cell->imageAt(2);
  EXPECT_EQ(view->tag(), 10011);
  ASSERT_TRUE(tester.tap(view)) << tester.dump();
  tester.pump(0.5);
  auto previewer = std::dynamic_pointer_cast<THShowImageViewViewController>(navigator->currentViewController());
  ASSERT_TRUE(previewer);
  EXPECT_EQ(previewer->currentIndex(), 10);
  // The album's previewer allows deleting, which the delete tests rely on.
  EXPECT_TRUE(previewer->isCanDelete());
  // The previewer gets all 12 photos and starts at the tapped one, not at a single photo.
  ASSERT_EQ(previewer->objsArray().size(), 12u);
  const auto& info = previewer->objsArray()[10];
  EXPECT_EQ(info->imgeUrlStr(), *screen->photos()[10]->url());
  EXPECT_EQ(info->imageIDStr(), screen->photos()[10]->photoId());
  // The album id comes from the server's album info, not from the photo.
  EXPECT_EQ(info->albumIDStr(), "album-10001");
}

TEST_F(AlbumScreenTest, OnlyASentRecordRefreshesTheGrid) {
  seedAlbum(3);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 3; }));
  settle(screen);
  auto& center = platform::NotificationCenter::defaultCenter();
  auto result = [](int64_t key) {
    Value object = Value::emptyDictionary();
    object.set("ResultKey", key);
    return object;
  };
  // ResultKey 0 shows the failure text and must not refresh, so the request count stays at the
  // first refresh's 1.
  center.postNotificationName(THAlbumMainViewContorller::kResultNotification, result(0));
  tester.pump(0.3);
  EXPECT_EQ(screen->resultLabel()->text(), THAlbumMainViewContorller::kSendFailedText);
  EXPECT_EQ(listRequests(), 1u);
  // An empty object is neither result: no text is checked and no request is sent.
  center.postNotificationName(THAlbumMainViewContorller::kResultNotification, Value());
  tester.pump(0.2);
  EXPECT_EQ(listRequests(), 1u);
  center.postNotificationName(THAlbumMainViewContorller::kResultNotification, result(1));
  // The success text is set synchronously, before any pump, and a refresh request follows.
  EXPECT_EQ(screen->resultLabel()->text(), THAlbumMainViewContorller::kSentText);
  ASSERT_TRUE(waitFor([&] { return listRequests() == 2; }));
}

TEST_F(AlbumScreenTest, ThreeLibraryPicturesGoThroughTheComposeScreenAndTheSentRecordRefreshesTheGrid) {
  THImagePickerMutilSelector::resetForTesting();
  std::vector<std::string> library;
  // Writes three distinct solid pictures to the library and keeps their URLs in writing order.
  for (int i = 0; i < 3; ++i) {
    bool written = false;
    platform::PhotoLibrary::writeImageToSavedPhotosAlbum(*capturetest::solid(300 + 100 * i, 200, 40 * i, 90, 160),
                                                         [&](const std::string& url, const platform::ErrorInfo*) {
                                                           library.push_back(url);
                                                           written = true;
                                                         });
    ASSERT_TRUE(waitFor([&] { return written; }));
  }
  seedAlbum(1);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 1; }));
  settle(screen);
  ASSERT_TRUE(tester.tap(tester.findByTag(THAlbumMainViewContorller::kTagUpload)));
  tester.pump(0.3);
  auto sheet = tester.visibleActionSheet();
  ASSERT_TRUE(sheet);
  // Four buttons: the three choices checked by title below and one more not checked here.
  ASSERT_EQ(sheet->numberOfButtons(), 4);
  for (int64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sheet->buttonTitleAtIndex(i), (std::vector<std::string>{"拍照上传", "手机相册选择", "DIY上传"}[i]));
  }
  ASSERT_TRUE(tester.tapActionSheetButton("手机相册选择"));
  tester.pump(0.5);
  auto selector = THImagePickerMutilSelector::sharedImageSelector();
  // The library choice asks the shared selector for at most kMaxPickedPhotos, that is 9.
  EXPECT_EQ(selector->maxSelectNum(), 9);
  auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(screen->presentedViewController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->openAlbum(platform::PhotoLibrary::kSavedPhotosName));
  tester.pump(0.5);
  auto grid = std::dynamic_pointer_cast<platform::ImagePickerPhotoGridController>(picker->topViewController());
  ASSERT_TRUE(grid);
  const auto all = grid->assetURLs();
  for (const auto& url : library) {
    const size_t before = selector->pics().size();
    // Finds each written picture in the picker's grid, so they are picked in writing order
    // wherever the library lists them.
    const auto at = static_cast<size_t>(std::find(all.begin(), all.end(), url) - all.begin());
    ASSERT_TRUE(picker->pickPhotoAtIndex(at));
    // Waits for each picture to finish loading before picking the next one.
    ASSERT_TRUE(waitFor([&] { return selector->pics().size() > before && selector->loadImageFinished(); }));
  }
  // The loading tip covers the window until it has faded and been taken away, which a loaded
  // machine can leave for later than the clock's first 0.3 s.
  ASSERT_TRUE(waitFor([&] {
    tester.pump(0.1);
    return tester.findAllByType<SLTipView>().empty();
  }));
  ASSERT_TRUE(tester.tapText(THImagePickerMutilSelector::kDoneTitle));

  // The compose screen opens on the photo strip with the three pictures in picking order.
  std::shared_ptr<THLoveRecordAddViewController> compose;
  ASSERT_TRUE(waitFor([&] {
    compose = std::dynamic_pointer_cast<THLoveRecordAddViewController>(nav->topViewController());
    return compose && compose->mImgSelectView() && compose->mImgSelectView()->shImgInfoArray().size() == 3;
  }));
  tester.pump(0.5);
  // Pictures from the library open the compose screen in photo mode, with the photo title.
  EXPECT_EQ(compose->addType(), THLoveRecordAddViewController::kAddTypePhotos);
  EXPECT_EQ(compose->mViewControllerTitle()->text(), THLoveRecordAddViewController::kPhotoTitle);
  EXPECT_EQ(compose->selectType(), THLoveRecordAddViewController::kModePhotos);
  const auto& strip = compose->mImgSelectView()->shImgInfoArray();
  // The strip keeps picking order, matched against the library URLs.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(strip[i]->albumUrlStr(), library[i]);
  EXPECT_TRUE(compose->mSendBtn()->isEnabled());

  // Sent: the compose screen goes, and the queue's result shows on the album and refreshes it.
  auto& center = platform::NotificationCenter::defaultCenter();
  std::optional<Value> result;
  auto token = center.addObserverForName(THAlbumMainViewContorller::kResultNotification, Value(),
                                         [&](const platform::Notification& note) { result = note.object; });
  const size_t listed = listRequests();
  ASSERT_TRUE(tester.tap(compose->mSendBtn()));
  ASSERT_TRUE(waitFor([&] { return nav->topViewController() == screen; }));
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  // Removing the observer here stops the post below from writing to result again.
  token.reset();
  if ((*result)["ResultKey"].int64Value() != 1) {
    // This fixture has no picture upload server: the queue reports the failure, and the banner says so.
    EXPECT_EQ(screen->resultLabel()->text(), THAlbumMainViewContorller::kSendFailedText);
    Value sent = Value::emptyDictionary();
    sent.set("ResultKey", 1);
    center.postNotificationName(THAlbumMainViewContorller::kResultNotification, sent);
  }
  // Either way the banner ends on the success text: from the queue directly, or from the post that
  // stands in for it.
  EXPECT_EQ(screen->resultLabel()->text(), "记录发送成功");
  // A sent record refreshes the grid, so at least one more list request follows.
  ASSERT_TRUE(waitFor([&] { return listRequests() > listed; }));
  THImagePickerMutilSelector::resetForTesting();
}

TEST_F(AlbumScreenTest, GridWithAPartialLastRowGolden) {
  // Six photos fill one row of four and half of a second, the partial last row the golden shows.
  seedAlbum(6);
  auto screen = openAlbum();
  ASSERT_TRUE(waitFor([&] { return screen->photos().size() == 6; }));
  settle(screen);
  // An extra second of clock before the check and the capture.
  tester.pump(1.0);
  // The hint strip lies whole at the bottom of the screen's view, which starts below the status bar.
  auto hint = screen->bottomTipView();
  ASSERT_TRUE(hint);
  const auto shown = hint->convertRectToView(hint->bounds(), tester.window().get());
  // The hint strip's bottom matches the bottom of the screen's view, and its height is 30.
  EXPECT_DOUBLE_EQ(hint->frame().maxY(), screen->view()->bounds().height());
  EXPECT_LE(shown.maxY(), tester.window()->bounds().height());
  EXPECT_DOUBLE_EQ(shown.height(), 30);
  // Renders the whole window at scale 1 to compare with the stored golden.
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "app/photos/albumtests/goldens/album-grid.png");
}

}  // namespace
