// The compose screen and its photo strip through the UI tester: the strip's layouts in both modes,
// the picker's remaining count, removal and in-place replacement of photos and whose files go; the
// compose limits, the stored text, the local record handed to the submit queue, the visibility
// confirmation counter, whole-tag emoji deletion, the bounded wait for a photo file, the return
// paths; a reviewed picture.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/tests/ComposeTestSupport.h"
#include "app/photos/filter/FilterViewController.h"
#include "app/photos/imaging/Imaging.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "devserver/HttpResourceServer.h"
#include "platform/data/SqliteDatabase.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ExifWriter.h"
#include "platform/graphics/tests/FinePicture.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/Keyboard.h"

namespace {

using composetest::pickedPhoto;

class AddRecorder : public platform::ViewController, public THLoveRecordAddDelegate {
 public:
  void addCtrlReturn(THLoveRecordAddViewController&, bool ifAdd) override { returns.push_back(ifAdd); }
  std::vector<bool> returns;
};

class ComposeScreenTest : public composetest::ScreenTest {
 protected:
  std::shared_ptr<THLoveRecordAddViewController> open(int32_t type,
                                                      std::vector<std::shared_ptr<SNSelectImgeInfo>> photos = {}) {
    auto compose = std::make_shared<THLoveRecordAddViewController>();
    compose->setAddType(type);
    compose->setMAddDelegate(recorder);
    compose->uploadImgs() = std::move(photos);
    nav->pushViewController(recorder, false);
    nav->pushViewController(compose, false);
    tester.pump(0.5);
    return compose;
  }
  static std::vector<std::shared_ptr<SNSelectImgeInfo>> photos(int n) {
    std::vector<std::shared_ptr<SNSelectImgeInfo>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(pickedPhoto("p" + std::to_string(i), 300 + 10 * i, 200, static_cast<uint8_t>(40 * i), 120, 200));
    }
    return out;
  }
  std::vector<std::shared_ptr<THLoveRecord>> stored() { return lovetest::db().allLoveRecords(); }

  std::shared_ptr<AddRecorder> recorder = std::make_shared<AddRecorder>();
};

TEST_F(ComposeScreenTest, PhotoStripGridPlacesTheAddCellAndGrowsByRows) {
  struct Case {
    int photos;
    platform::Rect add;
    bool addHidden;
    double backGrowth;
    double contentGrowth;
    double offset;
  };
  // The nib's background is 89 high; three rows need 150 more and the content 200 more.
  for (const Case& c :
       {Case{3, {238, 10, 69, 69}, false, 0, 0, 0}, Case{5, {88, 85, 69, 69}, false, 75, 0, 0},
        Case{8, {13, 160, 69, 69}, false, 150, 200, 20}, Case{9, {88, 160, 69, 69}, true, 150, 200, 20}}) {
    SCOPED_TRACE(c.photos);
    auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(c.photos));
    auto strip = compose->mImgSelectView();
    ASSERT_EQ(strip->imgViewArray().size(), static_cast<size_t>(c.photos));
    EXPECT_EQ(strip->addBtn()->frame(), c.add);
    EXPECT_EQ(strip->addBtn()->isHidden(), c.addHidden);
    EXPECT_EQ(strip->backImgView()->frame().height(), strip->blackImgRect().height() + c.backGrowth);
    EXPECT_EQ(strip->imgViewArray()[c.photos - 1]->frame().origin.x, 13 + 75 * ((c.photos - 1) % 4));
    if (c.contentGrowth > 0) {
      EXPECT_EQ(strip->scrollView()->contentSize().height, strip->blackImgRect().height() + c.contentGrowth);
      EXPECT_EQ(strip->scrollView()->contentOffset().y, c.offset);
    }
    nav->popToRootViewControllerAnimated(false);
    tester.pump(0.5);
  }
}

TEST_F(ComposeScreenTest, PhotoStripLibraryButtonLetsThePickerTakeOnlyTheRemainingPhotos) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(5));
  tester.tap(compose->mImgSelectView()->addBtn());
  tester.pump(0.3);
  ASSERT_TRUE(tester.tapActionSheetButton(THRecordImageSelectViewView::kLibraryTitle));
  tester.pump(0.5);
  EXPECT_EQ(THImagePickerMutilSelector::sharedImageSelector()->maxSelectNum(), 4);
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::ImagePickerController>(compose->presentedViewController()));
  // The picked photos join the strip and the picker goes.
  compose->mImgSelectView()->imagePickerMutilSelectorDidGetImages({pickedPhoto("late", 100, 100, 9, 9, 9)});
  tester.pump(0.5);
  EXPECT_EQ(compose->mImgSelectView()->shImgInfoArray().size(), 6u);
  EXPECT_FALSE(compose->presentedViewController());
}

