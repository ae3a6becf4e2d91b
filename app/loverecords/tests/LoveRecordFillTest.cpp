// Filling records from reply dictionaries and merging a sync reply into the store, without a
// server: text cleaning, the picture list, portraits, 64-bit times, the merge's count, removed
// and changed records, and the re-fetch batches.

#include <gtest/gtest.h>

#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"

namespace {

using lovetest::db;
using lovetest::entry;
using lovetest::json;
using lovetest::list;
using lovetest::storedRecord;
using platform::Value;

class LoveRecordFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lovetest::installStore();
    lovetest::logInCouple();
  }
  std::shared_ptr<THLoveRecord> filled(const Value& dic) {
    auto r = db().newLoveRecord();
    THLoveRecordService::initialLoveRecordFromDic(r, dic);
    return r;
  }
};

TEST_F(LoveRecordFillTest, TextCleaning) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  你好\n世界  ", "你好世界"},
      {"one\ntwo  three", "onetwo  three"},
      {"\t tab\tinside\r\n", "tabinside"},
      {"a\u3000b\u00a0c", "abc"},  // ideographic and no-break spaces are white space too
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(THLoveRecordService::cleanedText(c.in), c.out) << c.in;
}

TEST_F(LoveRecordFillTest, FieldsFromAReply) {
  Value e = entry("77", 5000000000.7, "hello\nthere", std::string("L-1"));
  e.set("priv", 1);
  e.set("com_total", 4);
  auto r = filled(e);
  EXPECT_EQ(r->recordID(), "77");
  EXPECT_EQ(r->localId(), "L-1");
  EXPECT_EQ(r->contentInfo(), "hellothere");
  EXPECT_EQ(r->date()->timeIntervalSince1970(), 5000000000.0);  // whole seconds, not cut to 32 bits
  EXPECT_EQ(r->priv(), 1);
  EXPECT_EQ(r->commentNum(), 4);
  EXPECT_EQ(r->uin(), "10002");
  EXPECT_EQ(r->headUrl(), "http://face3.lumo.com/kestrel/10002/10002/100");
  EXPECT_EQ(r->nickName(), "小红");
  EXPECT_EQ(r->ifSync(), 1);
  EXPECT_EQ(r->ifUploadFailed(), 0);

  // Mistyped values leave their fields as they were; "priv" other than 1 is private.
  Value odd = Value::emptyDictionary();
  odd.set("time", "123");
  odd.set("com_total", "9");
  odd.set("priv", 3);
  odd.set("uin", "10002&x=1");
  odd.set("id", Value::emptyArray());
  THLoveRecordService::initialLoveRecordFromDic(r, odd);
  EXPECT_EQ(r->date()->timeIntervalSince1970(), 5000000000.0);
  EXPECT_EQ(r->commentNum(), 4);
  EXPECT_EQ(r->priv(), 0);
  EXPECT_EQ(r->recordID(), "77");
  // An author uin that is not decimal digits gives no portrait.
  EXPECT_EQ(r->uin(), "10002&x=1");
  EXPECT_FALSE(r->headUrl().has_value());
}

TEST_F(LoveRecordFillTest, PictureListKeepsPositionsAndKinds) {
  const std::string richval =
      R"([{"type":"image","url":"http://p/a","width":"640","height":"480","albumid":"al","lloclist":"9"},)"
      R"({"type":"image","width":"1"},)"
      R"({"type":"emoji","url":"http://e/g","emojitype":"2","width":"120px","height":"x"}])";
  auto r = filled(entry("1", 10, "", std::nullopt, richval));
  auto images = db().orderImageInfosInRecord(true, 0, r).value();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->imageIndex(), 0);
  EXPECT_EQ(images[0]->imageWidth(), 640);
  EXPECT_EQ(images[0]->albumID(), "al");
  EXPECT_EQ(images[0]->imageID(), "9");
  EXPECT_EQ(images[0]->imageType(), THRecordImageInfoData::kImageTypePhoto);
  EXPECT_EQ(images[0]->emojiType(), THRecordImageInfoData::kEmojiTypeStill);
  // The element without "url" was skipped but still counted.
  EXPECT_EQ(images[1]->imageIndex(), 2);
  EXPECT_EQ(images[1]->imageType(), THRecordImageInfoData::kImageTypeEmoji);
  EXPECT_EQ(images[1]->emojiType(), THRecordImageInfoData::kEmojiTypeGif);
  EXPECT_EQ(images[1]->imageWidth(), 120);
  EXPECT_EQ(images[1]->imageHeight(), 0);

  // A refill replaces the pictures (the old rows go); a list that does not parse leaves none.
  THLoveRecordService::initialLoveRecordFromDic(r, entry("1", 10, "", std::nullopt, "[not json"));
  EXPECT_TRUE(r->contentImages().empty());
  db().save();
  EXPECT_EQ(SNSCoreData::sharedCoreData()
                ->context()
                ->fetch<THRecordImageInfoData>(platform::FetchRequest(THRecordImageInfoData::kEntityName))
                ->size(),
            0u);
}

