/*
 * Exercises the crash-record layer from storage to upload. It covers how an NSExpUpload record
 * turns into its wire struct and persisted payload, and how upload packages and compact
 * sub-records encode. It also covers how CrashHandler picks, merges, trims and post-processes
 * stored records, how upload replies move the statistics, and how the last-crash mark is read
 * across processes. Each test starts from the fixture's reset SDK and devserver. SetUp pins the
 * default zone to UTC and takes the reporter, handler and sqlite store singletons. Tests save
 * records straight into the store, where crash records are counted under type 3, and then observe
 * them through handler and reporter calls.
 */
#include <gtest/gtest.h>

#include "crashreport/crash/AnaCrashUploadHandler.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReportData.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/crash/NSExceptionUploadPackage.h"
#include "crashreport/crash/NSExpUpload.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/protocol/NSResponsePackage.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

// Hex of the bytes written so far, so encoded output can be compared with literal byte strings.
std::string hexOf(const analyticstarn::OutputStream& out) {
  return platform::hexString(platform::ByteView(reinterpret_cast<const uint8_t*>(out.buffer()), out.length()));
}

// Stored crash record whose time and cashTime are equal. Only time, count and md5 vary between
// callers: count drives the upload-selection rules and md5 decides which records merge as repeats.
std::shared_ptr<NSExpUpload> crash(int64_t time, int32_t count, int64_t md5) {
  auto record = std::make_shared<NSExpUpload>();
  record->time = time;
  record->cashTime = time;
  record->count = count;
  record->md5 = md5;
  record->priority = 1;
  record->exceptionType = std::string("SIGSEGV");
  return record;
}

class CrashRecordTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    // Day boundaries from getTimeOfTodayStart depend on the zone, so fixing it keeps "today" and
    // "earlier day" stable for the times built from today().
    platform::Calendar::setDefaultTimeZone("UTC");
    reporter = CrashReporter::sharedInstance();  // registers the record type
    handler = CrashHandler::sharedInstance();
    store = AnaSqlitePersistHandler::getDefaultHandler();
  }
  // Start of the current day as CrashHandler computes it, under the test clock and the UTC zone
  // set above.
  int64_t today() { return CrashHandler::getTimeOfTodayStart(); }
  // Reduces records to their times so a whole selection, in order, can be checked with one vector
  // comparison.
  std::vector<int64_t> times(const CrashHandler::Records& records) {
    std::vector<int64_t> out;
    for (const auto& r : records) out.push_back(r->time);
    return out;
  }
  std::shared_ptr<CrashReporter> reporter;
  std::shared_ptr<CrashHandler> handler;
  std::shared_ptr<AnaSqlitePersistHandler> store;
};

}  // namespace