TEST_F(ComposeScreenTest, DiaryStripShowsOneLargePhotoAndNoAddCell) {
  auto compose = open(THLoveRecordAddViewController::kAddTypeDiary);
  compose->clickAddImage();
  auto strip = compose->mImgSelectView();
  EXPECT_EQ(strip->addBtn()->frame(), platform::Rect(126, 10, 69, 69));
  EXPECT_FALSE(strip->addBtn()->isHidden());
  strip->addImageInfo(pickedPhoto("diary", 600, 400, 200, 80, 80));
  const auto base = strip->blackImgRect();
  EXPECT_TRUE(strip->addBtn()->isHidden());
  EXPECT_EQ(strip->backImgView()->frame().height(), base.height() + 136);
  EXPECT_EQ(strip->imgViewArray()[0]->frame(),
            platform::Rect(base.origin.x + 10, base.origin.y + 10, base.width() - 20, base.height() + 116));
  // In diary mode removing the photo empties the list but keeps the file.
  const std::string path = *strip->shImgInfoArray()[0]->localUrlStr();
  strip->delegeImageObj();
  EXPECT_TRUE(strip->shImgInfoArray().empty());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(strip->addBtn()->isHidden());
}

TEST_F(ComposeScreenTest, RemovingAPhotoDeletesOnlyTheStripsOwnFile) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(3));
  auto strip = compose->mImgSelectView();
  auto paths = [&] {
    std::vector<std::string> out;
    for (const auto& info : strip->shImgInfoArray()) out.push_back(*info->localUrlStr());
    return out;
  };
  const auto before = paths();
  strip->getSelectView(*strip->imgViewArray()[1]);
  strip->delegeImageObj();
  EXPECT_FALSE(std::filesystem::exists(before[1]));
  EXPECT_TRUE(std::filesystem::exists(before[0]));
  EXPECT_EQ(paths(), (std::vector<std::string>{before[0], before[2]}));
  EXPECT_EQ(strip->showView(), strip->imgViewArray()[1]);

  // A photo handed over whose file is not the strip's, and one outside Documents: both stay.
  auto foreign = pickedPhoto("foreign", 50, 50, 1, 2, 3);
  strip->addImageInfo(foreign, false);
  strip->delegeImageObj();
  EXPECT_TRUE(std::filesystem::exists(*foreign->localUrlStr()));
  const auto outside = platform::testing::tempDir() / "outside.jpg";
  { std::ofstream(outside) << "x"; }
  auto stray = pickedPhoto("stray", 50, 50, 1, 2, 3, false);
  stray->setLocalUrlStr(outside.string());
  strip->addImageInfo(stray);
  strip->delegeImageObj();
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(ComposeScreenTest, LeavingWithoutSendingDeletesTheStripsFiles) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(2));
  auto strip = compose->mImgSelectView();
  std::vector<std::string> paths;
  for (const auto& info : strip->shImgInfoArray()) paths.push_back(*info->localUrlStr());
  ASSERT_EQ(paths.size(), 2u);
  auto foreign = pickedPhoto("foreign-leave", 50, 50, 1, 2, 3);
  strip->addImageInfo(foreign, false);
  compose->clickGoReturn();
  ASSERT_TRUE(tester.visibleAlert());
  tester.tapAlertButton("确定");
  tester.pump(0.5);
  EXPECT_FALSE(std::filesystem::exists(paths[0]));
  EXPECT_FALSE(std::filesystem::exists(paths[1]));
  EXPECT_TRUE(std::filesystem::exists(*foreign->localUrlStr()));
  EXPECT_TRUE(stored().empty());
}

TEST_F(ComposeScreenTest, AnEditedPhotoKeepsItsPlaceAndItsFile) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(3));
  auto strip = compose->mImgSelectView();
  auto second = strip->shImgInfoArray()[1];
  const std::string path = *second->localUrlStr();
  const auto oldThumb = second->thumbnailImage();
  strip->imgViewArray()[1]->clickImageObjView();
  EXPECT_TRUE(strip->editModel());
  strip->addImageObj(composetest::picture(640, 480, 10, 200, 10));
  EXPECT_FALSE(strip->editModel());
  ASSERT_EQ(strip->shImgInfoArray().size(), 3u);
  EXPECT_EQ(strip->shImgInfoArray()[1], second);
  EXPECT_EQ(*second->localUrlStr(), path);
  EXPECT_NE(second->thumbnailImage(), oldThumb);
  EXPECT_EQ(second->imageSize(), platform::Size(640, 480));
  auto written = THImageLocalFileManager::shareImageFileManager().imageByPath(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->pixelWidth(), 640);
  EXPECT_EQ(strip->imgViewArray()[1]->thumbImgView()->image(), second->thumbnailImage());
}

