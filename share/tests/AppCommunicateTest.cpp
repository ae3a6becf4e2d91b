/*
 * Checks how AppCommunicate passes records between apps through pasteboards. From iOS 7 on, one
 * record keyed by app id is stored as a binary property list under "content" of the general
 * pasteboard. Before iOS 7 the records of all apps share one dictionary on the persistent
 * "parley_data" board and the payload goes to "parley_file". Reading for an app consumes what it
 * finds, records of other apps included, but leaves entries that cannot be parsed or are too
 * large.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "share/AppCommunicate.h"
#include "share/AppCommunicateData.h"
#include "share/PYImageObject.h"
#include "share/PYMediaMessage.h"
#include "share/ParleyApiUtil.h"
#include "share/SendMessageToPYReq.h"
#include "share/tests/ShareTestFixture.h"

using platform::Data;
using platform::Pasteboard;
using platform::Value;

namespace {

class AppCommunicateTest : public ShareTest {
 protected:
  // Builds a written media-share record whose image payload is the given bytes; EXPECT_TRUE makes
  // a refused write fail the test.
  std::shared_ptr<AppCommunicateData> imageRecord(Data payload) {
    auto image = PYImageObject::object();
    image->setImageData(std::move(payload));
    auto message = PYMediaMessage::message();
    message->setMediaObject(image);
    auto req = std::make_shared<SendMessageToPYReq>();
    req->setMessage(message);
    auto record = std::make_shared<AppCommunicateData>();
    EXPECT_TRUE(record->ReqToData(req));
    return record;
  }
  // Returns a null Value when "content" is missing, empty or not a property list, so callers can
  // test it with contains.
  static Value readBoard(const std::shared_ptr<Pasteboard>& board) {
    auto bytes = board->dataForPasteboardType("content");
    if (!bytes || bytes->empty()) return Value();
    return platform::PropertyList::read(*bytes).value_or(Value());
  }
  static void useOldSystem() {
    // Switches the version to 6.1 for the rest of the test, which selects the pre-iOS 7 path.
    ParleyApiUtil::resetForTesting();
    ParleyApiUtil::setSystemVersion("6.1");
  }
};

}  // namespace

TEST_F(AppCommunicateTest, FromiOS7OnTheGeneralPasteboardHoldsOneRecordAndReadingConsumesIt) {
  // The fixture's default version must be iOS 7 or later for this path.
  ASSERT_TRUE(ParleyApiUtil::isiOS7plus());
  auto general = Pasteboard::generalPasteboard();
  // Copied text is placed first to show that writing a record removes it.
  general->setDataForPasteboardType(platform::dataFromString("the user's copied text"), "public.utf8-plain-text");

  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(imageRecord(Data{1, 2, 3}), kAppId));
  // The record replaced what the user had copied; it is a binary property list keyed by app id.
  EXPECT_FALSE(general->containsPasteboardType("public.utf8-plain-text"));
  auto bytes = general->dataForPasteboardType("content");
  ASSERT_TRUE(bytes.has_value());
  platform::PropertyList::Format format;
  auto all = platform::PropertyList::read(*bytes, nullptr, &format);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(format, platform::PropertyList::Format::Binary);
  EXPECT_EQ(all->dictionary().size(), 1u);
  // The single entry is the record's dictionary, payload included.
  EXPECT_EQ((*all)[kAppId]["fileData"], Value(Data{1, 2, 3}));

  auto record = AppCommunicate::appCommunicateDataForAppID(kAppId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->command(), 1010u);
  EXPECT_EQ(record->fileData(), (Data{1, 2, 3}));
  // After reading, "content" holds empty data rather than nothing, and a second read finds no
  // record.
  EXPECT_EQ(general->dataForPasteboardType("content"), Data{});
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID(kAppId), nullptr);

  // Another app's record is consumed too, and gives nothing to us.
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(imageRecord(Data{4}), "py-other-app"));
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID(kAppId), nullptr);
  EXPECT_EQ(general->dataForPasteboardType("content"), Data{});

  // An empty app id or a null record is refused, and reading for an empty id gives nothing.
  EXPECT_FALSE(AppCommunicate::setAppCommunicateData(imageRecord(Data{4}), ""));
  EXPECT_FALSE(AppCommunicate::setAppCommunicateData(nullptr, kAppId));
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID(""), nullptr);
}

TEST_F(AppCommunicateTest, BeforeiOS7RecordsOfAllAppsShareOneDictionaryAndThePayloadHasItsOwnBoard) {
  useOldSystem();
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(imageRecord(Data{9, 9}), "py-other-app"));
  // The second write keeps the first app's entry in the shared dictionary but replaces the payload
  // board, which holds only the last payload.
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(imageRecord(Data{1, 2}), kAppId));
  auto dataBoard = Pasteboard::pasteboardWithName("parley_data", false);
  auto fileBoard = Pasteboard::pasteboardWithName("parley_file", false);
  ASSERT_NE(dataBoard, nullptr);
  ASSERT_NE(fileBoard, nullptr);
  EXPECT_TRUE(dataBoard->isPersistent());
  EXPECT_TRUE(fileBoard->isPersistent());
  Value all = readBoard(dataBoard);
  EXPECT_TRUE(all.contains("py-other-app"));
  EXPECT_TRUE(all.contains(kAppId));
  EXPECT_FALSE(all[kAppId].contains("fileData"));
  EXPECT_EQ(fileBoard->dataForPasteboardType("content"), (Data{1, 2}));
  // The general pasteboard is left alone.
  EXPECT_EQ(Pasteboard::generalPasteboard()->numberOfItems(), 0u);

  // The payload is joined back from the file board.
  auto record = AppCommunicate::appCommunicateDataForAppID(kAppId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fileData(), (Data{1, 2}));
  // Reading consumed every app's record and the payload.
  EXPECT_EQ(dataBoard->dataForPasteboardType("content"), Data{});
  EXPECT_EQ(fileBoard->dataForPasteboardType("content"), Data{});
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID("py-other-app"), nullptr);

  // A record without payload leaves empty data on the payload board.
  fileBoard->setDataForPasteboardType(Data{5, 5}, "content");
  auto text = std::make_shared<SendMessageToPYReq>();
  text->setBText(true);
  text->setText("hi");
  auto textRecord = std::make_shared<AppCommunicateData>();
  ASSERT_TRUE(textRecord->ReqToData(text));
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textRecord, kAppId));
  // The stale bytes are overwritten with empty data.
  EXPECT_EQ(fileBoard->dataForPasteboardType("content"), Data{});
}

TEST_F(AppCommunicateTest, UnreadableOrOversizedEntriesAreNeitherParsedNorConsumed) {
  auto general = Pasteboard::generalPasteboard();
  struct Case {
    const char* what;
    Data bytes;
    bool consumed;
  };
  // These two decode as property lists but have the wrong shape.
  Value notDictionary = Value(Value::Array{Value("a")});
  Value wrongEntry = Value::emptyDictionary();
  wrongEntry.set(kAppId, "a text, not a record");
  // The payload alone is kMaxRecordSize bytes, so the encoded list with the dictionary around it
  // exceeds the limit.
  Data huge = *platform::PropertyList::write(
      [&] {
        Value all = Value::emptyDictionary();
        Value record = Value::emptyDictionary();
        record.set("command", "2020");
        record.set("fileData", Data(AppCommunicate::kMaxRecordSize, 0));
        all.set(kAppId, record);
        return all;
      }(),
      platform::PropertyList::Format::Binary);
  const Case cases[] = {
      {"garbage", platform::dataFromString("bplist00 but not really"), false},
      {"empty", Data{}, false},
      {"oversized", huge, false},
      {"not a dictionary", *platform::PropertyList::write(notDictionary, platform::PropertyList::Format::Binary), true},
      {"entry not a dictionary", *platform::PropertyList::write(wrongEntry, platform::PropertyList::Format::XML), true},
  };
  for (const Case& c : cases) {
    general->setDataForPasteboardType(c.bytes, "content");
    EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID(kAppId), nullptr) << c.what;
    auto left = general->dataForPasteboardType("content");
    // Content that parsed but held no usable record is emptied; garbage and oversized bytes stay,
    // and the empty case is empty either way.
    EXPECT_EQ(left == Data{}, c.consumed || c.bytes.empty()) << c.what;
  }

  // Before iOS 7 an oversized payload refuses the record and stays where it is.
  useOldSystem();
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(imageRecord(Data{1}), kAppId));
  // The payload board gets one byte over kMaxFileDataSize after the record was written.
  Data bigPayload(AppCommunicateData::kMaxFileDataSize + 1, 7);
  Pasteboard::pasteboardWithName("parley_file", false)->setDataForPasteboardType(bigPayload, "content");
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID(kAppId), nullptr);
  // The oversized payload is left in place at its full size.
  EXPECT_EQ(Pasteboard::pasteboardWithName("parley_file", false)->dataForPasteboardType("content")->size(),
            bigPayload.size());
}