TEST_F(CrashRecordTest, RecordWireFormAndPersistedPayload) {
  // A record with every object property absent writes all 19 fields.
  NSExpUpload bare;
  exceptionupload::ExceptionUpload wire;
  // createUVOModel fills every wire field even when the record's optional properties are unset,
  // which is why the expected bytes list all 19 fields.
  bare.createUVOModel(wire);
  analyticstarn::OutputStream out;
  wire.writeTo(out);
  EXPECT_EQ(hexOf(out),
            "0600"
            "1600"
            "2600"
            "3c"
            "490c"
            "5600"
            "6600"
            "7600"
            "8a060016000b"
            "9a040000000014000000002c3c4c0b"
            "aa0600160026003600460056000b"
            "b600"
            "c90c"
            "dc"
            "e600"
            "f60f00"
            "f61000"
            "f61100"
            "f61200");
  // Read back: empty texts, companions with empty texts instead of their "unknown" defaults.
  auto payload = bare.encodeData();
  NSExpUpload back;
  // The persisted payload from encodeData is read back through setEncodeData, and the companion
  // objects come back present even though the source record had none.
  ASSERT_TRUE(back.setEncodeData(*payload));
  EXPECT_EQ(back.exceptionType, "");
  ASSERT_TRUE(back.contactInfo);
  EXPECT_EQ(back.contactInfo->tel, "");
  EXPECT_EQ(back.mobileInfo->symbol, "");
  ASSERT_TRUE(back.attachmentList);
  EXPECT_TRUE(back.attachmentList->empty());

  // A payload without tag 13 reads count 0; one without the required tag 3 does not read.
  analyticstarn::OutputStream partial;
  partial.write(std::string("SIGABRT"), 0);
  partial.write(static_cast<long long>(5), 3);
  partial.write(std::vector<exceptionupload::Attachment>{}, 4);
  NSExpUpload counted;
  // Preset to 9 so the check below shows decoding overwrites count with 0 rather than keeping the
  // old value.
  counted.count = 9;
  ASSERT_TRUE(
      counted.setEncodeData(platform::ByteView(reinterpret_cast<const uint8_t*>(partial.buffer()), partial.length())));
  EXPECT_EQ(counted.count, 0);
  // The value written at tag 3 lands in cashTime.
  EXPECT_EQ(counted.cashTime, 5);
  NSExpUpload broken;
  // The first 9 bytes hold only the tag-0 text: one head byte, one length byte and seven
  // characters. Tag 3 is therefore missing, and decoding throws rather than returning false.
  EXPECT_THROW(broken.setEncodeData(platform::ByteView(reinterpret_cast<const uint8_t*>(partial.buffer()), 9)),
               analyticstarn::BrioDecodeException);

  // Text that is not UTF-8 reads as absent; text is cut at its first zero byte.
  exceptionupload::ExceptionUpload odd;
  // The explicit length keeps the embedded zero byte, so the cut happens in initWithUVOModel and
  // not when the string is built.
  odd.exceptionType = std::string("ab\0cd", 5);
  // 0xFF and 0xFE never occur in UTF-8, so this text must come back unset.
  odd.causedBy = "\xff\xfe";
  NSExpUpload decoded;
  decoded.initWithUVOModel(odd);
  EXPECT_EQ(decoded.exceptionType, "ab");
  EXPECT_FALSE(decoded.causedBy);
}

TEST_F(CrashRecordTest, UploadPackageBytesAndCompactForms) {
  NSExceptionUploadPackage empty;
  analyticstarn::OutputStream none;
  empty.setDataToBuffer(&none);
  // An empty package still writes its list field, so its bytes are not empty.
  EXPECT_EQ(hexOf(none), "090c");

  NSExceptionUploadPackage one;
  auto record = std::make_shared<NSExpUpload>();
  // addPkgElements keeps only NSExpUpload elements: the plain AnalyticsPersistObject is skipped,
  // leaving 2 of the 3.
  one.addPkgElements({record, std::make_shared<AnalyticsPersistObject>(), std::make_shared<NSExpUpload>()});
  ASSERT_EQ(one.list->size(), 2u);
  // Cut to one record so only the fixed header prefix and the closing byte need checking; the
  // record body in between is not pinned.
  one.list->resize(1);
  analyticstarn::OutputStream bytes;
  one.setDataToBuffer(&bytes);
  std::string hex = hexOf(bytes);
  EXPECT_EQ(hex.substr(0, 8), "0900010a");
  EXPECT_EQ(hex.substr(hex.size() - 2), "0b");

  NSRunInfo run;
  run.battery = 0.75f;
  run.freeMem = 1;
  platform::Data compact = run.encode();
  // The compact form has a fixed size of 28 bytes whatever the field values.
  ASSERT_EQ(compact.size(), 28u);
  // The expected bytes are the upper half of 0.75f's bit pattern 0x3F400000, most significant
  // first. Because its lower half is zero, 0.75f round-trips exactly.
  EXPECT_EQ(compact[0], 0x3F);
  EXPECT_EQ(compact[1], 0x40);
  NSRunInfo runBack;
  ASSERT_TRUE(runBack.decode(compact));
  EXPECT_EQ(runBack.battery, 0.75f);
  EXPECT_EQ(runBack.freeMem, 1);
  run.cpu = 0.1f;  // low mantissa bits are lost
  NSRunInfo lossy;
  lossy.decode(run.encode());
  // 0.1f has nonzero low bits, so after encode and decode it no longer equals 0.1f.
  EXPECT_NE(lossy.cpu, 0.1f);

  NSExpAttachment attachment;
  attachment.type = 11;
  attachment.fileName = std::string("crash.log");
  attachment.data = platform::dataFromString("text");
  NSExpAttachment attachmentBack;
  ASSERT_TRUE(attachmentBack.decode(attachment.encode()));
  EXPECT_EQ(attachmentBack.fileName, "crash.log");
  EXPECT_EQ(attachmentBack.data, platform::dataFromString("text"));
  // A three-byte input that does not decode as an attachment makes decode return false instead of
  // throwing.
  EXPECT_FALSE(attachmentBack.decode(platform::Data{11, 5, 'a'}));
  NSAppInfo app;
  app.processName = std::string("name");
  NSAppInfo appBack;
  ASSERT_TRUE(appBack.decode(app.encode()));
  EXPECT_EQ(appBack.processName, "name");
  // An unset text field decodes as an empty string.
  EXPECT_EQ(appBack.processUUID, "");
}

