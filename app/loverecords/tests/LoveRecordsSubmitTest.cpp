// The submit queue: the description cut, what is queued, the non-blocking file wait that fails a
// record whose photo never appears, and over loopback: three photos uploaded one by one and
// written in order (the partner's window then merges the record), a failed second upload retried
// with only the missing photos, two records in order, a big emoji without upload, and picture
// deletes of synced and unsent records.

#include <gtest/gtest.h>

#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/tests/LoveRecordsLoopback.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"

namespace {

using lovetest::addImage;
using lovetest::db;
using platform::Value;

// Collects the queue's notifications.
struct LoveRecordsSubmitSeen {
  // Registers two observers on the default center, and both lambdas capture this. Each result
  // notification's object is appended to posted in arrival order. Each image-upload notification
  // bumps uploaded and then calls onUpload with the new count, so the first notice passes 1, the
  // second 2, and so on.
  LoveRecordsSubmitSeen() {
    auto& center = platform::NotificationCenter::defaultCenter();
    results = center.addObserverForName(THLoveRecordsSubmit::kRecordResultNotification, Value(),
                                        [this](const platform::Notification& n) { posted.push_back(n.object); });
    images = center.addObserverForName(THLoveRecordsSubmit::kImageUploadSuccessNotification, Value(),
                                       [this](const platform::Notification&) {
                                         ++uploaded;
                                         if (onUpload) onUpload(uploaded);
                                       });
  }
  // Result payloads in posting order. The tests read kResultKey (1 on success, 0 on failure),
  // kLocalIDKey and kDeleteCacheFilesKey from them.
  std::vector<Value> posted;
  int uploaded = 0;
  // Optional hook run inside the upload observer after the count is raised. Tests use it to
  // inspect the store at each notice or to arm a server failure for the next reply.
  std::function<void(int)> onUpload;
  platform::NotificationCenter::ObserverToken results, images;
};

// Saves a 20x12 RGBA picture under name and returns its full path. Byte i is (i*5 + shade) & 0xff,
// so shade 1 and shade 2 give different bytes from the start (1 vs 2 at i=0).
std::string loveRecordsSubmitPictureFile(const std::string& name, int shade) {
  const int w = 20, h = 12;
  platform::Data pixels(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i * 5 + static_cast<size_t>(shade)) & 0xff);
  // Every fourth byte from index 3 is the alpha channel and is forced opaque, overriding the
  // pattern.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  auto image = platform::Image::imageWithPixels(w, h, std::move(pixels));
  auto& files = THImageLocalFileManager::shareImageFileManager();
  const std::string path = files.filePathForPath(name).value();
  // A failed save is recorded as a test failure, but the path is still returned.
  EXPECT_TRUE(files.imageSaveToPath(image, path));
  return path;
}

// Builds a local record with pictures images at indices 1..pictures, each with no URL and a saved
// file. For example, ("L-three", 3) writes L-three-1.jpg to L-three-3.jpg with shades 1 to 3. Type
// defaults to 1 and text to "照片".
std::shared_ptr<THLoveRecord> loveRecordsSubmitPhotoRecord(const std::string& localId, int pictures, int32_t type = 1,
                                                           const std::string& text = "照片") {
  auto r = db().newLoveRecord();
  r->setLocalId(localId);
  r->setContentInfo(text);
  r->setType(type);
  r->setIfLocalRecord(1);
  for (int i = 1; i <= pictures; ++i) {
    addImage(r, i, "", loveRecordsSubmitPictureFile(localId + "-" + std::to_string(i) + ".jpg", i));
  }
  // Saved before returning, so the record and its images are in the store when a test queues it.
  db().save();
  return r;
}