TEST_F(ComposeScreenTest, TextOverTheLimitOrOnlyBlanksSendsNothing) {
  struct Case {
    int32_t type;
    std::string text;
    bool photo;
    std::string tip;
  };
  const std::vector<Case> cases = {
      {1, std::string(8001, 'a'), false, "爱情日记最多输入8000个字，已经超出1个字"},
      {2, std::string(150, 'b'), true, "照片描述最多输入140个字，已经超出10个字"},
      {1, "   \n", false, "纪录的文字和图片不能同时为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    auto compose = open(c.type, c.photo ? photos(1) : std::vector<std::shared_ptr<SNSelectImgeInfo>>{});
    compose->mRecordInfoTextView()->setText(c.text);
    compose->clickAddLoveRecord();
    tester.pump(0.1);
    EXPECT_EQ(tips(), std::vector<std::string>{c.tip});
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(nav->topViewController(), compose);
    if (c.text == "   \n") {
      EXPECT_EQ(compose->mRecordInfoTextView()->text(), "");
    }
    tester.pump(3);
    nav->popToRootViewControllerAnimated(false);
    tester.pump(0.5);
  }
  EXPECT_TRUE(recorder->returns.empty());
}

TEST_F(ComposeScreenTest, StoredTextDropsInnerLineBreaksAndTabsButKeepsSpaces) {
  EXPECT_EQ(THLoveRecordAddViewController::storedText("  我们\n在一起  了 \t\n"), "我们在一起  了");
  EXPECT_EQ(THLoveRecordAddViewController::storedText("a\tb\r\nc"), "abc");
  EXPECT_EQ(THLoveRecordAddViewController::storedText("\u3000心\u3000"), "心");
  EXPECT_TRUE(THLoveRecordAddViewController::isBlank(" \n\t"));
  EXPECT_FALSE(THLoveRecordAddViewController::isBlank(" x "));
}

TEST_F(ComposeScreenTest, APhotoRecordGoesToTheQueueWithItsPicturesInStripOrder) {
  auto picked = photos(3);
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, picked);
  compose->mRecordInfoTextView()->setText("海边\n的  一天");
  compose->clickAddLoveRecord();
  tester.pump(0.5);
  auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  auto r = records[0];
  EXPECT_EQ(r->contentInfo(), "海边的  一天");
  EXPECT_EQ(r->type(), 1);
  EXPECT_EQ(r->priv(), 0);
  EXPECT_EQ(r->ifLocalRecord(), 1);
  EXPECT_EQ(r->ifSync(), 0);
  EXPECT_EQ(r->uin(), "10001");
  EXPECT_EQ(r->nickName(), "阿远");
  EXPECT_FALSE(r->localId().value_or("").empty());
  auto images = r->contentImages();
  std::sort(images.begin(), images.end(),
            [](const auto& a, const auto& b) { return *a->imageIndex() < *b->imageIndex(); });
  ASSERT_EQ(images.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i]->imageIndex(), static_cast<int64_t>(i + 1));
    EXPECT_EQ(images[i]->imageType(), THRecordImageInfoData::kImageTypePhoto);
    EXPECT_EQ(images[i]->imageLocalUrl(), picked[i]->localUrlStr());
    EXPECT_EQ(images[i]->imageWidth(), static_cast<int32_t>(picked[i]->imageSize().width));
    EXPECT_FALSE(images[i]->imageUrl());
  }
  EXPECT_EQ(recorder->returns, std::vector<bool>{true});
  EXPECT_EQ(nav->topViewController(), recorder);
  // The queue took it (and, with the network off, failed it for a later retry).
  EXPECT_TRUE(THLoveRecordsSubmit::shareUploader()->currentUploadRecord() == r || r->ifUploadFailed() == 1);
}

TEST_F(ComposeScreenTest, GoingPublicAsksThreeTimesThenSwitchesAtOnce) {
  auto compose = open(THLoveRecordAddViewController::kAddTypeDiary);
  EXPECT_FALSE(compose->mIsOpen());
  // A cancelled question does not count.
  compose->clickPrivateSelect();
  ASSERT_TRUE(tester.visibleAlert());
  EXPECT_EQ(tester.visibleAlert()->message(), "您确定把该条记录对外公开吗？");
  tester.tapAlertButton("取消");
  tester.pump(0.5);
  EXPECT_FALSE(compose->mIsOpen());
  for (int i = 0; i < 3; ++i) {
    compose->clickPrivateSelect();
    ASSERT_TRUE(tester.tapAlertButton("确定")) << i;
    tester.pump(0.5);
    EXPECT_TRUE(compose->mIsOpen());
    compose->clickPrivateSelect();
    EXPECT_FALSE(compose->mIsOpen());
  }
  compose->clickPrivateSelect();
  tester.pump(0.5);
  EXPECT_FALSE(tester.visibleAlert());
  EXPECT_TRUE(compose->mIsOpen());
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey("__TellOpenRecordKey__10001"), 4);
  // The last choice is where the next screen starts.
  EXPECT_TRUE(THLoveRecordAddViewController().mIsOpen());
  compose->mRecordInfoTextView()->setText("公开的");
  compose->clickAddLoveRecord();
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0]->priv(), 1);
}

