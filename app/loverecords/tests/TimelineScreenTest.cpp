// The timeline screen through the UI tester, with the network off: the header's names, month
// titles, an empty timeline, the submit queue's results (the sent record's files, the file list
// inside Documents only, the banners), the retry sheet, the returns from the compose and detail
// screens, the previewer's index; a reviewed picture.

#include <filesystem>
#include <fstream>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/UI/SLTableHeaderDragRefreshView.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/loverecords/screens/THLoveRecordsController.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/sync/THLoveRecordsSync.h"
#include "app/loverecords/tests/ComposeTestSupport.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/FinePicture.h"

namespace {

using platform::Value;

// Stands in for the previewer: keeps what it was opened with.
class PreviewerStandIn : public platform::ViewController {
 public:
  // Keeps the object the timeline opens the previewer with, so a test can read the index and
  // images it chose.
  void launchWithObject(const Value& object) override { *lastObject() = object; }
  static std::shared_ptr<Value> lastObject() {
    // This function-local static is shared by every instance, so the object outlives the previewer
    // the timeline creates and drops. SetUp resets it before each test.
    static auto held = std::make_shared<Value>();
    return held;
  }
};

// The fixture pins the time zone and the wall clock, so month titles and monthsAgo dates come out
// the same on any machine. It also makes the previewer's class name create PreviewerStandIn.
class TimelineScreenTest : public composetest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    tester.clock().setWallTime(1781000000);  // June 2026
    // Registered under the previewer's class name, so the timeline gets a PreviewerStandIn when it
    // opens the previewer by that name.
    platform::ClassRegistry::shared().registerType<platform::ViewController, PreviewerStandIn>(
        "THShowImageViewViewController");
    *PreviewerStandIn::lastObject() = Value();
    // The once-per-version clearing is done and a sync mark is kept, so the first appearance
    // shows the stored records (its fetch fails with the network off).
    THLoveRecordsSync().clearRecordsOncePerVersion();
    // 90 days of seconds before the pinned clock: a mark older than every record these tests
    // store.
    THLoveRecordsSync::setNewTs(1781000000 - 3600 * 24 * 90);
  }
  // Pushes without animation and pumps 1.5 seconds, so the first appearance's load from the store
  // and its reload are done before a test looks at the rows.
  std::shared_ptr<THLoveRecordsController> open() {
    auto timeline = std::make_shared<THLoveRecordsController>();
    nav->pushViewController(timeline, false);
    tester.pump(1.5);
    return timeline;
  }
  static platform::Date monthsAgo(int months, int day = 10) {
    // The start point is `day` times 3600 seconds before the clock, and the date then steps back
    // whole months. monthsAgo(1) and monthsAgo(1, 12) start 36000 and 43200 seconds back, so both
    // land in May 2026.
    return SLDateUtil::dateWithDistance(-months, SLDateUtil::kUnitMonth, platform::Date(1781000000 - day * 3600));
  }
};

TEST_F(TimelineScreenTest, NamesAreCutAfterSixCharacters) {
  EXPECT_EQ(THLoveRecordsController::namesText(std::string("阿远"), std::string("小雨")), "阿远 & 小雨");
  EXPECT_EQ(THLoveRecordsController::namesText(std::string("一二三四五六"), std::nullopt), "一二三四五六 & ");
  // A name longer than six characters keeps its first six plus "...". "abcdefgh" becomes
  // "abcdef...", while exactly six characters stay whole.
  EXPECT_EQ(THLoveRecordsController::namesText(std::string("一二三四五六七"), std::string("abcdefgh")),
            "一二三四五六... & abcdef...");
  // A character outside the basic plane is never split.
  EXPECT_EQ(THLoveRecordsController::cutName(std::string("一二三四五😀七")), "一二三四五...");
}