// Covers the description cut. Up to 140 UTF-16 units the text is kept whole; at 141 units it is
// cut to 138 units followed by "…".
TEST(LoveRecordsSubmitCutTest, DescriptionIsCutAtOneHundredThirtyEight) {
  const std::string s140(140, 'a');
  const std::string s141(141, 'b');
  // No description gives an empty string.
  EXPECT_EQ(THLoveRecordsSubmit::getLimitLengthDesp(std::nullopt), "");
  EXPECT_EQ(THLoveRecordsSubmit::getLimitLengthDesp(s140), s140);
  EXPECT_EQ(THLoveRecordsSubmit::getLimitLengthDesp(s141), std::string(138, 'b') + "…");
  // An emoji (two UTF-16 units) across the cut goes whole rather than in half.
  const std::string straddle = std::string(137, 'c') + "😀" + std::string(10, 'd');
  EXPECT_EQ(THLoveRecordsSubmit::getLimitLengthDesp(straddle), std::string(137, 'c') + "…");
  // Each 爱 is one UTF-16 unit but three UTF-8 bytes. 141 of them cut to 138 plus a one-unit "…"
  // gives 139 units, and the last 6 bytes are one 爱 (3 bytes) and "…" (3 bytes).
  std::string chinese;
  for (int i = 0; i < 141; ++i) chinese += "爱";
  const std::string cut = THLoveRecordsSubmit::getLimitLengthDesp(chinese);
  EXPECT_EQ(platform::Text::utf16Length(cut), 139);
  EXPECT_EQ(cut.substr(cut.size() - 6), "爱…");
}

// Fixture without the loopback server. Each test starts with a fresh store and a logged-in couple,
// and only checks what happens before any server answer matters.
class LoveRecordsSubmitUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lovetest::installStore();
    lovetest::logInCouple();
  }
};

// Uses a manual clock so the file wait is driven by advanceSeconds rather than real time.
TEST_F(LoveRecordsSubmitUnitTest, AMissingPhotoFailsTheRecordAfterTheWaitWithoutBlocking) {
  platform::ManualClockScope clock;
  LoveRecordsSubmitSeen seen;
  auto queue = THLoveRecordsSubmit::shareUploader();
  // Nothing to send: not queued.
  auto nothing = db().newLoveRecord();
  // A fresh record with nothing set is not queued, so no current upload exists.
  queue->addRecord(nothing);
  EXPECT_EQ(queue->currentUploadRecord(), nullptr);

  auto r = db().newLoveRecord();
  r->setLocalId("L-wait");
  r->setContentInfo("x");
  // The path is resolved but no file is ever written there.
  const std::string path = THImageLocalFileManager::shareImageFileManager().filePathForPath("late.jpg").value();
  addImage(r, 1, "", path);
  db().save();
  queue->addRecord(r);
  EXPECT_TRUE(queue->ifRecordWithLocalIDinUploading(std::string("L-wait")));
  EXPECT_FALSE(queue->ifRecordWithLocalIDinUploading(std::string("other")));
  // The wait returns at once; the main loop runs on.
  clock->advanceSeconds(7.5);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(seen.posted.empty());
  clock->advanceSeconds(1.0);
  platform::RunLoop::main()->drain();
  ASSERT_EQ(seen.posted.size(), 1u);
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kLocalIDKey].string(), "L-wait");
  // A failed record carries no list of cache files to delete.
  EXPECT_FALSE(seen.posted[0].contains(Value(THLoveRecordsSubmit::kDeleteCacheFilesKey)));
  EXPECT_EQ(r->ifUploadFailed(), 1);
  EXPECT_EQ(queue->currentUploadRecord(), nullptr);
  EXPECT_FALSE(queue->ifRecordWithLocalIDinUploading(std::string("L-wait")));
}

// An image of type 5 with a URL makes the queue post failure inside addRecord itself. The
// assertions follow without any pump, and the queue is free afterwards.
TEST_F(LoveRecordsSubmitUnitTest, APictureOfAnUnknownKindFailsTheRecordInsteadOfStallingTheQueue) {
  LoveRecordsSubmitSeen seen;
  auto queue = THLoveRecordsSubmit::shareUploader();
  auto r = db().newLoveRecord();
  r->setContentInfo("x");
  r->setLocalId("L-odd");
  addImage(r, 1, "http://p/1")->setImageType(5);
  db().save();
  queue->addRecord(r);
  ASSERT_EQ(seen.posted.size(), 1u);
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
  EXPECT_EQ(queue->currentUploadRecord(), nullptr);
}

