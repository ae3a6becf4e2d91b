// The record cells: picture geometry and row heights (kept per record), the laid-out grid, the
// date texts, the author's look on a reused cell with a late avatar answer, the upload state and
// its announcement, taps, portraits only over http(s), and the footer and month cells.

#include <gtest/gtest.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/loverecords/cells/THLoveCommentEditCell.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"
#include "app/photos/album/THImageCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace {

using lovetest::addImage;
using lovetest::db;

// Stores a record and attaches `count` pictures, numbered from 1, whose addresses run p0, p1 and
// so on, so each picture of a record has its own address.
std::shared_ptr<THLoveRecord> pictureRecord(const std::string& id, int count, const std::string& text = "") {
  auto r = lovetest::storedRecord(1.7e9, id, "", text);
  for (int i = 0; i < count; ++i) addImage(r, i + 1, "http://127.0.0.1:1/p" + std::to_string(i));
  return r;
}

// Stands in as the cell's delegate and only records what reached it: a count of retry taps, and
// the last record that was tapped or commented on.
class RecordCellRecorder : public THLoveRecordDelegate {
 public:
  void clickRetryBtn(THLoveRecordCell&) override { ++retries; }
  void clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& r, int64_t index) override {
    tapped = r;
    tappedIndex = index;
  }
  void clickCommentBtnWithRecord(const std::shared_ptr<THLoveRecord>& r) override { commented = r; }
  int retries = 0;
  std::shared_ptr<THLoveRecord> tapped, commented;
  // Starts at -1 so a picture tap that never arrived is distinguishable from a tap on index 0.
  int64_t tappedIndex = -1;
};

class LoveRecordCellTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh store and a logged-in couple in which the user has sex 1 and the
  // partner sex 2, each with an http portrait; the avatar and portrait tests below depend on
  // exactly these values.
  void SetUp() override {
    lovetest::installStore();
    lovetest::logInCouple();
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    home->userInfo->setSex(1);
    home->userInfo->setPortraitUrl("http://127.0.0.1:1/me.png");
    home->pairInfo->setSex(2);
    home->pairInfo->setPortraitUrl("http://127.0.0.1:1/her.png");
    // Row heights are kept in a shared cache, so it is emptied here to keep heights measured by an
    // earlier test from answering this one.
    THLoveRecordCell::clearHeightCache();
  }
  // The form and the record are set before `layoutLoveRecordCell`, because the layout reads both
  // of them.
  std::shared_ptr<THLoveRecordCell> cellFor(const std::shared_ptr<THLoveRecord>& r, bool list = true) {
    auto cell = std::make_shared<THLoveRecordCell>();
    cell->isListCell = list;
    cell->mLoveRecord = r;
    cell->layoutLoveRecordCell(false, 3);
    return cell;
  }
};