TEST_F(ComposeScreenTest, DeletingAfterAnEmojiTagRemovesTheWholeTag) {
  auto compose = open(THLoveRecordAddViewController::kAddTypeDiary);
  auto text = compose->mRecordInfoTextView();
  compose->emSelectViewDidSelectedEmoji("[微笑]", true);
  EXPECT_EQ(text->text(), "[微笑]");
  text->setText("好[微笑]");
  compose->emSelectViewDidSelectedEmoji("", false);
  EXPECT_EQ(text->text(), "好");
  text->setText("好[不是表情]");
  compose->emSelectViewDidSelectedEmoji("", false);
  EXPECT_EQ(text->text(), "好[不是表情");
  // An emoji that would pass 8000 characters is not added.
  text->setText(std::string(7998, 'x'));
  compose->emSelectViewDidSelectedEmoji("[微笑]", true);
  EXPECT_EQ(text->text().size(), 7998u);
}

// Photos the picker is still writing: the send waits for their files (busy tip, nothing stored,
// the main loop free), then stores the record. A photo whose write failed leaves the strip with a
// word instead of going into a record that could never be sent.
TEST_F(ComposeScreenTest, ASendWaitsForPhotoFilesStillBeingWrittenAndDropsOnesThatFailed) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto first = pickedPhoto("w1", 300, 200, 10, 20, 30, false);
  auto lost = pickedPhoto("w2", 300, 200, 40, 50, 60, false);
  auto last = pickedPhoto("w3", 300, 200, 70, 80, 90, false);
  auto there = pickedPhoto("w4", 300, 200, 100, 110, 120);
  for (const auto& p : {first, lost, last}) files.announceWrite(*p->localUrlStr());
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {first, lost, last, there});
  compose->clickAddLoveRecord();
  tester.pump(0.3);
  EXPECT_TRUE(compose->isSendWaitingForPhotos());
  EXPECT_EQ(tips(), std::vector<std::string>{THLoveRecordAddViewController::kSavingPhotosTip});
  compose->clickAddLoveRecord();  // a second tap adds nothing
  ASSERT_TRUE(files.writeAnnouncedImage(composetest::picture(300, 200, 10, 20, 30), *first->localUrlStr()));
  EXPECT_FALSE(files.writeAnnouncedImage(nullptr, *lost->localUrlStr()));
  tester.pump(0.3);
  EXPECT_TRUE(compose->isSendWaitingForPhotos());
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(recorder->returns.empty());

  ASSERT_TRUE(files.writeAnnouncedImage(composetest::picture(300, 200, 70, 80, 90), *last->localUrlStr()));
  tester.pump(0.3);
  EXPECT_FALSE(compose->isSendWaitingForPhotos());
  EXPECT_EQ(tips(), std::vector<std::string>{THLoveRecordAddViewController::kPhotoLostTip});
  EXPECT_TRUE(stored().empty());
  const auto& strip = compose->mImgSelectView()->shImgInfoArray();
  ASSERT_EQ(strip.size(), 3u);
  EXPECT_EQ(strip[0], first);
  EXPECT_EQ(strip[1], last);
  EXPECT_EQ(compose->mImgSelectView()->imgViewArray().size(), 3u);

  // Sent again: the three photos on disk, and the screen goes.
  tester.pump(3);
  compose->clickAddLoveRecord();
  tester.pump(0.5);
  auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  auto images = records[0]->contentImages();
  ASSERT_EQ(images.size(), 3u);
  for (const auto& image : images) EXPECT_TRUE(files.pathExit(*image->imageLocalUrl()));
  EXPECT_EQ(recorder->returns, std::vector<bool>{true});
  EXPECT_EQ(nav->topViewController(), recorder);
}

