/*
 * Tests the mixed-batch uploader with a test record type. Saved records are flushed, packed by a
 * registered element class into a command 207 request, and deleted from the store only when the
 * server accepts the batch. SetUp wires the parts in order: the record and element types under
 * TestRecord::kType, module 9 with the uploader pointed at the fake server, the record interface
 * reporting saves to the uploader, and a local strategy with upload strategy 0. The last test
 * checks the batch size limits and the pull form, where the caller fetches bytes and reports the
 * result.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/core/AnalyticsOperationCenter.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/mix/AnaMixPackageElement.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/record/AnaLocalDataRecordInterface.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "crashreport/tests/TestRecord.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace std::chrono_literals;

// A module whose records (TestRecord) go up in mixed batches.
struct TestModule : AnaMixUploadModule {
  // Key 9 matches the key SetUp registers the module under; its records are those of
  // TestRecord::kType.
  int32_t moduleKey() const override { return 9; }
  std::vector<int32_t> getModuleUploadPersistTypes() const override { return {TestRecord::kType}; }
};

// The request body element of the test records: a list of their texts.
class TestElement : public platform::ValueObject,
                    public AnaNSObjTransToBrioBufferProtocol,
                    public AnaMixPackageElement {
 public:
  // Keeps only the TestRecord entries, in order; entries of any other type fail the cast and are
  // skipped.
  void addPkgElements(const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records) override {
    for (const auto& r : records)
      if (auto t = std::dynamic_pointer_cast<TestRecord>(r)) records_.push_back(t);
  }
  std::vector<std::shared_ptr<AnalyticsPersistObject>> getPkgElements() const override {
    return {records_.begin(), records_.end()};
  }
  // Writes all texts as one list at tag 0. textsSent reads the same tag back, so the two must
  // change together.
  void setDataToBuffer(analyticstarn::OutputStream* out) override {
    std::vector<std::string> texts;
    for (const auto& r : records_) texts.push_back(r->text);
    out->write(texts, 0);
  }
  std::string className() const override { return "TestElement"; }

 private:
  std::vector<std::shared_ptr<TestRecord>> records_;
};

class MixedUploadTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<TestRecord>(TestRecord::kType);
    AnaProtocolDataRegister::sharedInstance().registRequestObjectType<TestElement>(TestRecord::kType);
    uploader = AnaMixDataUploader::sharedInstance();
    uploader->setUploadUrl(server->uploadURL());
    ASSERT_TRUE(uploader->registMixUploadModule(9, std::make_shared<TestModule>()));
    records = AnaLocalDataRecordInterface::sharedInstance();
    // The uploader listens to saves, which is how a saved record leads to a flush and an upload.
    records->setPersistListener(uploader);
    store = AnaSqlitePersistHandler::getDefaultHandler();
    auto strategy = std::make_shared<AnaLocalStrategy>();
    strategy->setUploadStrategy(0);  // a batch after every flush
    Analytics::getDefualtAnalytics()->setLocalStrategy(strategy);
  }

  std::vector<std::string> textsSent(const CrashReportServer::Request& request) {
    std::vector<std::string> texts;
    // Returns an empty list when the request has no part for the test type. Otherwise it decodes
    // that part's bytes as the list of texts at tag 0.
    auto it = request.mixed.find(TestRecord::kType);
    if (it == request.mixed.end()) return texts;
    analyticstarn::InputStream in(it->second.data(), static_cast<uint32_t>(it->second.size()));
    in.read(texts, 0, true);
    return texts;
  }
  bool idle() {
    // Idle means no network operation is queued and the uploader has no upload in flight.
    return pumpUntil(
        [this] { return AnaNetWorkHandlerQueue::sharedInstance().operationCount() == 0 && !uploader->isUploading(); });
  }

  std::shared_ptr<AnaMixDataUploader> uploader;
  std::shared_ptr<AnaLocalDataRecordInterface> records;
  std::shared_ptr<AnaSqlitePersistHandler> store;
};

}  // namespace

TEST_F(MixedUploadTest, FlushedRecordsGoUpAndAreDeletedOnceAccepted) {
  platform::ManualClockScope clock;
  records->saveObject(std::make_shared<TestRecord>("first"));
  records->saveObject(std::make_shared<TestRecord>("second"));
  clock->advanceSeconds(30);  // the flush timer
  ASSERT_TRUE(server->waitForCommand(207, 1, 10s));
  ASSERT_TRUE(idle());
  // Both records travel in the first batch in save order, and the accepted reply leaves none of
  // them in the store.
  auto batch = server->requestsWithCommand(207).at(0);
  EXPECT_EQ(textsSent(batch), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(store->getObjectCountOfType(TestRecord::kType), 0);
  EXPECT_FALSE(uploader->lastUploadFailed());
}

TEST_F(MixedUploadTest, AFailedUploadKeepsItsRecords) {
  platform::ManualClockScope clock;
  // The server answers command 207 with result 1, which the uploader treats as a refusal: the
  // record stays and lastUploadFailed is set.
  server->setResultForCommand(207, 1);
  records->saveObject(std::make_shared<TestRecord>("kept"));
  clock->advanceSeconds(30);
  ASSERT_TRUE(server->waitForCommand(207, 1, 10s));
  ASSERT_TRUE(idle());
  EXPECT_EQ(store->getObjectCountOfType(TestRecord::kType), 1);
  EXPECT_TRUE(uploader->lastUploadFailed());

  // Transport failures too: error pages are not retried, the records stay for the next batch.
  server->setResultForCommand(207, 0);
  // waitForPosts(2) counts the earlier refused batch plus this one answered with status 502.
  server->failNextPosts(1, 502);
  EXPECT_TRUE(uploader->doUpload());
  ASSERT_TRUE(server->waitForPosts(2, 10s));
  ASSERT_TRUE(idle());
  EXPECT_EQ(store->getObjectCountOfType(TestRecord::kType), 1);

  // The next batch carries them and, accepted, deletes them.
  EXPECT_TRUE(uploader->doUpload());
  ASSERT_TRUE(server->waitForCommand(207, 2, 10s));
  ASSERT_TRUE(idle());
  EXPECT_EQ(textsSent(server->requestsWithCommand(207).back()), std::vector<std::string>{"kept"});
  EXPECT_EQ(store->getObjectCountOfType(TestRecord::kType), 0);
  EXPECT_FALSE(uploader->lastUploadFailed());
}

TEST_F(MixedUploadTest, BatchesAreBoundedByCountAndBytes) {
  for (int i = 0; i < 5; ++i) {
    // Five records of 20 identical characters each, so every record has the same encLength, read
    // from the first.
    auto record = std::make_shared<TestRecord>(std::string(20, static_cast<char>('a' + i)));
    ASSERT_TRUE(store->saveObject(record));
  }
  auto all = *store->getObjectsWithCountOfType(TestRecord::kType, 10);
  int32_t each = all[0]->encLength;
  // Records are kept while the running sum stays below the limit.
  EXPECT_EQ(uploader->doSizeProtect(all, 50, each * 3).size(), 2u);
  EXPECT_EQ(uploader->doSizeProtect(all, 50, each * 3 + 1).size(), 3u);
  EXPECT_EQ(uploader->doSizeProtect(all, 50, each).size(), 0u);
  EXPECT_EQ(uploader->doSizeProtect(all, 50, 0).size(), 5u);
  // A size of 20 leaves the maximum at 50, while 21 is taken as given.
  uploader->setMaxPkgSize(20);
  EXPECT_EQ(uploader->maxPkgSize(), 50);
  uploader->setMaxPkgSize(21);
  EXPECT_EQ(uploader->maxPkgSize(), 21);

  // The pull form: a second fetch without settling answers the first bytes with code 8.
  std::optional<AnalyticsError> error;
  auto bytes = uploader->getUploadData(false, &error);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(error);
  auto again = uploader->getUploadData(false, &error);
  EXPECT_EQ(again, bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 8);
  // Reporting success settles the pending batch and deletes all five records. The fetched bytes
  // decode like a posted request.
  EXPECT_TRUE(uploader->uploadFinishWithResult(true, nullptr));
  EXPECT_EQ(store->getObjectCountOfType(TestRecord::kType), 0);
  auto decoded = server->decode(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(textsSent(*decoded).size(), 5u);
}