// Worked cases: 300x200 fits a width of 244 at its own ratio, so it shows at 244 by 244/1.5 (about
// 162.7). 600x100 also shows at 244 by about 162.7, because the ratio is held at 3:2. 120x200
// already fits, so it keeps its size. 0x0 falls back to a 110 square, and 300x0 shows as if its
// height were 110.
TEST(LoveRecordCellGeometry, SinglePictureSizes) {
  struct Case {
    double w, h, shownW, shownH;
  } cases[] = {
      {600, 100, 244, 244.0 * 2 / 3},
      {100, 600, 244.0 * 2 / 3, 244},
      {300, 200, 244, 244.0 / 1.5},
      {120, 200, 120, 200},
      {0, 0, 110, 110},
      {244, 244, 244, 244},
      {300, 0, 244, 244 / (300.0 / 110)},
  };
  for (const auto& c : cases) {
    const auto size = THLoveRecordCell::singleImageSize(c.w, c.h);
    EXPECT_NEAR(size.width, c.shownW, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(size.height, c.shownH, 0.01) << c.w << "x" << c.h;
  }
}

// Pictures sit in rows of three, each 83 high, so 4 to 6 pictures take 166 and 7 to 9 take 249.
// Zero pictures still count 83. In list form, 4 pictures give 10+5+166+35 = 216.
TEST_F(LoveRecordCellTest, RowHeightsOfPictureRecords) {
  struct Case {
    int pictures;
    double picturesHeight;
  } cases[] = {{0, 83}, {2, 83}, {3, 83}, {4, 166}, {5, 166}, {6, 166}, {7, 249}, {9, 249}};
  int n = 0;
  for (const auto& c : cases) {
    auto r = pictureRecord("g" + std::to_string(n++), c.pictures);
    EXPECT_DOUBLE_EQ(THLoveRecordCell::getLoveRecordCellHeight(r, 5, true, false), 10 + 5 + c.picturesHeight + 35)
        << c.pictures << " pictures";
    // The two flags change only the top margin: list form alone gives 10, list form with the
    // second flag gives 50, and the detail form gives 45.
    EXPECT_DOUBLE_EQ(THLoveRecordCell::getLoveRecordCellHeight(r, 5, true, true), 50 + 5 + c.picturesHeight + 35);
    EXPECT_DOUBLE_EQ(THLoveRecordCell::getLoveRecordCellHeight(r, 5, false, false), 45 + 5 + c.picturesHeight + 35);
  }
  // A single picture with a known size uses its own shown height, 200 for 120x200, in place of the
  // 83 grid row.
  auto tall = pictureRecord("tall", 1);
  auto image = db().orderImageInfosInRecord(true, 0, tall)->front();
  image->setImageWidth(120);
  image->setImageHeight(200);
  EXPECT_DOUBLE_EQ(THLoveRecordCell::getLoveRecordCellHeight(tall, 5, true, false), 10 + 5 + 200 + 35);
}

// The text is 400 characters, so it wraps well past two lines and the line limit changes the
// measured height.
TEST_F(LoveRecordCellTest, TextRowsGrowWithTheLineLimitAndAreKeptPerRecord) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "我们今天去海边散步了";
  auto r = lovetest::storedRecord(1.7e9, "t1", "", longText);
  const double five = THLoveRecordCell::getLoveRecordCellHeight(r, 5, false, false);
  const double two = THLoveRecordCell::getLoveRecordCellHeight(r, 2, false, false);
  EXPECT_GT(five, two);
  EXPECT_GT(two, 45 + 35);
  // An unchanged cache size on the second call shows that the height came from the cache rather
  // than from a new entry.
  const size_t kept = THLoveRecordCell::heightCacheSize();
  EXPECT_EQ(THLoveRecordCell::getLoveRecordCellHeight(r, 5, false, false), five);
  EXPECT_EQ(THLoveRecordCell::heightCacheSize(), kept);

  // A changed text is measured again; an upload announcement forgets every kept height.
  r->setContentInfo("短");
  EXPECT_LT(THLoveRecordCell::getLoveRecordCellHeight(r, 5, false, false), five);
  // The upload-result announcement empties the whole height cache, not only the entry for the
  // record it names.
  platform::NotificationCenter::defaultCenter().postNotificationName(THLoveRecordsSubmit::kRecordResultNotification);
  EXPECT_EQ(THLoveRecordCell::heightCacheSize(), 0u);

  // The list form keeps the first summary on the record, so its line limit sticks.
  auto listed = lovetest::storedRecord(1.7e9, "t2", "", longText);
  // The list height is measured once with a limit of 5 and the cache is cleared; a later limit of
  // 2 still gives the five-line height, because the summary stays on the record itself.
  const double listFive = THLoveRecordCell::getLoveRecordCellHeight(listed, 5, true, false);
  THLoveRecordCell::clearHeightCache();
  EXPECT_EQ(THLoveRecordCell::getLoveRecordCellHeight(listed, 2, true, false), listFive);
}