// A photo tapped for the filter editor while its file is still being written, then send tapped
// before the file came: the send is what the user asked last. The picker finishes the first file
// while the others are still being written; the editor must not open over the waiting send, and
// once the record is stored the screen goes (not an editor in its place), leaving the record's
// files where they are, whatever the user does next.
TEST_F(ComposeScreenTest, ASendTappedWhileTheFilterEditorWaitsForAFileIsNotUndoneByTheEditor) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto first = pickedPhoto("fw1", 300, 200, 10, 20, 30, false);
  auto second = pickedPhoto("fw2", 300, 200, 40, 50, 60, false);
  for (const auto& p : {first, second}) files.announceWrite(*p->localUrlStr());
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {first, second});
  compose->mRecordInfoTextView()->setText("海边");
  compose->mImgSelectView()->imgViewArray()[0]->clickImageObjView();
  ASSERT_TRUE(compose->isWaitingForPhotoFile());
  compose->clickAddLoveRecord();
  ASSERT_TRUE(compose->isSendWaitingForPhotos());

  // The first file is written; the second is still under way.
  ASSERT_TRUE(files.writeAnnouncedImage(composetest::picture(300, 200, 10, 20, 30), *first->localUrlStr()));
  tester.pump(0.5);
  EXPECT_FALSE(std::dynamic_pointer_cast<FilterViewController>(nav->topViewController()))
      << "the filter editor opened over a send that waits";
  EXPECT_TRUE(stored().empty());

  ASSERT_TRUE(files.writeAnnouncedImage(composetest::picture(300, 200, 40, 50, 60), *second->localUrlStr()));
  tester.pump(1);
  auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(recorder->returns, std::vector<bool>{true});
  EXPECT_EQ(nav->topViewController(), recorder);
  EXPECT_TRUE(tips().empty());
  // Whatever screen is still there, leaving it keeps the files the stored record names.
  if (nav->topViewController() != recorder) {
    for (int i = 0; i < 3 && nav->topViewController() != recorder; ++i) {
      if (auto top = std::dynamic_pointer_cast<THLoveRecordAddViewController>(nav->topViewController())) {
        top->clickGoReturn();
        if (tester.visibleAlert()) tester.tapAlertButton("确定");
      } else {
        nav->popViewControllerAnimated(false);
      }
      tester.pump(0.5);
    }
  }
  for (const auto& image : records[0]->contentImages()) {
    EXPECT_TRUE(files.pathExit(*image->imageLocalUrl())) << *image->imageLocalUrl();
  }
  EXPECT_EQ(stored().size(), 1u);
}

// The store refuses the record's commit (a full disk): the screen is not told of a record the next
// run would not have (an ended app drops what the failed save left in memory); it stays, its photos
// and their files as they were, with a word, and a send once the disk has room stores one record.
TEST_F(ComposeScreenTest, ARecordWhoseSaveFailedIsNotToldAsAddedAndCanBeSentAgain) {
  auto picked = photos(2);
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, picked);
  compose->mRecordInfoTextView()->setText("满了");
  struct AllowCommits {
    ~AllowCommits() { platform::SqliteDatabase::setCommitRefusalForTesting(nullptr); }
  } allow;
  platform::SqliteDatabase::setCommitRefusalForTesting([] { return true; });
  compose->clickAddLoveRecord();
  platform::SqliteDatabase::setCommitRefusalForTesting(nullptr);
  const bool told = !recorder->returns.empty();
  SNSCoreData::sharedCoreData()->context()->rollback();
  if (told) {
    EXPECT_EQ(stored().size(), 1u) << "told of a record that was not stored";
  }
  EXPECT_FALSE(told);
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), compose);
  EXPECT_EQ(tips(), std::vector<std::string>{THLoveRecordAddViewController::kRecordNotSavedTip});
  ASSERT_EQ(compose->mImgSelectView()->shImgInfoArray().size(), 2u);
  for (const auto& p : picked) EXPECT_TRUE(std::filesystem::exists(*p->localUrlStr()));

  tester.pump(3);
  compose->clickAddLoveRecord();
  tester.pump(0.5);
  auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->contentImages().size(), 2u);
  // No picture of the failed attempt stored on its own.
  const auto images = SNSCoreData::sharedCoreData()->objectsWithFetchRequest(
      platform::FetchRequest(THRecordImageInfoData::kEntityName));
  ASSERT_TRUE(images);
  EXPECT_EQ(images->size(), 2u);
  EXPECT_EQ(recorder->returns, std::vector<bool>{true});
  EXPECT_EQ(nav->topViewController(), recorder);
}

// Send tapped twice, the second tap as the screen goes (its pop is animated): one record, whether
// the photos were on disk at the first tap or the send waited for them.
TEST_F(ComposeScreenTest, SendTappedTwiceStoresOneRecord) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "the send waited for its photos" : "photos on disk");
    for (const auto& r : stored()) lovetest::db().deleteRecord(r);
    lovetest::db().save();
    recorder->returns.clear();
    const std::string name = waits ? "twice-w" : "twice-d";
    auto photo = pickedPhoto(name, 300, 200, 10, 20, 30, !waits);
    if (waits) files.announceWrite(*photo->localUrlStr());
    auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {photo});
    compose->mRecordInfoTextView()->setText("两次");
    tester.tap(compose->mSendBtn());
    tester.pump(0.05);
    if (waits) {
      ASSERT_TRUE(files.writeAnnouncedImage(composetest::picture(300, 200, 10, 20, 30), *photo->localUrlStr()));
      tester.pump(0.05);
    }
    tester.tap(compose->mSendBtn());
    tester.pump(1);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(recorder->returns, std::vector<bool>{true});
    EXPECT_EQ(nav->topViewController(), recorder);
    nav->popToRootViewControllerAnimated(false);
    tester.pump(0.5);
  }
}