TEST_F(CrashRecordTest, ChoosingRecordsForAnUpload) {
  platform::ManualClockScope clock(1767268800.0);  // 2026-01-01 12:00 UTC
  int64_t start = today();
  // Two never uploaded, nine from earlier days with repeats.
  ASSERT_TRUE(store->saveObject(crash(start + 1000, 0, 1)));
  ASSERT_TRUE(store->saveObject(crash(start + 2000, 0, 2)));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(store->saveObject(crash(start - 100000 * (i + 1), 2 + i, 10 + i)));
  ASSERT_TRUE(store->saveObject(crash(start - 5, 1, 50)));  // uploaded on an earlier day: invalid
  // Selection returns never-uploaded records newest first, then earlier-day records newest first,
  // up to the limit. The earlier-day record with count 1 is deleted, not returned. With limit 10,
  // the tenth pick is start - 800000, so start - 900000 is left out.
  auto chosen = handler->getCrashedNeedUpload(10);
  ASSERT_EQ(chosen.size(), 10u);
  EXPECT_EQ(chosen[0]->time, start + 2000);  // newest first
  EXPECT_EQ(chosen[1]->time, start + 1000);
  EXPECT_EQ(chosen[2]->time, start - 100000);
  EXPECT_EQ(chosen[9]->time, start - 800000);
  EXPECT_TRUE(handler->expExist());
  // Twelve saved minus the one deleted record leaves 11.
  EXPECT_EQ(store->getObjectCountOfType(3), 11);  // the invalid one was removed

  // Post-processing: earlier days go, today's first uploads become 1.
  EXPECT_TRUE(handler->doUploadPostProcess(chosen));
  EXPECT_EQ(store->getObjectCountOfType(3), 3);
  auto left = handler->getCrashedNeedUpload(10);
  EXPECT_EQ(times(left), std::vector<int64_t>{start - 900000});
}