TEST_F(LoveRecordFillTest, MergeCountsOnlyInsertedRecords) {
  auto byLocal = storedRecord(10, "", "L-mine");
  auto byId = storedRecord(20, "s2");
  db().save();
  const Value data = list({entry("s1", 30, "mine", std::string("L-mine")), entry("s2", 20, "changed"),
                           entry("s3", 40, "new"), entry("", 50, "no id")});
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(data, Value(), Value(), false), 1);
  EXPECT_EQ(byLocal->recordID(), "s1");
  EXPECT_EQ(byLocal->ifSync(), 1);
  EXPECT_EQ(byId->contentInfo(), "changed");
  EXPECT_EQ(db().allLoveRecords().size(), 3u);
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(Value(), Value::emptyArray(), Value(), true), 0);
}

TEST_F(LoveRecordFillTest, IdsOfAnotherKindThanTextAreAbsent) {
  auto r = filled(entry("77", 10, "c", std::string("L-1")));
  Value numbers = Value::emptyDictionary();
  numbers.set("id", 5);
  numbers.set("localid", 6);
  THLoveRecordService::initialLoveRecordFromDic(r, numbers);
  EXPECT_EQ(r->recordID(), "77");
  EXPECT_EQ(r->localId(), "L-1");
  // A reply element whose id is a number is no record the merge can keep.
  db().save();
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(json(R"([{"id":5,"localid":"L-1","time":20}])"), Value(),
                                                            Value(), false),
            0);
  EXPECT_EQ(db().allLoveRecords().size(), 1u);
  EXPECT_EQ(r->recordID(), "77");
}

TEST_F(LoveRecordFillTest, EachStoredRecordIsFilledAtMostOncePerReply) {
  // Store order: an unsent record, then a synced one, both with the client id "L".
  auto unsent = storedRecord(10, "", "L", "unsent");
  auto synced = storedRecord(20, "s1", "L", "synced");
  db().save();
  // The synced record by its id, then another server record naming the same client id: it goes to
  // the first record of the store holding "L" that this reply has not filled yet. A server id
  // repeated in the reply is the same record again, stored once.
  const Value data = list({entry("s1", 20, "one", std::string("L")), entry("s2", 30, "two", std::string("L")),
                           entry("s2", 30, "two again", std::string("L")), entry("s3", 40, "three", std::string("L"))});
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(data, Value(), Value(), false), 1);
  EXPECT_EQ(synced->recordID(), "s1");
  EXPECT_EQ(synced->contentInfo(), "one");
  EXPECT_EQ(unsent->recordID(), "s2");
  EXPECT_EQ(unsent->contentInfo(), "two");
  ASSERT_EQ(db().allLoveRecords().size(), 3u);
  auto third = db().loveRecordWithIdentifier(std::string("s3"));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->contentInfo(), "three");
}

TEST_F(LoveRecordFillTest, AFirstPageHoldingTheUnsentRecordStoresItOnce) {
  // The reload that starts the timeline again keeps the record still being written, and the
  // server's copy of it comes back in the first page.
  auto pending = storedRecord(10, "", "L-first", "mine");
  storedRecord(5, "s0");
  db().removeAllRecords();
  THLoveRecordService::saveNewRecordList(
      list({entry("2", 10, "mine", std::string("L-first")), entry("1", 8, "older"), entry("1", 8, "older")}));
  auto all = db().allLoveRecords();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(pending->recordID(), "2");
  EXPECT_EQ(pending->ifSync(), 1);
  EXPECT_NE(db().loveRecordWithIdentifier(std::string("1")), nullptr);
}

TEST_F(LoveRecordFillTest, RemovedAndChangedRecordsOnlyWithTheSyncFlag) {
  storedRecord(1, "gone");
  auto local = storedRecord(2, "", "L-gone");
  auto counted = storedRecord(3, "c");
  db().save();
  const Value removed = json(R"([{"id":"gone"},{"id":"unknown","localid":"L-gone"},{"localid":"x"}])");
  const Value changed = json(R"([{"id":"c","cmtnum":7,"optype":2}])");
  THLoveRecordService::updateLoveRecordInCoreData(Value(), removed, changed, false);
  EXPECT_EQ(db().allLoveRecords().size(), 3u);
  THLoveRecordService::updateLoveRecordInCoreData(Value(), removed, changed, true);
  auto all = db().allLoveRecords();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], counted);
  EXPECT_EQ(counted->commentNum(), 7);
  (void)local;
}

TEST_F(LoveRecordFillTest, RefetchBatchesOfTwenty) {
  Value changed = Value::emptyArray();
  for (int i = 0; i < 45; ++i) {
    Value e = Value::emptyDictionary();
    e.set("id", std::to_string(100 + i));
    e.set("optype", 3);
    changed.push(e);
  }
  changed.push(json(R"({"id":"100","optype":3})"));             // repeated: the first one stays
  changed.push(json(R"({"id":"999","optype":2,"cmtnum":1})"));  // a comment count only
  auto batches = THLoveRecordService::refetchBatches(changed);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(std::count(batches[0].begin(), batches[0].end(), '|'), 19);
  EXPECT_EQ(batches[0].substr(0, 8), "100|101|");
  EXPECT_EQ(std::count(batches[1].begin(), batches[1].end(), '|'), 19);
  EXPECT_EQ(batches[2], "140|141|142|143|144");
  EXPECT_TRUE(THLoveRecordService::refetchBatches(json(R"([{"id":"1","optype":2}])")).empty());
}

}  // namespace