// The file appears 2 s into the wait and is seen by 2.5 s. With the network set to NotReachable,
// the upload then fails immediately.
TEST_F(LoveRecordsSubmitUnitTest, AFileWrittenDuringTheWaitIsTaken) {
  platform::ManualClockScope clock;
  auto queue = THLoveRecordsSubmit::shareUploader();
  auto r = db().newLoveRecord();
  r->setContentInfo("x");
  const std::string path = THImageLocalFileManager::shareImageFileManager().filePathForPath("soon.jpg").value();
  addImage(r, 1, "", path);
  db().save();
  // The network is switched off before queueing, so the failure comes from the upload attempt and
  // not from the 8 s wait.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  LoveRecordsSubmitSeen seen;
  queue->addRecord(r);
  clock->advanceSeconds(2);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(seen.posted.empty());
  loveRecordsSubmitPictureFile("soon.jpg", 1);
  clock->advanceSeconds(0.5);
  platform::RunLoop::main()->drain();
  // The file came: the upload starts, and (no network) fails the record at once, before 8 s.
  ASSERT_EQ(seen.posted.size(), 1u);
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
}

// Fixture over the loopback backend. ended is true once pump reports that at least count results
// were posted.
class LoveRecordsSubmitTest : public LoveRecordsLoopback {
 protected:
  bool ended(LoveRecordsSubmitSeen& seen, size_t count) {
    return pump([&] { return seen.posted.size() >= count; });
  }
};