TEST_F(CrashRecordTest, RepeatsMergeAndTheStoreKeepsTenAtMost) {
  platform::ManualClockScope clock(1767268800.0);
  // Twelve records at times 1000 to 1011 with distinct md5s; insertion order gives them ascending
  // ids.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(store->saveObject(crash(1000 + i, 0, 100 + i)));
  // saveCrashData reads the shared crash data object filled in here.
  auto data = CrashReportData::expData();
  data->type = std::string("SIGSEGV");
  data->addresses = std::string("123456");
  data->time = 1767268800000;
  data->crashlog = std::string("report text");
  // Storing a new crash first trims the store. Twelve records minus the three lowest ids leaves
  // nine, plus the new one makes ten.
  EXPECT_TRUE(handler->saveCrashData());
  // The three lowest ids went, the new record came.
  auto all = *store->getObjectsWithCountOfType(3, 20);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all.front()->time, 1003);
  // The last record is the one just saved. Its count starts at 0 and its crash log is stored as
  // the crash.log attachment.
  auto first = std::dynamic_pointer_cast<NSExpUpload>(all.back());
  EXPECT_EQ(first->count, 0);
  ASSERT_TRUE(first->attachmentNamed("crash.log"));

  // The same crash again: one record, count 1, both times attached.
  data->time = 1767268900000;
  EXPECT_TRUE(handler->saveCrashData());
  auto merged = handler->getCrashWithMD5(first->md5);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->count, 1);
  EXPECT_EQ(merged->time, 1767268900000);
  auto times = merged->attachmentNamed("crash_times.log");
  ASSERT_TRUE(times);
  // Each occurrence's millisecond time is appended, separated by ';'.
  EXPECT_EQ(platform::stringFromData(*times->data), "1767268800000;1767268900000");
  // The size check runs before the merge: one more old record made room.
  EXPECT_EQ(store->getObjectCountOfType(3), 9);

  // An excluded crash is dropped unless it is to be saved; then it sets no last-crash mark.
  handler->persistLastCrashNeedReport(false);
  data->crashStackShortNames = std::vector<std::string>{"libvendor.so"};
  data->addresses = std::string("999");
  reporter->setExcludeShortName({"libvendor.so"}, false);
  // The crash stack names an excluded library and saving is not requested, so the crash is dropped
  // and saveCrashData reports false.
  EXPECT_FALSE(handler->saveCrashData());
  reporter->setExcludeShortName({"libvendor.so"}, true);
  EXPECT_TRUE(handler->saveCrashData());
  EXPECT_FALSE(handler->hasLastCrashNeedReport());
}

TEST_F(CrashRecordTest, UploadReplyCountsAndFailedUploadsKeepRecords) {
  // One record from today with count 0, which the package build at the end picks up.
  ASSERT_TRUE(store->saveObject(crash(CrashHandler::getTimeOfTodayStart() + 10, 0, 7)));
  // Loads the upload counters before the replies below change them.
  handler->initStatistics();
  struct Delegate : CrashUploadResultDelegete {
    int success = 0;
    std::vector<std::string> failures;
    void onUploadCrashSuccess() override { success++; }
    void onUploadCrashFail(const std::string& message) override { failures.push_back(message); }
  };
  auto delegate = std::make_shared<Delegate>();
  reporter->setDelegate(delegate);

  // A refused upload: the delegate hears it; records and counters stay.
  auto package = std::make_shared<NSExceptionUploadPackage>();
  package->list = std::vector<std::shared_ptr<NSExpUpload>>{crash(1, 1, 1), crash(2, 3, 2), crash(3, 0, 3)};
  // The package is wrapped as a cmd 206 request keyed to the crash reporter's handler. Its three
  // records are not in the store, so only delegate calls and counters can change.
  auto order = AnaRequestDataPackage::initWithRequestPackage(
      NSRequestPackage::initWithData("a", "1", "s", "v", 206, package), 1, CrashReporter::kHandlerKey, "");
  auto uploadHandler = std::make_shared<AnaCrashUploadHandler>();
  uploadHandler->setRequest(order);
  auto refused = std::make_shared<NSResponsePackage>();
  refused->result = 1;
  // A nonzero result is refused: the delegate gets "unknown err" and the upload count stays 0.
  uploadHandler->finishWithResponse(refused);
  EXPECT_EQ(delegate->failures, std::vector<std::string>{"unknown err"});
  EXPECT_EQ(handler->getCrashUploadCount(), 0);

  // Accepted: counts 1, 3 and 0 add 1 + 2 + 0.
  auto accepted = std::make_shared<NSResponsePackage>();
  // A response left at its defaults counts as accepted.
  uploadHandler->finishWithResponse(accepted);
  EXPECT_EQ(delegate->success, 1);
  EXPECT_EQ(handler->getCrashUploadCount(), 3);
  EXPECT_EQ(handler->getCrashUploadSuccessTimes(), 1);

  // Built with clean-before-upload off (the default), a package leaves its records in the store.
  auto request = reporter->getUploadPkg(CrashReporter::kByteLimit, reporter->isCleanBeforeUpload());
  ASSERT_TRUE(request);
  EXPECT_EQ(store->getObjectCountOfType(3), 1);
  auto body = std::dynamic_pointer_cast<NSExceptionUploadPackage>(request->sBuffer);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->list->size(), 1u);
  // Crash packages go out under command 206.
  EXPECT_EQ(request->cmd, 206);
}