// A cover download that lands after the couple's cover changed (another couple, a new cover):
// the earlier address shows nothing; the cover of now shows.
TEST_F(TimelineScreenTest, ALateCoverDownloadOfAnEarlierAddressShowsNothing) {
  auto timeline = open();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  ASSERT_NE(home, nullptr);
  // The current cover address is set before any download lands, and coverLoaded compares the
  // address it is given against it.
  home->photoUrl = "http://127.0.0.1:1/cover-now";
  const auto before = timeline->mCoverImgView()->image();
  // A 4 x 4 picture of 4 bytes per pixel, all 0xff: 64 bytes in all.
  platform::Data pixels(4 * 4 * 4, 0xff);
  const auto png = platform::Image::imageWithPixels(4, 4, pixels)->pngData().value();
  // An address other than the current photoUrl leaves the image and isHaveHeadImg as they were.
  timeline->coverLoaded("http://127.0.0.1:1/cover-before", png);
  EXPECT_EQ(timeline->mCoverImgView()->image(), before);
  EXPECT_FALSE(timeline->isHaveHeadImg());
  timeline->coverLoaded("http://127.0.0.1:1/cover-now", png);
  EXPECT_NE(timeline->mCoverImgView()->image(), before);
  EXPECT_TRUE(timeline->isHaveHeadImg());
}

TEST_F(TimelineScreenTest, MonthTitlesOnlyWhereTheMonthChanges) {
  const platform::Date may2013 = SLDateUtil::convertToDateFromString("2013-05-20", "yyyy-MM-dd").value();
  const platform::Date june2013 = SLDateUtil::convertToDateFromString("2013-06-02", "yyyy-MM-dd").value();
  const platform::Date may2014 = SLDateUtil::convertToDateFromString("2014-05-20", "yyyy-MM-dd").value();
  // A title is given whenever the two dates fall in different months, counting the year. May 2013
  // against May 2014 still gets "13年5月", and the same month gets none.
  EXPECT_EQ(THLoveRecordsController::monthTitle(may2013, june2013), "13年5月");
  EXPECT_EQ(THLoveRecordsController::monthTitle(may2013, may2014), "13年5月");
  EXPECT_EQ(THLoveRecordsController::monthTitle(may2013, may2013), std::nullopt);

  // In the list: the first record of this month has none, the next month down has one.
  lovetest::storedRecord(1781000000 - 3600, "1", "", "本月");
  // One month before the pinned June 2026 is May 2026, so row 2 carries "26年5月".
  lovetest::storedRecord(monthsAgo(1).timeIntervalSince1970(), "2", "", "上个月");
  lovetest::storedRecord(monthsAgo(1, 12).timeIntervalSince1970(), "3", "", "上个月也是");
  lovetest::db().save();
  auto timeline = open();
  ASSERT_EQ(timeline->records().size(), 3u);
  EXPECT_EQ(timeline->getMonthInfoStr(1), std::nullopt);
  EXPECT_EQ(timeline->getMonthInfoStr(2), "26年5月");
  EXPECT_EQ(timeline->getMonthInfoStr(3), std::nullopt);
  // Five rows: a header row, the three records and a footer row. Records start at row 1.
  EXPECT_EQ(timeline->tableViewNumberOfRowsInSection(*timeline->mTableView(), 0), 5);
}

TEST_F(TimelineScreenTest, AnEmptyTimelineHasNoRowsAndShowsTheGuide) {
  auto timeline = open();
  // With no records, the table has neither the header nor the footer row.
  EXPECT_EQ(timeline->tableViewNumberOfRowsInSection(*timeline->mTableView(), 0), 0);
  EXPECT_FALSE(timeline->guideView()->isHidden());
  EXPECT_EQ(timeline->mNamesLabel()->text(), "阿远 & 小雨");
}