// Full photo path: three separate uploads, one written record, an album entry per photo, then a
// merge on the partner's side.
TEST_F(LoveRecordsSubmitTest, ThreePhotosGoOneByOneAndThePartnerMergesTheRecord) {
  LoveRecordsSubmitSeen seen;
  auto r = loveRecordsSubmitPhotoRecord("L-three", 3);
  // Each photo's address is stored (and saved) by the time its upload is announced.
  std::vector<size_t> storedAtNotice;
  // At each notice this counts images that already have a URL. The count is kept only if the store
  // context has no unsaved changes, otherwise 0 is pushed. Getting {1, 2, 3} therefore shows each
  // URL was stored and saved before its notice.
  seen.onUpload = [&](int) {
    auto context = SNSCoreData::sharedCoreData()->context();
    size_t n = 0;
    for (const auto& image : r->contentImages()) n += image->imageUrl().has_value() ? 1 : 0;
    storedAtNotice.push_back(context && !context->hasChanges() ? n : 0);
  };
  THLoveRecordsSubmit::shareUploader()->addRecord(r);
  ASSERT_TRUE(ended(seen, 1));
  EXPECT_EQ(seen.uploaded, 3);
  EXPECT_EQ(storedAtNotice, (std::vector<size_t>{1, 2, 3}));
  const Value& result = seen.posted[0];
  EXPECT_EQ(result[THLoveRecordsSubmit::kResultKey].int64Value(), 1);
  EXPECT_EQ(result[THLoveRecordsSubmit::kLocalIDKey].string(), "L-three");
  // Three cache files are listed for deletion, one per uploaded photo.
  EXPECT_EQ(result[THLoveRecordsSubmit::kDeleteCacheFilesKey].size(), 3u);
  EXPECT_EQ(r->ifSync(), 1);
  EXPECT_EQ(r->ifUploadFailed(), 0);

  // One upload per picture, use type 3 for a photo record, in imageIndex order.
  EXPECT_EQ(uploadServer.uploads().size(), 3u);
  auto server = serverRecords();
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(r->recordID(), std::to_string(server[0].id));
  // A record of type 1 is written to the server with type 600.
  EXPECT_EQ(server[0].type, 600);
  auto richval = lovetest::json(server[0].richval);
  ASSERT_EQ(richval.size(), 3u);
  auto images = db().orderImageInfosInRecord(true, 0, r).value();
  auto album = backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album; });
  ASSERT_EQ(album.size(), 3u);
  // Images are compared in the order orderImageInfosInRecord returns them. For each one, richval
  // and the couple's album must agree on URL and width, and lloclist must equal the album entry's
  // lloc.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(richval.at(i)["type"].string(), "image");
    EXPECT_EQ(richval.at(i)["url"].string(), images[i]->imageUrl().value_or("?"));
    EXPECT_EQ(richval.at(i)["uin"].string(), "10001");
    EXPECT_EQ(richval.at(i)["width"].string(), std::to_string(images[i]->imageWidth().value_or(-1)));
    EXPECT_EQ(richval.at(i)["lloclist"].string(), std::to_string(album[i].lloc));
    EXPECT_EQ(album[i].url, images[i]->imageUrl().value_or("?"));
    EXPECT_EQ(album[i].desc, "照片");
  }

  // The partner's device: push 30, then its window fetch merges the record with its pictures.
  auto pushes = backend->sentPushes();
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes.back().to, 10002u);
  EXPECT_EQ(pushes.back().data["unread"]["share"].int64Value(), 1);
  CgiRequest fetch;
  fetch.cgi = THLoveRecordService::kGetByHouseCgi;
  fetch.method = "POST";
  fetch.uin = 10002;
  // The window runs from 0 to the record's server time plus 5, so it contains exactly the new
  // record.
  fetch.params = {
      {"cmd", "3"}, {"begints", "0"}, {"endts", std::to_string(server[0].time + 5)}, {"num", "30"}, {"order", "1"}};
  const Value window = backend->act(fetch).json;
  ASSERT_EQ(window["data"].size(), 1u);
  // The local record is removed first, so the merge has to build the record from the fetched data
  // alone. The call is expected to return 1.
  db().deleteRecord(r);
  db().save();
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(window["data"], window["sync"], window["msync"], true), 1);
  auto merged = db().loveRecordWithIdentifier(std::to_string(server[0].id));
  ASSERT_NE(merged, nullptr);
  auto mergedImages = db().orderImageInfosInRecord(true, 0, merged).value();
  ASSERT_EQ(mergedImages.size(), 3u);
  // The third merged picture takes the album lloc as its image ID and has index 2.
  EXPECT_EQ(mergedImages[2]->imageID(), std::to_string(album[2].lloc));
  EXPECT_EQ(mergedImages[2]->imageIndex(), 2);
}

TEST_F(LoveRecordsSubmitTest, ASecondUploadFailingIsRetriedWithOnlyTheMissingPhotos) {
  LoveRecordsSubmitSeen seen;
  // Once the first upload is announced, the server is told to answer the next upload with -5, so
  // the second photo fails.
  seen.onUpload = [this](int n) {
    if (n == 1) uploadServer.failNextReplyWith(-5);
  };
  // Type 0 and a 141-character text make this a diary record, which also exercises the description
  // cut.
  auto r = loveRecordsSubmitPhotoRecord("L-retry", 3, 0, std::string(141, 'z'));
  THLoveRecordsSubmit::shareUploader()->addRecord(r);
  ASSERT_TRUE(ended(seen, 1));
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
  EXPECT_EQ(r->ifUploadFailed(), 1);
  // The first photo kept its URL and the second has none, and no record was written.
  auto images = db().orderImageInfosInRecord(true, 0, r).value();
  EXPECT_TRUE(images[0]->imageUrl().has_value());
  EXPECT_FALSE(images[1]->imageUrl().has_value());
  EXPECT_TRUE(serverRecords().empty());
  const size_t uploadsBefore = uploadServer.heads().size();

  // Retry: only pictures two and three go up.
  seen.onUpload = nullptr;
  // The failed flag is cleared before the record is queued again.
  r->setIfUploadFailed(0);
  THLoveRecordsSubmit::shareUploader()->addRecord(r);
  ASSERT_TRUE(ended(seen, 2));
  EXPECT_EQ(seen.posted[1][THLoveRecordsSubmit::kResultKey].int64Value(), 1);
  // Three announcements in total: one from the first run and two from the retry, which sends only
  // pictures two and three.
  EXPECT_EQ(seen.uploaded, 3);
  EXPECT_GT(uploadServer.heads().size(), uploadsBefore);
  auto server = serverRecords();
  ASSERT_EQ(server.size(), 1u);
  // Type 0 is written to the server as 501.
  EXPECT_EQ(server[0].type, 501);
  EXPECT_EQ(lovetest::json(server[0].richval).size(), 3u);
  // A diary record's photos go up with use type 0 and the cut description.
  auto album = backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album; });
  ASSERT_FALSE(album.empty());
  EXPECT_EQ(album.back().desc, std::string(138, 'z') + "…");
}