// Pictures are 78-point squares placed 83 apart (x at 57, 140 and 223; y at 15 and 98). Four
// pictures wrap after two per row, while five fill three and then two.
TEST_F(LoveRecordCellTest, LaysPicturesOutInTheirGrid) {
  struct Case {
    int pictures;
    std::vector<platform::Point> origins;
  } cases[] = {
      {4, {{57, 15}, {140, 15}, {57, 98}, {140, 98}}},
      {5, {{57, 15}, {140, 15}, {223, 15}, {57, 98}, {140, 98}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto cell = cellFor(pictureRecord("l" + std::to_string(n++), c.pictures));
    for (size_t i = 0; i < c.origins.size(); ++i) {
      auto view = cell->getImgViewForIndex(static_cast<int64_t>(i));
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->frame(), (platform::Rect{c.origins[i].x, c.origins[i].y, 78, 78})) << c.pictures << " #" << i;
    }
    // Asking for an index equal to the picture count returns no view.
    EXPECT_EQ(cell->getImgViewForIndex(c.pictures), nullptr);
  }
  // A reused cell drops the earlier record's pictures; the detail form starts under the name.
  auto cell = cellFor(pictureRecord("l9", 9));
  // The same cell is laid out again for a one-picture record that has no size, which should leave
  // only one 110-point view.
  cell->mLoveRecord = pictureRecord("l1", 1);
  cell->layoutLoveRecordCell(false, 3);
  EXPECT_EQ(cell->getImgViewForIndex(1), nullptr);
  EXPECT_EQ(cell->getImgViewForIndex(0)->frame(), (platform::Rect{57, 15, 110, 110}));
  // In the detail form the single picture lines up with the name label's x and starts 50 down.
  auto detail = cellFor(pictureRecord("d1", 1), false);
  EXPECT_EQ(detail->getImgViewForIndex(0)->frame().origin,
            (platform::Point{detail->nickNameLabel()->frame().origin.x, 50}));
}

// A thumbnail whose bytes the decoder refuses (a 7000 x 7000 PNG of a few KB) shows the failed
// picture in place of nothing, and the cell drawn again shows it at once without asking for the
// address again.
TEST_F(LoveRecordCellTest, ARefusedThumbnailShowsTheFailedPictureAndIsNotAskedForAgain) {
  auto record = pictureRecord("refused", 2);
  const std::string refused = "http://127.0.0.1:1/p0200";
  auto cache = SLResourceManager::sharedManager();
  // The bytes are put straight into the disk cache under the thumbnail address, so loading the
  // thumbnail decodes them without any fetch.
  cache->cacheData(platform::outside::blackPng(7000, 7000), refused);
  // The decoded-image cache is emptied so the picture has to go through decoding here.
  THImageCache::sharedCache()->removeAllObjects();
  // Points the bundle at the test resources so that `load_fail.jpg` can be found. The destructor
  // restores the previous directory even when an assertion ends the test early.
  struct Bundle {
    Bundle() : previous(platform::GraphicsSettings::bundleDirectory()) {
      platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    }
    ~Bundle() { platform::GraphicsSettings::setBundleDirectory(previous); }
    decltype(platform::GraphicsSettings::bundleDirectory()) previous;
  } bundle;
  const auto failed = platform::Image::imageNamed("load_fail.jpg");
  ASSERT_NE(failed, nullptr);
  auto cell = cellFor(record);
  cell->getImages();
  auto view = cell->getImgViewForIndex(0);
  ASSERT_NE(view, nullptr);
  // The failed picture is set asynchronously, so the main loop is pumped until it shows.
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return view->image() == failed; }));
  EXPECT_FALSE(view->isShowingPicture());
  EXPECT_TRUE(THImageCache::sharedCache()->isRefused(refused));
  // Drawn again, with the bytes gone from the disk cache: the note answers, nothing is asked.
  cache->removeCachedResourceByUrl(refused);
  cell->layoutLoveRecordCell(false, 3);
  cell->getImages();
  view = cell->getImgViewForIndex(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->image(), failed);
  EXPECT_TRUE(cache->waitingDelegates(refused).empty());
  // Removes the cache entry under the second picture's thumbnail address.
  cache->removeCachedResourceByUrl("http://127.0.0.1:1/p1200");
}