TEST_F(TimelineScreenTest, ASentRecordDropsItsOwnLocalFilesAndOnlyDocumentsFilesAreDeleted) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto newest = lovetest::storedRecord(1781000000 - 60, "", "waiting", "还在等");
  // The newest record has only a local file, so it counts as still waiting for its upload.
  lovetest::addImage(newest, 1, "", files.filePathForPath("waiting.jpg").value());
  auto sent = lovetest::storedRecord(1781000000 - 120, "9", "sent", "发出去了");
  lovetest::addImage(sent, 1, "http://pic.example/9", files.filePathForPath("sent.jpg").value());
  lovetest::db().save();
  auto timeline = open();
  ASSERT_EQ(timeline->records().size(), 2u);
  // A file made through the image file manager, whose path goes first in the delete list.
  auto kept = composetest::pickedPhoto("sent.jpg", 40, 40, 1, 1, 1);
  // A file outside Documents, which must survive although it is listed.
  const auto outside = platform::testing::tempDir() / "outside.jpg";
  { std::ofstream(outside) << "x"; }

  Value object = Value::emptyDictionary();
  // ResultKey 1 is a success. LocalID "sent" names the record whose images drop their local paths.
  object.set("ResultKey", 1);
  object.set("LocalID", "sent");
  Value paths = Value::emptyArray();
  paths.push(*kept->localUrlStr());
  // A cache key that is not a file path, listed beside the two real files.
  paths.push("http://cache-key/emoji");
  paths.push(outside.string());
  object.set("DeleteCacheFiles", paths);
  platform::NotificationCenter::defaultCenter().postNotificationName(THLoveRecordsSubmit::kRecordResultNotification,
                                                                     object);
  tester.pump(0.1);
  EXPECT_EQ(timeline->mResultLabel()->text(), "记录发送成功");
  EXPECT_FALSE(std::filesystem::exists(*kept->localUrlStr()));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_FALSE(sent->contentImages()[0]->imageLocalUrl());
  // The newest record, still waiting for its upload, keeps its file.
  EXPECT_TRUE(newest->contentImages()[0]->imageLocalUrl());

  // Pumps 3 seconds before the next result is posted.
  tester.pump(3);
  // ResultKey 2 leaves the result label untouched, and 0 shows the failure banner.
  object.set("ResultKey", 2);
  timeline->mResultLabel()->setText("");
  platform::NotificationCenter::defaultCenter().postNotificationName(THLoveRecordsSubmit::kRecordResultNotification,
                                                                     object);
  EXPECT_EQ(timeline->mResultLabel()->text(), "");
  object.set("ResultKey", 0);
  platform::NotificationCenter::defaultCenter().postNotificationName(THLoveRecordsSubmit::kRecordResultNotification,
                                                                     object);
  EXPECT_EQ(timeline->mResultLabel()->text(), "记录发送失败");
}