TEST_F(ComposeScreenTest, AFilterEditorWaitsBoundedForAPhotoFileStillBeingWritten) {
  auto late = pickedPhoto("late", 200, 100, 30, 30, 200, false);
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {late});
  compose->mImgSelectView()->imgViewArray()[0]->clickImageObjView();
  EXPECT_TRUE(compose->isWaitingForPhotoFile());
  tester.pump(THLoveRecordAddViewController::kFileWaitSeconds + 0.5);
  EXPECT_FALSE(compose->isWaitingForPhotoFile());
  EXPECT_EQ(nav->topViewController(), compose);
  EXPECT_EQ(tips(), std::vector<std::string>{THLoveRecordAddViewController::kPhotoNotReadyTip});
  EXPECT_FALSE(compose->mImgSelectView()->editModel());

  // A file that appears while the screen waits opens the editor.
  compose->mImgSelectView()->imgViewArray()[0]->clickImageObjView();
  tester.pump(1);
  ASSERT_TRUE(THImageLocalFileManager::shareImageFileManager().imageSaveToPath(
      composetest::picture(200, 100, 30, 30, 200), *late->localUrlStr()));
  tester.pump(0.5);
  auto filter = std::dynamic_pointer_cast<FilterViewController>(nav->topViewController());
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->ifShowDeleteBtn());
  // Deleting from the editor removes the photo and disables send.
  compose->deleteImageEditFilter(*filter);
  tester.pump(0.5);
  EXPECT_TRUE(compose->mImgSelectView()->shImgInfoArray().empty());
  EXPECT_FALSE(compose->mSendBtn()->isEnabled());
}

// A photo over the filters' bound (800 x 600 under a bound of 600 x 450) opened from the strip
// and confirmed untouched is kept as it was opened: the strip's file, which the record sends, is
// the file the photo itself gives, as for a photo within the bound (0 of 255 apart), not the
// photo reduced to the bound and stretched back.
TEST_F(ComposeScreenTest, APhotoOverTheFiltersBoundConfirmedUntouchedIsKeptAsItWas) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::FilterSettings::setMaxFilterPixels(600 * 450);
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto lines = platform::testing_pictures::finePicture(800, 600);
  auto photo = std::make_shared<SNSelectImgeInfo>();
  photo->setThumbnailImage(ResizeCategory::correctImge(*lines, {80, 80}));
  photo->setLocalUrlStr(files.filePathForPath("lines").value());
  photo->setImageSize(lines->size());
  const std::string path = *photo->localUrlStr();
  ASSERT_TRUE(files.imageSaveToPath(lines, path));
  // The photo as the filter screen opens it, and the file it leaves when kept as it is.
  const auto opened = files.imageByPath(path);
  ASSERT_TRUE(opened);
  const auto untouched = opened->jpegData(THImageLocalFileManager::kJpegQuality);
  ASSERT_TRUE(untouched);

  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {photo});
  compose->mImgSelectView()->imgViewArray()[0]->clickImageObjView();
  auto filter = std::dynamic_pointer_cast<FilterViewController>(nav->topViewController());
  ASSERT_TRUE(filter);
  ASSERT_TRUE(tester.waitUntil(
      [&] {
        if (filter->resultWaiting()) tester.pump(FilterViewController::kMinRenderSeconds);
        return filter->renderCount() == 1 && !filter->applyingFilter();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(filter->filterSelectIndex(), 0);
  ASSERT_TRUE(tester.tap(filter->okBtn()));
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), compose);

  auto keptBytes = platform::FileManager::contentsAtPath(*THImageLocalFileManager::documentsFileOf(path));
  ASSERT_TRUE(keptBytes);
  auto kept = platform::Image::imageWithData(*keptBytes);
  auto expected = platform::Image::imageWithData(*untouched);
  ASSERT_TRUE(kept && expected);
  ASSERT_EQ(kept->pixelWidth(), 800);
  ASSERT_EQ(kept->pixelHeight(), 600);
  int worst = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      worst =
          std::max(worst, platform::testing_pictures::channelDifference(kept->pixelAt(x, y), expected->pixelAt(x, y)));
  EXPECT_EQ(worst, 0);
  EXPECT_TRUE(*keptBytes == *untouched);
  EXPECT_EQ(compose->mImgSelectView()->shImgInfoArray()[0]->imageSize(), platform::Size(800, 600));
}