// "Now" is 15:20 on a fixed day. The same day gives 今天, the day before gives 昨天, and anything
// older gives the " y-MM-dd" date followed by the time. The leading and trailing spaces are part
// of each text.
TEST(LoveRecordCellDates, DayTexts) {
  const platform::Date now = SLDateUtil::startOfDate(platform::Date(1.7e9)).addingTimeInterval(15 * 3600.0 + 20 * 60);
  const platform::Date earlier = SLDateUtil::startOfDate(now).addingTimeInterval(8 * 3600.0 + 5 * 60);
  EXPECT_EQ(THLoveRecordCell::dateText(earlier, now), " 今天 08:05 ");
  EXPECT_EQ(THLoveRecordCell::dateText(earlier.addingTimeInterval(-86400), now), " 昨天 08:05 ");
  const platform::Date old = earlier.addingTimeInterval(-3 * 86400.0);
  EXPECT_EQ(THLoveRecordCell::dateText(old, now),
            SLDateUtil::convertToStringFromDate(old, std::string(" y-MM-dd")) + " 08:05 ");
}

TEST_F(LoveRecordCellTest, AReusedCellTakesTheOtherAuthorsLookAndIgnoresALateAvatar) {
  auto mine = lovetest::storedRecord(1.7e9, "a1", "", "mine");
  mine->setUin("10001");
  auto hers = lovetest::storedRecord(1.7e9, "a2", "", "hers");
  hers->setUin("10002");
  auto cell = cellFor(mine);
  // A sex of 1 for the user picks the male placeholder and the boy background for the user's own
  // record; the partner's sex of 2 picks the female pair.
  EXPECT_EQ(cell->avatarPlaceholderName(), "avatar_male.png");
  EXPECT_EQ(cell->avatarBackName(), "record-boy-back.png");
  const auto placeholder = cell->mLogoImgView()->image();

  cell->mLoveRecord = hers;
  cell->layoutLoveRecordCell(false, 3);
  EXPECT_EQ(cell->avatarPlaceholderName(), "avatar_female.png");
  EXPECT_EQ(cell->avatarBackName(), "record-girl-back.png");
  EXPECT_NE(cell->nameColor(), platform::Color::rgba(114 / 255.0, 223 / 255.0, 251 / 255.0));
  const auto herPlaceholder = cell->mLogoImgView()->image();
  // 64 bytes of 0xff make a 4x4 RGBA image, encoded to PNG so the avatar answers carry decodable
  // bytes.
  platform::Data pixels(4 * 4 * 4, 0xff);
  const auto png = platform::Image::imageWithPixels(4, 4, pixels)->pngData().value();
  // This answer is for the user's portrait, requested before the cell was reused for the partner's
  // record, so the partner's placeholder must stay.
  cell->avatarLoaded("http://127.0.0.1:1/me.png", png);
  EXPECT_EQ(cell->mLogoImgView()->image(), herPlaceholder);
  cell->avatarLoaded("http://127.0.0.1:1/her.png", png);
  EXPECT_NE(cell->mLogoImgView()->image(), herPlaceholder);
}

// `getHeadURL` maps each uin to the matching portrait and returns nothing for any file path, bare
// path, ftp or empty address; only http and https pass through.
TEST_F(LoveRecordCellTest, PortraitsOnlyOverHttp) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  EXPECT_EQ(THLoveRecordCell::getHeadURL("10001"), "http://127.0.0.1:1/me.png");
  EXPECT_EQ(THLoveRecordCell::getHeadURL("10002"), "http://127.0.0.1:1/her.png");
  for (const char* url : {"file:///etc/passwd", "/var/x.png", "ftp://h/x.png", ""}) {
    home->pairInfo->setPortraitUrl(url);
    EXPECT_EQ(THLoveRecordCell::getHeadURL("10002"), std::nullopt) << url;
  }
  home->pairInfo->setPortraitUrl("https://h/x.png");
  EXPECT_EQ(THLoveRecordCell::getHeadURL("10002"), "https://h/x.png");
}