// A photo handed over for one couple whose upload answers after the couple changed (the same
// account and store, another partner's house key): nothing of it is kept in the record, nothing is
// announced or written, and the queue lets go of the old couple's record.
TEST_F(LoveRecordsSubmitTest, APhotoUploadAnsweredAfterTheCoupleChangedKeepsAndWritesNothing) {
  // The couple changes while the photo upload is in flight. The pump waits until the queue has
  // released the record and the upload server has received the photo. The drain then lets the late
  // answer run.
  LoveRecordsSubmitSeen seen;
  auto queue = THLoveRecordsSubmit::shareUploader();
  auto r = loveRecordsSubmitPhotoRecord("L-late", 1);
  queue->addRecord(r);
  ASSERT_EQ(queue->currentUploadRecord(), r);
  lovetest::logInCouple("10009");
  ASSERT_TRUE(pump([&] { return queue->currentUploadRecord() == nullptr && !uploadServer.uploads().empty(); }));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(seen.uploaded, 0);
  EXPECT_TRUE(seen.posted.empty());
  auto images = db().orderImageInfosInRecord(true, 0, r).value();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FALSE(images[0]->imageUrl().has_value());
  EXPECT_TRUE(serverRecords().empty());
  // Once the answer has run, the queue's target list is empty.
  EXPECT_TRUE(queue->targetsArray().empty());
}

// Three records queued back to back: text only, empty text, and one big emoji.
TEST_F(LoveRecordsSubmitTest, QueuedRecordsAreWrittenInOrderAndABigEmojiNeedsNoUpload) {
  LoveRecordsSubmitSeen seen;
  auto queue = THLoveRecordsSubmit::shareUploader();
  auto first = db().newLoveRecord();
  first->setContentInfo("第一");
  first->setLocalId("L-a");
  auto second = db().newLoveRecord();
  second->setContentInfo("");  // empty text, no picture: still written
  second->setLocalId("L-b");
  auto emoji = db().newLoveRecord();
  emoji->setContentInfo("表情");
  emoji->setLocalId("L-c");
  // The emoji already has a URL and is typed as emoji, so it is put into richval directly.
  auto sticker = addImage(emoji, 1, "http://emoji.example/big/7");
  sticker->setImageType(THRecordImageInfoData::kImageTypeEmoji);
  sticker->setEmojiType(2);
  sticker->setImageWidth(120);
  sticker->setImageHeight(100);
  db().save();
  queue->addRecord(first);
  queue->addRecord(second);
  queue->addRecord(emoji);
  // The first record becomes current at once, and the later ones are still reported as uploading
  // while they wait.
  EXPECT_EQ(queue->currentUploadRecord(), first);
  EXPECT_TRUE(queue->ifRecordWithLocalIDinUploading(std::string("L-c")));
  ASSERT_TRUE(ended(seen, 3));
  std::vector<std::string> order;
  for (const auto& p : seen.posted) {
    EXPECT_EQ(p[THLoveRecordsSubmit::kResultKey].int64Value(), 1);
    order.push_back(p[THLoveRecordsSubmit::kLocalIDKey].string());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"L-a", "L-b", "L-c"}));
  auto server = serverRecords();
  ASSERT_EQ(server.size(), 3u);
  EXPECT_EQ(server[0].text, "第一");
  EXPECT_EQ(server[1].text, "");
  // No upload reached the upload server, which shows the emoji was not uploaded.
  EXPECT_TRUE(uploadServer.uploads().empty());
  const Value richval = lovetest::json(server[2].richval);
  ASSERT_EQ(richval.size(), 1u);
  EXPECT_EQ(richval.at(0)["type"].string(), "emoji");
  EXPECT_EQ(richval.at(0)["emojitype"].string(), "2");
  EXPECT_EQ(richval.at(0)["url"].string(), "http://emoji.example/big/7");
  EXPECT_EQ(richval.at(0)["width"].string(), "120");
  // Emoji entries carry no album ID.
  EXPECT_FALSE(richval.at(0).contains(Value("albumid")));
}