// The picker's file of a photo over the filters' bound, a JPEG at each EXIF orientation, opened
// from the strip, taken through two filters and back to the original, and confirmed: the strip's
// file is the one the photo itself gives (byte for byte), at the photo's upright size. Confirmed
// on a filter instead, the file keeps the photo's upright size.
TEST_F(ComposeScreenTest, ATurnedPhotoOverTheBoundBackToTheOriginalIsKeptAsItWas) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::FilterSettings::setMaxFilterPixels(600 * 450);
  auto& files = THImageLocalFileManager::shareImageFileManager();
  const auto lines = platform::testing_pictures::finePicture(800, 600);
  const auto jpeg = lines->jpegData(0.9);
  ASSERT_TRUE(jpeg);
  struct Case {
    int exif;
    int32_t last;  // the filter confirmed
  };
  for (const Case k : {Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{6, 0}, Case{7, 0}, Case{8, 0}, Case{5, 4}}) {
    SCOPED_TRACE("exif " + std::to_string(k.exif) + " filter " + std::to_string(k.last));
    const std::string name = "turned" + std::to_string(k.exif) + "-" + std::to_string(k.last);
    const std::string path = files.filePathForPath(name).value();
    ASSERT_TRUE(platform::FileManager::writeAtomically(*THImageLocalFileManager::documentsFileOf(path),
                                                       *platform::ExifWriter::jpegWithOrientation(*jpeg, k.exif)));
    const auto opened = files.imageByPath(path);
    ASSERT_TRUE(opened);
    const bool quarter = k.exif >= 5;
    ASSERT_EQ(opened->size(), quarter ? platform::Size(600, 800) : platform::Size(800, 600));
    const auto untouched = opened->jpegData(THImageLocalFileManager::kJpegQuality);
    ASSERT_TRUE(untouched);
    auto photo = std::make_shared<SNSelectImgeInfo>();
    photo->setThumbnailImage(ResizeCategory::correctImge(*opened, {80, 80}));
    photo->setLocalUrlStr(path);
    photo->setImageSize(opened->size());

    auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, {photo});
    compose->mImgSelectView()->imgViewArray()[0]->clickImageObjView();
    auto filter = std::dynamic_pointer_cast<FilterViewController>(nav->topViewController());
    ASSERT_TRUE(filter);
    auto settled = [&](int renders) {
      return tester.waitUntil(
          [&] {
            if (filter->resultWaiting()) tester.pump(FilterViewController::kMinRenderSeconds);
            return filter->renderCount() == renders && !filter->applyingFilter();
          },
          std::chrono::seconds(30));
    };
    ASSERT_TRUE(settled(1));
    int renders = 1;
    for (int32_t index : {2, 6, k.last}) {
      filter->selectViewDidSelectIndex(*filter->filterSelectView(), index);
      ASSERT_TRUE(settled(++renders));
    }
    ASSERT_TRUE(tester.tap(filter->okBtn()));
    tester.pump(0.5);
    EXPECT_EQ(nav->topViewController(), compose);
    auto keptBytes = platform::FileManager::contentsAtPath(*THImageLocalFileManager::documentsFileOf(path));
    ASSERT_TRUE(keptBytes);
    auto kept = platform::Image::imageWithData(*keptBytes);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), opened->size());
    EXPECT_EQ(compose->mImgSelectView()->shImgInfoArray()[0]->imageSize(), opened->size());
    if (k.last == 0) {
      EXPECT_TRUE(*keptBytes == *untouched);
    }
    nav->popToRootViewControllerAnimated(false);
    tester.pump(0.5);
  }
}

TEST_F(ComposeScreenTest, LeavingReturnsPastTheTimelineWhenTheAnniversaryOpenedIt) {
  auto anniversary = std::make_shared<platform::ViewController>();
  nav->pushViewController(anniversary, false);
  nav->pushViewController(recorder, false);
  auto made = platform::ClassRegistry::shared()
                  .create<platform::ViewController, int32_t, std::shared_ptr<platform::ViewController>, std::string>(
                      THLoveRecordAddViewController::kClassName, 1, recorder, "写点什么...");
  auto compose = std::dynamic_pointer_cast<THLoveRecordAddViewController>(made);
  ASSERT_TRUE(compose);
  nav->pushViewController(compose, false);
  tester.pump(0.5);
  EXPECT_EQ(compose->mPlaceHolderTextView()->text(), "写点什么...");
  EXPECT_EQ(compose->mViewControllerTitle()->text(), "写日记");

  // With text, back asks; "取消" keeps the screen.
  compose->mRecordInfoTextView()->setText("还没写完");
  compose->clickGoReturn();
  EXPECT_EQ(tester.visibleAlert()->message(), "是否取消发送新记录");
  tester.tapAlertButton("取消");
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), compose);

  compose->mRecordInfoTextView()->setText("");
  compose->clickGoReturn();
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), anniversary);
  EXPECT_TRUE(recorder->returns.empty());
  EXPECT_TRUE(stored().empty());
}