// The sent record has a server id. The other two have only a local id, and a local id with no
// failure flag still shows the retry button.
TEST_F(LoveRecordCellTest, UploadStateFollowsTheRecordAndItsAnnouncement) {
  auto sent = lovetest::storedRecord(1.7e9, "s1", "L1", "sent");
  auto failed = lovetest::storedRecord(1.7e9, "", "L2", "failed");
  failed->setIfUploadFailed(1);
  auto waiting = lovetest::storedRecord(1.7e9, "", "L3", "waiting");
  auto sentCell = cellFor(sent);
  EXPECT_TRUE(sentCell->mRetryBtn()->isHidden());
  EXPECT_TRUE(sentCell->mUploadingIdor()->isHidden());
  EXPECT_FALSE(cellFor(failed)->mRetryBtn()->isHidden());
  auto waitingCell = cellFor(waiting);
  EXPECT_FALSE(waitingCell->mRetryBtn()->isHidden());

  // Starting a retry swaps the retry button for the uploading indicator.
  waitingCell->willRetryUpload();
  EXPECT_TRUE(waitingCell->mRetryBtn()->isHidden());
  EXPECT_FALSE(waitingCell->mUploadingIdor()->isHidden());

  // Builds the announcement the cell listens for, matched to the cell by `LocalID`; `ResultKey`
  // carries the result code.
  auto post = [](const std::string& local, int result) {
    platform::Value object = platform::Value::emptyDictionary();
    object.set("ResultKey", result);
    object.set("LocalID", local);
    platform::NotificationCenter::defaultCenter().postNotificationName(THLoveRecordsSubmit::kRecordResultNotification,
                                                                       object);
  };
  // A different local id leaves the cell as it was, with retry still hidden after
  // `willRetryUpload`.
  post("L9", 0);  // another record's result
  EXPECT_TRUE(waitingCell->mRetryBtn()->isHidden());
  // Result 0 for this record shows retry again and stops the indicator, while result 1 hides
  // retry.
  post("L3", 0);
  EXPECT_FALSE(waitingCell->mRetryBtn()->isHidden());
  EXPECT_TRUE(waitingCell->mUploadingIdor()->isHidden());
  post("L3", 1);
  EXPECT_TRUE(waitingCell->mRetryBtn()->isHidden());

  // The detail form never shows the retry button.
  auto detail = cellFor(failed, false);
  EXPECT_TRUE(detail->mRetryBtn()->isHidden());
  post("L2", 0);
  EXPECT_TRUE(detail->mRetryBtn()->isHidden());
}

// A comment count of 7 is shown as text, and a `priv` of 1 hides the open-state image.
TEST_F(LoveRecordCellTest, TapsReachTheDelegateAndTheRowShowsCountAndPrivacy) {
  auto r = pictureRecord("tap", 3, "看");
  r->setCommentNum(7);
  r->setPriv(1);
  auto cell = cellFor(r);
  auto recorder = std::make_shared<RecordCellRecorder>();
  cell->mLoveRecordDelegate = recorder;
  EXPECT_EQ(cell->mCommentsNumLabel()->text(), "7");
  EXPECT_TRUE(cell->mIsOpenImgView()->isHidden());

  cell->mCommentsBtn()->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  EXPECT_EQ(recorder->commented, r);
  // The tap reports the record together with the view's index, here the third picture.
  cell->touchImageClicked(*cell->getImgViewForIndex(2));
  EXPECT_EQ(recorder->tapped, r);
  EXPECT_EQ(recorder->tappedIndex, 2);
  cell->mRetryBtn()->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  EXPECT_EQ(recorder->retries, 1);

  // Emoji pictures are not tappable.
  auto emoji = pictureRecord("emoji", 1);
  db().orderImageInfosInRecord(true, 0, emoji)->front()->setImageType(THRecordImageInfoData::kImageTypeEmoji);
  EXPECT_FALSE(cellFor(emoji)->getImgViewForIndex(0)->isUserInteractionEnabled());
}