TEST_F(TimelineScreenTest, TheRetrySheetDeletesOnlyTheLocalRecord) {
  auto failed = lovetest::storedRecord(1781000000 - 60, "", "never-sent", "没发出去");
  // A local record whose upload failed is one the retry sheet can act on.
  failed->setIfLocalRecord(1);
  failed->setIfUploadFailed(1);
  lovetest::storedRecord(1781000000 - 120, "5", "", "早的");
  lovetest::db().save();
  auto timeline = open();
  // The count label is set by hand, so the check at the end shows that deleting does not rewrite
  // it.
  timeline->mRecordsCountLabel()->setText("共2篇珍贵爱情纪录");
  THLoveRecordCell cell;
  // The retry sheet works on the record the cell carries.
  cell.mLoveRecord = failed;
  timeline->clickRetryBtn(cell);
  ASSERT_TRUE(tester.tapActionSheetButton("删除"));
  tester.pump(0.5);
  ASSERT_EQ(timeline->records().size(), 1u);
  EXPECT_EQ(timeline->records()[0]->recordID(), "5");
  EXPECT_EQ(lovetest::db().allLoveRecords().size(), 1u);
  // The rows follow at once: the header, the one record, the footer.
  EXPECT_EQ(timeline->mTableView()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(timeline->mRecordsCountLabel()->text(), "共2篇珍贵爱情纪录");
}

TEST_F(TimelineScreenTest, ReturnsFromTheComposeAndDetailScreensReloadTheNewest) {
  auto only = lovetest::storedRecord(1781000000 - 60, "7", "", "唯一的一篇");
  lovetest::db().save();
  auto timeline = open();
  ASSERT_EQ(timeline->records().size(), 1u);
  // Deleting the only record from the detail screen asks the store for all of them.
  lovetest::db().deleteRecord(only);
  lovetest::storedRecord(1781000000 - 30, "8", "", "别处来的");
  lovetest::db().save();
  THLoveRecordEditViewController detail;
  // Returning with true makes the timeline read its records from the store again, so the record
  // added elsewhere replaces the deleted one.
  timeline->loveRecordEditCtrlWillReturn(detail, true);
  ASSERT_EQ(timeline->records().size(), 1u);
  EXPECT_EQ(timeline->records()[0]->recordID(), "8");
  // A record added by the compose screen arrives on top.
  lovetest::storedRecord(1781000000 - 10, "", "new", "新写的");
  lovetest::db().save();
  THLoveRecordAddViewController compose;
  // After the compose screen returns, the newest stored record, here a local one, is first in the
  // list.
  timeline->addCtrlReturn(compose, true);
  ASSERT_EQ(timeline->records().size(), 2u);
  EXPECT_EQ(timeline->records()[0]->localId(), "new");
}

TEST_F(TimelineScreenTest, APictureIndexBeyondTheUploadedOnesOpensTheLast) {
  auto r = lovetest::storedRecord(1781000000 - 60, "3", "", "两张");
  lovetest::addImage(r, 1, "http://pic.example/a");
  lovetest::addImage(r, 2, "http://pic.example/b");
  // The third image has only a local path, so two images count as uploaded.
  lovetest::addImage(r, 3, "", "/nowhere.jpg");
  lovetest::db().save();
  auto timeline = open();
  // Index 5 is past both uploaded images, so the previewer opens at the last of them, CurrentIndex
  // 1.
  timeline->clickRecordCellWithRecord(r, 5);
  tester.pump(0.5);
  const Value opened = *PreviewerStandIn::lastObject();
  ASSERT_TRUE(opened.isDictionary()) << opened.description();
  EXPECT_EQ(opened["CurrentIndex"].intValue(), 1);
  ASSERT_EQ(opened["ImgsArray"].array().size(), 2u);
  auto second = opened["ImgsArray"].array()[1].objectAs<THPreViewInfoObj>();
  ASSERT_TRUE(second);
  // The previewer's large and small addresses are the uploaded url with "800" and "200" appended.
  EXPECT_EQ(second->imgeUrlStr(), "http://pic.example/b800");
  EXPECT_EQ(second->smallImgUrlStr(), "http://pic.example/b200");
  EXPECT_EQ(second->infoStr(), "两张");
  // A record without an uploaded picture opens nothing.
  *PreviewerStandIn::lastObject() = Value();
  // A record whose only image has no uploaded url, passed straight to the click handler.
  auto local = lovetest::storedRecord(1781000000 - 90, "", "l", "本地");
  lovetest::addImage(local, 1, "", "/nowhere.jpg");
  timeline->clickRecordCellWithRecord(local, 0);
  tester.pump(0.5);
  EXPECT_TRUE(PreviewerStandIn::lastObject()->isNull());
}

TEST_F(TimelineScreenTest, TimelinePicture) {
  lovetest::storedRecord(1781000000 - 3600, "1", "", "今天一起去看了海，风很大，但很开心。");
  auto photos = lovetest::storedRecord(monthsAgo(1).timeIntervalSince1970(), "2", "", "上个月的照片");
  // The partner's uin, nickname and comment count change how this row is drawn in the reviewed
  // picture.
  photos->setUin("10002");
  photos->setNickName("小雨");
  photos->setCommentNum(2);
  lovetest::storedRecord(monthsAgo(1, 14).timeIntervalSince1970(), "3", "", "第一次一起做饭[微笑]");
  lovetest::db().save();
  open();
  // Compares the screen with the reviewed picture of that name.
  expectGolden("timeline.png");
}

// The couple's cover: a 1200 x 900 photo with one-pixel lines, drawn at about a quarter of its
// pixels to fill the 320 x 150 cover, which cuts away its top and bottom; a reviewed picture.
TEST_F(TimelineScreenTest, ACoverPhotoCutByTheCoverPicture) {
  lovetest::storedRecord(1781000000 - 3600, "1", "", "今天一起去看了海，风很大，但很开心。");
  lovetest::db().save();
  auto timeline = open();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  ASSERT_NE(home, nullptr);
  home->photoUrl = "http://127.0.0.1:1/cover-photo";
  // A 1200 x 900 picture at the current address fills the 320 x 150 cover and is cut at the top
  // and bottom.
  timeline->coverLoaded("http://127.0.0.1:1/cover-photo",
                        platform::testing_pictures::finePicture(1200, 900)->pngData().value());
  expectGolden("timeline_cover_photo.png");
}

}  // namespace

