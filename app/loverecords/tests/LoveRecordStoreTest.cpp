// The love-record store: kinds, lookups, the boundary-second id list, removing what the server
// has, deleting pictures and what goes with a deleted record.

#include <gtest/gtest.h>

#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"

namespace {

using lovetest::addImage;
using lovetest::db;
using lovetest::storedRecord;

class LoveRecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { lovetest::installStore(); }
};

TEST_F(LoveRecordStoreTest, KindFollowsTextAndPictures) {
  struct Case {
    std::optional<std::string> text;
    int pictures;
    int32_t kind;
  } cases[] = {
      {"", 3, THLoveRecord::kKindPictures},
      {std::nullopt, 1, THLoveRecord::kKindPictures},
      {"hi", 0, THLoveRecord::kKindText},
      {"hi", 1, THLoveRecord::kKindTextAndPictures},
      {std::nullopt, 0, THLoveRecord::kKindPictures},
  };
  for (const auto& c : cases) {
    auto r = db().newLoveRecord();
    r->setContentInfo(c.text);
    for (int i = 0; i < c.pictures; ++i) addImage(r, i);
    EXPECT_EQ(r->getRecordType(), c.kind) << c.text.value_or("(none)") << " " << c.pictures;
  }
}

TEST_F(LoveRecordStoreTest, LookupsByIdAndLocalId) {
  auto a = storedRecord(100, "s1", "L1");
  auto empty = storedRecord(101);
  empty->setLocalId("");
  db().save();
  EXPECT_EQ(db().loveRecordWithIdentifier(std::string("s1")), a);
  EXPECT_EQ(db().loveRecordWithLocalID(std::string("L1")), a);
  EXPECT_EQ(db().loveRecordWithLocalID(std::string("")), nullptr);
  EXPECT_EQ(db().loveRecordWithLocalID(std::nullopt), nullptr);
  EXPECT_EQ(db().loveRecordWithIdentifier(std::string("nope")), nullptr);
}

TEST_F(LoveRecordStoreTest, BoundarySecondListsSyncedIdsOnly) {
  storedRecord(1000.0, "a");
  storedRecord(1000.9, "b");
  storedRecord(1000.5);  // unsent: no server id
  storedRecord(999.99, "before");
  storedRecord(1001.0, "after");
  // Times past 2^31 seconds stay whole (no 32-bit cut).
  storedRecord(5000000000.2, "far");
  db().save();
  EXPECT_EQ(db().loveRecordStringWithTs(1000), "a|b");
  EXPECT_EQ(db().loveRecordStringWithTs(5000000000LL), "far");
  EXPECT_EQ(db().loveRecordStringWithTs(705032704), "");  // 5000000000 cut to 32 bits
  EXPECT_EQ(db().loveRecordStringWithTs(1234), "");
}

// Also the server's remote-control order, through the action the module installs.
TEST_F(LoveRecordStoreTest, RemoveAllRecordsKeepsUnsentOnes) {
  storedRecord(1, "s1");
  storedRecord(2, "s2");
  auto unsent = storedRecord(3, "", "L3");
  db().save();
  THServerRemoteControlHandlers::run(0x100, nullptr);
  THServerRemoteControlHandlers::resetForTesting();
  auto all = db().allLoveRecords();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], unsent);
}

TEST_F(LoveRecordStoreTest, DeletedRecordTakesCommentsRepliesAndPictures) {
  auto r = storedRecord(1, "s1");
  addImage(r, 0, "http://p/1");
  auto comment = db().newLoveComment();
  r->addCommentsObject(comment);
  auto reply = db().newLoveReply();
  comment->addReplysObject(reply);
  auto other = storedRecord(2, "s2");
  addImage(other, 0, "http://p/2");
  db().save();
  db().deleteRecord(r);
  db().save();
  EXPECT_TRUE(db().allLoveComments().empty());
  EXPECT_TRUE(db().allLoveReplys().empty());
  EXPECT_EQ(db().allLoveRecords().size(), 1u);
  EXPECT_EQ(other->contentImages().size(), 1u);
}

// A photo file in Documents as the compose screen writes it; its path.
std::string loveRecordStoreLocalFile(const std::string& name) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  const std::string path = files.filePathForPath(name).value();
  EXPECT_TRUE(files.imageSaveToPath(platform::Image::imageWithPixels(4, 4, platform::Data(64, 0x40)), path));
  return path;
}