// A uin equal to the user's or the partner's picks that person's look and home-info portrait. Any
// other uin is a guest whose portrait comes from `portraitUrlForUin`, and a missing uin gives a
// guest with no portrait.
TEST_F(LoveRecordCellTest, CommentRowsTakeTheirAuthorsLookAndPortrait) {
  struct Case {
    std::optional<std::string> uin;
    const char* who;
    const char* placeholder;
    std::optional<std::string> portrait;
  } cases[] = {
      {"10001", "me", "avatar_male.png", "http://127.0.0.1:1/me.png"},
      {"10002", "partner", "avatar_female.png", "http://127.0.0.1:1/her.png"},
      {"777", "guest", "avatar_guest.png", THLoveRecordService::portraitUrlForUin("777")},
      {std::nullopt, "guest", "avatar_guest.png", std::nullopt},
  };
  for (const auto& c : cases) {
    auto comment = db().newLoveComment();
    comment->setUin(c.uin);
    comment->setContentInfo(std::string("一句话"));
    auto cell = std::make_shared<THLoveCommentEditCell>();
    cell->loveComment = comment;
    cell->layoutCommentCell();
    EXPECT_EQ(cell->look().who, c.who) << c.uin.value_or("none");
    EXPECT_EQ(cell->look().placeholder, c.placeholder);
    EXPECT_EQ(cell->getHeadURL(), c.portrait);
    ASSERT_NE(cell->commentInfoView(), nullptr);
    EXPECT_EQ(cell->commentInfoView()->frame().origin, (platform::Point{60, 42}));  // single: 5 down
  }
  // A partner portrait that is not a web address is not fetched.
  THDataCenter::defaultDataCenter()->homeInfo()->pairInfo->setPortraitUrl(std::string("file:///etc/hosts"));
  auto comment = db().newLoveComment();
  comment->setUin(std::string("10002"));
  auto cell = std::make_shared<THLoveCommentEditCell>();
  cell->loveComment = comment;
  EXPECT_EQ(cell->getHeadURL(), std::nullopt);
  // Heights: the text plus 35 for a comment, plus 12 for a reply; nothing without a text view.
  comment->setContentInfo(std::string("好"));
  auto view = std::make_shared<SNSTextView>();
  // A comment's height is its text height plus 35 and a reply's is its text height plus 12;
  // without a text view only the 35 or 12 remains.
  const double comment35 = THLoveCommentEditCell::getCommentCellHeight(comment, view);
  EXPECT_DOUBLE_EQ(comment35, view->textHeight() + 35);
  EXPECT_EQ(THLoveCommentEditCell::getCommentCellHeight(comment, nullptr), 35);
  auto reply = db().newLoveReply();
  reply->setContentInfo(std::string("好"));
  EXPECT_DOUBLE_EQ(THLoveReplyEditCell::getReplyCellHeight(reply, view), comment35 - 35 + 12);
  EXPECT_EQ(THLoveReplyEditCell::getReplyCellHeight(reply, nullptr), 12);
}

// `startActive` shows the spinner and hides the finish logo, and `flushUI(true)` swaps them.
// `flushUI(false)` shows the spinner again but leaves the finish logo visible.
TEST(LoveRecordFooterCells, FooterAndMonthTitle) {
  auto footer = std::make_shared<THLastFlashCell>();
  footer->startActive();
  EXPECT_FALSE(footer->mActiveView()->isHidden());
  EXPECT_TRUE(footer->mFinishLogoImgView()->isHidden());
  footer->flushUI(true);
  EXPECT_TRUE(footer->mActiveView()->isHidden());
  EXPECT_FALSE(footer->mFinishLogoImgView()->isHidden());
  footer->flushUI(false);
  EXPECT_FALSE(footer->mActiveView()->isHidden());
  EXPECT_FALSE(footer->mFinishLogoImgView()->isHidden());

  // `layoutSubviews` copies `monthInfoStr` into the label, and removal from the superview clears
  // both the label and the string.
  auto month = std::make_shared<THMonthInfoCell>();
  month->monthInfoStr = "13年5月";
  month->layoutSubviews();
  EXPECT_EQ(month->mMonthLabel()->text(), "13年5月");
  month->removeFromSuperview();
  EXPECT_EQ(month->mMonthLabel()->text(), "");
  EXPECT_FALSE(month->monthInfoStr);
}

}  // namespace