TEST_F(LoveRecordsSubmitTest, AnUploadAnswerWithoutAlbumIdsFailsTheRecord) {
  // Every picture is stored, but the answer carries an album entry with two empty strings.
  uploadServer.setPictureSink([](uint64_t, int32_t, const std::string&, const std::string&) {
    return std::optional<UploadDevServer::AlbumEntry>(UploadDevServer::AlbumEntry{"", ""});
  });
  LoveRecordsSubmitSeen seen;
  auto r = loveRecordsSubmitPhotoRecord("L-noids", 1);
  THLoveRecordsSubmit::shareUploader()->addRecord(r);
  ASSERT_TRUE(ended(seen, 1));
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
  EXPECT_EQ(r->ifUploadFailed(), 1);
  // Nothing was kept of the answer, and nothing was written.
  EXPECT_FALSE(db().orderImageInfosInRecord(true, 0, r).value()[0]->imageUrl().has_value());
  EXPECT_TRUE(serverRecords().empty());
}

// The first record is withdrawn while its photo is uploading, and a text-only record follows it.
TEST_F(LoveRecordsSubmitTest, AWithdrawnRecordsLateAnswerLeavesTheNextRecordAlone) {
  LoveRecordsSubmitSeen seen;
  auto queue = THLoveRecordsSubmit::shareUploader();
  auto withdrawn = loveRecordsSubmitPhotoRecord("L-gone", 1);
  queue->addRecord(withdrawn);
  ASSERT_EQ(queue->currentUploadRecord(), withdrawn);
  queue->deleteRecord(withdrawn);
  EXPECT_EQ(queue->currentUploadRecord(), nullptr);
  auto next = db().newLoveRecord();
  next->setContentInfo("下一篇");
  next->setLocalId("L-next");
  queue->addRecord(next);
  ASSERT_TRUE(ended(seen, 1));
  // The single upload notice comes from the withdrawn record, since the next record has no
  // pictures.
  ASSERT_TRUE(pump([&] { return seen.uploaded == 1; }));
  // Runs the main loop in 5 ms slices, about 200 ms in all, so any late callback of the withdrawn
  // upload has time to land.
  for (int i = 0; i < 40; ++i) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  // The next record's own result; the withdrawn record's upload changed nothing of it.
  ASSERT_EQ(seen.posted.size(), 1u);
  EXPECT_EQ(seen.posted[0][THLoveRecordsSubmit::kLocalIDKey].string(), "L-next");
  EXPECT_EQ(next->ifSync(), 1);
  EXPECT_TRUE(next->contentImages().empty());
  EXPECT_FALSE(db().orderImageInfosInRecord(true, 0, withdrawn).value()[0]->imageUrl().has_value());
  EXPECT_EQ(serverRecords().size(), 1u);
  EXPECT_EQ(queue->currentUploadRecord(), nullptr);
}