namespace {
TEST_F(TimelineScreenTest, PullingAnEmptyTimelineDownAsksForNewRecords) {
  auto timeline = open();
  auto table = timeline->mTableView();
  // The first appearance's own refresh is still waiting for its answer (none comes here).
  ASSERT_EQ(table->headerState(), SLTableHeaderDragRefreshView::kStateLoading);
  // No answer ever comes, so the first load is ended by hand before pulling.
  table->setLoadCompleted();
  tester.pump(1);
  // One second after the load ends, the header is back in its pulling state and ready for a drag.
  ASSERT_EQ(table->headerState(), SLTableHeaderDragRefreshView::kStatePulling);
  // A 120-point drag down is enough to start a new load of the newest records.
  ASSERT_TRUE(tester.drag(table, {0, 120}));
  EXPECT_EQ(table->headerState(), SLTableHeaderDragRefreshView::kStateLoading) << table->contentOffset().y;
  tester.pump(2);
}
}  // namespace

namespace {
TEST_F(TimelineScreenTest, ACameraPictureOpensAPhotoRecordWithItsFittedFile) {
  auto timeline = open();
  // A 1600 x 1200 picture coming back from the camera editor.
  timeline->didSelectImage(*THImageEditInstance::shareInstance(), composetest::picture(1600, 1200, 200, 90, 90));
  tester.pump(0.6);
  auto compose = std::dynamic_pointer_cast<THLoveRecordAddViewController>(nav->topViewController());
  ASSERT_TRUE(compose);
  EXPECT_EQ(compose->addType(), THLoveRecordAddViewController::kAddTypePhotos);
  const auto& photos = compose->mImgSelectView()->shImgInfoArray();
  ASSERT_EQ(photos.size(), 1u);
  // The picture is fitted to 800 x 600 points, keeping its 4:3 shape.
  EXPECT_EQ(photos[0]->imageSize(), platform::Size(800, 600));
  auto written = THImageLocalFileManager::shareImageFileManager().imageByPath(*photos[0]->localUrlStr());
  ASSERT_TRUE(written);
  // 800 points at the screen's scale of 2.
  EXPECT_EQ(written->pixelWidth(), 1600);
}
}  // namespace

namespace {
TEST_F(TimelineScreenTest, ARecordRowAndItsCommentButtonOpenTheDetail) {
  auto r = lovetest::storedRecord(1781000000 - 60, "4", "", "打开我");
  lovetest::db().save();
  auto timeline = open();
  // Row 1 is the first record, because row 0 is the header.
  timeline->tableViewDidSelectRowAtIndexPath(*timeline->mTableView(), platform::IndexPath::forRow(1, 0));
  tester.pump(0.6);
  auto detail = std::dynamic_pointer_cast<THLoveRecordEditViewController>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->mLoveRecord, r);
  // A tap on the row opens the detail without jumping to comments, while the comment button below
  // opens it with comments first.
  EXPECT_FALSE(detail->isShowCommentAtFirst);
  // The detail reports back to the timeline, which is how loveRecordEditCtrlWillReturn reaches it.
  EXPECT_EQ(detail->mDelegate.lock().get(), static_cast<THLoveRecordEditDelegate*>(timeline.get()));
  nav->popViewControllerAnimated(false);
  // The pop is pumped through before the second open, so topViewController is the new detail
  // screen.
  tester.pump(0.5);
  timeline->clickCommentBtnWithRecord(r);
  tester.pump(0.6);
  detail = std::dynamic_pointer_cast<THLoveRecordEditViewController>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_TRUE(detail->isShowCommentAtFirst);
}
}  // namespace