bool loveRecordStoreFileExists(const std::string& path) {
  return platform::FileManager::fileExists(path, nullptr);
}

TEST_F(LoveRecordStoreTest, LocalPictureFilesGoWithTheirRecordOrPicture) {
  // Deleting the record (a failed one, from the retry sheet).
  auto failed = storedRecord(1, "", "L-failed");
  const std::string a = loveRecordStoreLocalFile("a.jpg"), b = loveRecordStoreLocalFile("b.jpg");
  addImage(failed, 1, "", a);
  addImage(failed, 2, "", b);
  // A big emoji's local key is a cache key, not a file of ours; a path outside Documents stays.
  auto emoji = addImage(failed, 3, "", "http://cache-key");
  emoji->setImageType(THRecordImageInfoData::kImageTypeEmoji);
  db().save();
  db().deleteRecord(failed);
  db().save();
  EXPECT_FALSE(loveRecordStoreFileExists(a));
  EXPECT_FALSE(loveRecordStoreFileExists(b));

  // A record refilled from its server copy: its local pictures give way to the server's.
  auto sent = storedRecord(2, "", "L-sent");
  const std::string c = loveRecordStoreLocalFile("c.jpg");
  addImage(sent, 1, "", c);
  db().save();
  THLoveRecordService::updateLoveRecordInCoreData(
      lovetest::list(
          {lovetest::entry("s9", 2, "x", std::string("L-sent"), R"([{"type":"image","url":"http://p/9"}])")}),
      platform::Value(), platform::Value(), false);
  EXPECT_EQ(sent->recordID(), "s9");
  EXPECT_FALSE(loveRecordStoreFileExists(c));

  // One picture taken out.
  auto kept = storedRecord(3, "", "L-kept");
  const std::string d = loveRecordStoreLocalFile("d.jpg"), e = loveRecordStoreLocalFile("e.jpg");
  auto first = addImage(kept, 1, "", d);
  addImage(kept, 2, "", e);
  db().deleteImage(first);
  db().save();
  EXPECT_FALSE(loveRecordStoreFileExists(d));
  EXPECT_TRUE(loveRecordStoreFileExists(e));
}

TEST_F(LoveRecordStoreTest, PictureDeleteByUrl) {
  auto first = storedRecord(1, "s1");
  auto a = addImage(first, 0, "http://p/x");
  auto second = storedRecord(2, "s2");
  auto b1 = addImage(second, 0, "http://p/x");
  auto b2 = addImage(second, 1, "http://p/y");
  db().save();
  // No match: nothing changes.
  db().deleteLoveRecordImageWithImageUrl("http://p/none");
  EXPECT_EQ(first->contentImages().size() + second->contentImages().size(), 3u);
  // Two records hold the URL: the one met last in store order loses it, and the row goes.
  db().deleteLoveRecordImageWithImageUrl("http://p/x");
  EXPECT_EQ(first->contentImages().size(), 1u);
  ASSERT_EQ(second->contentImages().size(), 1u);
  EXPECT_EQ(second->contentImages()[0], b2);
  EXPECT_TRUE(b1->isDeleted() || b1->managedObjectContext() == nullptr);
}

TEST_F(LoveRecordStoreTest, SortedReadsAndPages) {
  for (int i = 0; i < 30; ++i) storedRecord(1000 + i, "s" + std::to_string(i));
  auto r = storedRecord(5000, "pics");
  addImage(r, 3);
  addImage(r, 1);
  addImage(r, 2);
  db().save();
  auto page = db().loveRecords(false, 20);
  ASSERT_EQ(page.size(), 20u);
  EXPECT_EQ(page[0], r);
  EXPECT_EQ(page[19]->recordID(), "s11");
  auto before = db().loveRecordsBeforeDate(platform::Date(1010), 5);
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->size(), 5u);
  EXPECT_EQ((*before)[0]->recordID(), "s10");
  EXPECT_FALSE(db().loveRecordsBeforeDate(std::nullopt, 5).has_value());
  auto images = db().orderImageInfosInRecord(true, 0, r);
  ASSERT_EQ(images->size(), 3u);
  EXPECT_EQ((*images)[0]->imageIndex(), 1);
  EXPECT_EQ((*images)[2]->imageIndex(), 3);
  EXPECT_FALSE(db().orderImageInfosInRecord(true, 0, nullptr).has_value());
}

}  // namespace