// The picture viewer of the delete tests.
class LoveRecordsSubmitViewer : public THRecordImageDeleteViewer {
 public:
  // Counts success callbacks; failed deletes leave it unchanged.
  void handleDeleteSuccess() override { ++told; }
  int told = 0;
};

// Deleting a picture of a synced record goes through the server, and the picture stays in the
// record as an invalid 320x480 placeholder without a URL. The server album shrinks from two
// entries to one.
TEST_F(LoveRecordsSubmitTest, DeletingAPictureLeavesAPlaceholderOrRemovesIt) {
  LoveRecordsSubmitSeen seen;
  auto synced = loveRecordsSubmitPhotoRecord("L-del", 2);
  THLoveRecordsSubmit::shareUploader()->addRecord(synced);
  ASSERT_TRUE(ended(seen, 1));
  ASSERT_EQ(synced->ifSync(), 1);
  auto viewer = std::make_shared<LoveRecordsSubmitViewer>();
  auto service = THRecordImageEditService::sharedService();
  auto images = db().orderImageInfosInRecord(true, 0, synced).value();
  service->deleteShowImageWithImageData(images[0], viewer);
  // Right after the call, the service reports a delete in progress.
  EXPECT_TRUE(service->ifHaveDeleteRecord());
  ASSERT_TRUE(pump([&] { return viewer->told == 1; }));
  EXPECT_EQ(synced->contentImages().size(), 2u);
  EXPECT_EQ(images[0]->isInvalid(), 1);
  EXPECT_FALSE(images[0]->imageUrl().has_value());
  EXPECT_EQ(images[0]->imageWidth(), 320);
  EXPECT_EQ(images[0]->imageHeight(), 480);
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album.size(); }), 1u);

  // A picture the album does not know: the delete fails and the picture stays.
  images[1]->setImageID(std::string("999999"));
  const size_t requests = backend->requestCount(THLoveRecordService::kPictureDeleteCgi);
  service->deleteShowImageWithImageData(images[1], viewer);
  ASSERT_TRUE(pump([&] { return backend->requestCount(THLoveRecordService::kPictureDeleteCgi) > requests; }));
  for (int i = 0; i < 40; ++i) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(viewer->told, 1);
  EXPECT_TRUE(images[1]->imageUrl().has_value());

  // The record leaves the store (a sync removed it) while a delete is on its way: the answer finds no
  // picture to change and writes into no dropped object.
  auto third = db().orderImageInfosInRecord(true, 0, synced).value();
  const size_t sent = backend->requestCount(THLoveRecordService::kPictureDeleteCgi);
  third[1]->setImageID(
      std::to_string(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album.front().lloc; })));
  service->deleteShowImageWithImageData(third[1], viewer);
  db().deleteRecord(synced);
  db().save();
  ASSERT_TRUE(pump([&] { return backend->requestCount(THLoveRecordService::kPictureDeleteCgi) > sent; }));
  for (int i = 0; i < 40; ++i) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  // The success is still reported to the viewer, and the record stays gone.
  EXPECT_EQ(viewer->told, 2);
  EXPECT_EQ(db().loveRecordWithLocalID(std::string("L-del")), nullptr);

  // A record never sent: no request, the picture leaves the record.
  auto unsent = loveRecordsSubmitPhotoRecord("L-unsent", 2);
  auto local = db().orderImageInfosInRecord(true, 0, unsent).value();
  const size_t before = backend->requestCount(THLoveRecordService::kPictureDeleteCgi);
  service->deleteShowImageWithImageData(local[0], viewer);
  EXPECT_EQ(viewer->told, 3);
  EXPECT_EQ(unsent->contentImages().size(), 1u);
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kPictureDeleteCgi), before);
}

}  // namespace