// Typing raises the keyboard over the photo strip; a tap on the photo tab puts the keyboard away
// and shows the strip with its photos again.
TEST_F(ComposeScreenTest, ThePhotoTabBringsTheStripBackFromUnderTheKeyboard) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos, photos(2));
  compose->mRecordInfoTextView()->becomeFirstResponder();
  tester.pump(0.5);
  ASSERT_TRUE(platform::Keyboard::isVisible());
  auto strip = compose->mImgSelectView();
  auto stripOnScreen = [&] { return strip->convertRectToView(strip->bounds(), nullptr); };
  EXPECT_TRUE(stripOnScreen().intersects(platform::Keyboard::frame()));
  ASSERT_TRUE(tester.tapText("图片"));
  tester.pump(0.5);
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_FALSE(strip->isHidden());
  EXPECT_FALSE(compose->mRecordInfoTextView()->isFirstResponder());
}

TEST_F(ComposeScreenTest, ComposeScreenPicture) {
  auto compose = open(THLoveRecordAddViewController::kAddTypePhotos,
                      {pickedPhoto("g1", 400, 300, 230, 120, 140), pickedPhoto("g2", 300, 400, 120, 170, 230),
                       pickedPhoto("g3", 500, 500, 250, 200, 90), pickedPhoto("g4", 640, 360, 110, 200, 150),
                       pickedPhoto("g5", 360, 640, 180, 130, 220)});
  compose->mRecordInfoTextView()->setText("周末去海边，风很大，我们拍了好多照片。");
  compose->textViewShouldChangeTextInRangeReplacementText(*compose->mRecordInfoTextView(), {0, 0}, "");
  expectGolden("compose_photos.png");
}

}  // namespace

namespace {

// A diary with a big emoji from an installed package, its picture served over loopback.
class ComposeBigEmojiTest : public ComposeScreenTest {
 protected:
  void SetUp() override {
    ComposeScreenTest::SetUp();
    // The emoji entities join the couple's store.
    SNSCoreData::resetForTesting();
    THLoveRecordsModule::install();
    THEmojiModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    ASSERT_TRUE(resources.start());
    auto png = composetest::picture(60, 60, 250, 200, 40)->pngData().value();
    resources.put("/emoji/7.png", png, "image/png");
    auto db = THEmojiDataBase::sharedDataBase();
    auto collection = db->newEmojiCollectionData();
    collection->setIdentifier("pkg");
    collection->setIndex(0);
    auto emoji = db->newEmojiData();
    emoji->setUrl(resources.urlFor("/emoji/7.png"));
    emoji->setWidth(120);
    emoji->setHeight(110);
    emoji->setType(1);
    emoji->setIndex(7);
    collection->addEmojisObject(emoji);
    db->save();
  }
  void TearDown() override {
    resources.stop();
    ComposeScreenTest::TearDown();
  }
  HttpResourceServer resources;
};

TEST_F(ComposeBigEmojiTest, ADiaryWithABigEmojiSendsOnePictureOfTheEmoji) {
  auto compose = open(THLoveRecordAddViewController::kAddTypeDiary);
  compose->clickAddBigFaceImage();
  EXPECT_EQ(compose->selectType(), THLoveRecordAddViewController::kModeBigEmoji);
  EXPECT_TRUE(compose->guideUploadBigFaceImgView()->isHidden());
  // An unknown emoji is ignored.
  compose->emojiSelectControlRequestToSendEmoji(*compose->mBigFaceSelectView(), "pkg,99", "");
  EXPECT_FALSE(compose->sendedEmoji());
  compose->emojiSelectControlRequestToSendEmoji(*compose->mBigFaceSelectView(), "pkg,7", "");
  EXPECT_EQ(compose->selectType(), THLoveRecordAddViewController::kModeBigEmojiChosen);
  ASSERT_TRUE(
      tester.waitUntil([&] { return compose->bigFaceShowImgView()->isShowingPicture(); }, std::chrono::seconds(10)));
  tester.pump(0.1);
  EXPECT_TRUE(compose->mSendBtn()->isEnabled());
  compose->clickAddLoveRecord();
  tester.pump(0.5);
  auto records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type(), 0);
  auto images = records[0]->contentImages();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->imageUrl(), resources.urlFor("/emoji/7.png") + "?");
  EXPECT_EQ(images[0]->imageType(), THRecordImageInfoData::kImageTypeEmoji);
  EXPECT_EQ(images[0]->emojiType(), THRecordImageInfoData::kEmojiTypeStill);
  EXPECT_EQ(images[0]->imageWidth(), 120);
  // The picture waits in the resource cache under the record's local key.
  const std::string local = images[0]->imageLocalUrl().value_or("");
  EXPECT_EQ(local.rfind("http://", 0), 0u);
  EXPECT_TRUE(SLResourceManager::sharedManager()->cachedDataWithUrl(local));
}

}  // namespace