TEST_F(CrashRecordTest, PackagesAreBoundedByEncodedSize) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  int64_t base = CrashHandler::getTimeOfTodayStart();
  for (size_t size : {20000u, 5000u, 8000u}) {
    // The time grows with memo size and md5 equals size, so the 20000-byte record is newest, then
    // 8000, then 5000, all with distinct md5s.
    auto record = crash(base + static_cast<int64_t>(size), 0, static_cast<int64_t>(size));
    record->memo = std::string(size, 'm');
    ASSERT_TRUE(store->saveObject(record));
  }
  // Newest first: 20000 then 8000 (28000 < 30720) then 5000 reaches the limit.
  auto request = reporter->getUploadPkg(CrashReporter::kByteLimit, false);
  auto body = std::dynamic_pointer_cast<NSExceptionUploadPackage>(request->sBuffer);
  ASSERT_EQ(body->list->size(), 2u);
  EXPECT_EQ((*body->list)[0]->memo->size(), 20000u);
  EXPECT_EQ((*body->list)[1]->memo->size(), 8000u);

  // A single record above the limit still goes alone.
  store->deleteObjectsByType(3);
  // A 40000-byte memo exceeds kByteLimit by itself.
  auto big = crash(base + 1, 0, 1);
  big->memo = std::string(40000, 'm');
  ASSERT_TRUE(store->saveObject(big));
  request = reporter->getUploadPkg(CrashReporter::kByteLimit, false);
  EXPECT_EQ(std::dynamic_pointer_cast<NSExceptionUploadPackage>(request->sBuffer)->list->size(), 1u);

  reporter->setAttachLog(std::string(30000, 'a'));
  // The attach log is cut to 20480 bytes: 30000 in, 20480 kept.
  EXPECT_EQ(handler->attachLog()->size(), 20480u);
}

TEST_F(CrashRecordTest, StatisticsAndTheLastCrashMark) {
  // addToCounter returns the counter's new value, 1 then 2.
  EXPECT_EQ(handler->addToCounter(CrashHandler::Counter::CrashCount, 1), 1);
  EXPECT_EQ(handler->addToCounter(CrashHandler::Counter::CrashCount, 1), 2);
  handler->saveCrashCount(0);  // ignored
  EXPECT_EQ(handler->getCrashCount(), 2);
  handler->persistLastCrashNeedReport(true);
  // This process is a first run (a version change): the mark reads as cleared.
  ASSERT_TRUE(AnaModel::getDefualtAnaModel()->isVersionChanged());
  EXPECT_FALSE(handler->hasLastCrashNeedReport());
  EXPECT_FALSE(reporter->isLastCloseByCrash());

  // A process without a version change reads the mark once.
  AnalyticsInterface::resetForTesting();
  AnaModel::getDefualtAnaModel();
  CrashHandler::sharedInstance()->persistLastCrashNeedReport(true);
  // A second reset acts as the next process start with the same version, so the persisted mark is
  // visible.
  AnalyticsInterface::resetForTesting();
  ASSERT_FALSE(AnaModel::getDefualtAnaModel()->isVersionChanged());
  EXPECT_TRUE(CrashReporter::sharedInstance()->isLastCloseByCrash());
  // The reporter answers true again, even though the handler's stored mark has been cleared, as
  // the next check shows.
  EXPECT_TRUE(CrashReporter::sharedInstance()->isLastCloseByCrash());
  EXPECT_FALSE(CrashHandler::sharedInstance()->hasLastCrashNeedReport());
}
