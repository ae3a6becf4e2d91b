// The submit queue against a request loader that the test answers by hand, on the manual clock:
// a write that never answers (lost or cancelled) times out, is withdrawn and is offered again, and
// its late answer changes nothing; a record deleted while it is written is deleted on the server
// when the write answers; an accepted write without a record id counts as failed; an account
// change (logout, a switch of the store) withdraws every record, its timers and the answers still
// to come. The updater's re-fetch of changed records does not wait for ever either.

#include <gtest/gtest.h>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace {

using lovetest::db;
using platform::Value;

// A loader that keeps every request until the test answers it.
class SubmitHeldLoader : public SNSLoader {
 public:
  static std::vector<SubmitHeldLoader*>& made() {
    static std::vector<SubmitHeldLoader*> m;
    return m;
  }
  SubmitHeldLoader() { made().push_back(this); }
  ~SubmitHeldLoader() override { std::erase(made(), this); }

  // Every request sent, in order: its URL and parameters.
  static std::vector<std::pair<std::string, Value>>& sent() {
    static std::vector<std::pair<std::string, Value>> s;
    return s;
  }
  // The loader of the last request sent.
  static SubmitHeldLoader* last() { return made().empty() ? nullptr : made().back(); }

  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> p) override {
    request = p;
    sent().emplace_back(p->url().value_or(""), p->param());
  }
  int32_t code() const override { return 0; }
  void close() override { closed = true; }
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request; }
  int32_t uniqueIdentifier() const override { return 0; }
  bool idle() const override { return !request; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> d) override { delegate_ = d; }

  void answer(const std::string& json) {
    auto rsp = THWA_Rsp_t::object();
    rsp->sRspbuf = platform::dataFromString(json);
    if (auto d = delegate()) d->loaderDidCompletedWithData(*this, *rsp->toData());
  }
  std::string param(const char* key) const {
    const Value& v = request ? request->param()[key] : Value();
    return v.isString() ? v.string() : "";
  }
  bool isCgi(const char* cgi) const { return request && request->url().value_or("").find(cgi) != std::string::npos; }

  std::shared_ptr<SNSRequestProtocol> request;
  bool closed = false;
  std::weak_ptr<SNSLoaderDelegate> delegate_;
};

struct SubmitHeldResults {
  SubmitHeldResults() {
    token = platform::NotificationCenter::defaultCenter().addObserverForName(
        THLoveRecordsSubmit::kRecordResultNotification, Value(),
        [this](const platform::Notification& n) { posted.push_back(n.object); });
  }
  std::vector<Value> posted;
  platform::NotificationCenter::ObserverToken token;
};

class LoveRecordsSubmitAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClassRegistry::shared().registerType<SNSLoader, SubmitHeldLoader>("SubmitHeldLoader");
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("SubmitHeldLoader"));
    SubmitHeldLoader::sent().clear();
    lovetest::installStore();
    lovetest::logInCouple();
  }
  void TearDown() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  }

  // The parameters of every request sent to that CGI, in order.
  static std::vector<Value> sentTo(const char* cgi) {
    std::vector<Value> out;
    for (const auto& [url, params] : SubmitHeldLoader::sent()) {
      if (url.find(cgi) != std::string::npos) out.push_back(params);
    }
    return out;
  }
  static size_t writes() { return sentTo(THLoveRecordService::kWriteCgi).size(); }
  static size_t deletes() { return sentTo(THLoveRecordService::kDeleteCgi).size(); }
  std::shared_ptr<THLoveRecord> textRecord(const std::string& localId) {
    auto r = db().newLoveRecord();
    r->setContentInfo("文字 " + localId);
    r->setLocalId(localId);
    r->setIfLocalRecord(1);
    db().save();
    return r;
  }
  void pass(double seconds) {
    clock->advanceSeconds(seconds);
    platform::RunLoop::main()->drain();
  }

  platform::ManualClockScope clock;
  SubmitHeldResults results;
};

TEST_F(LoveRecordsSubmitAnswersTest, AWriteWithoutAnAnswerTimesOutAndItsLateAnswerChangesNothing) {
  // Lost: the request simply never answers, and the queue's time-out ends the wait. Cancelled: the
  // request service answers a withdrawn request at once, as a failure, and the queue need not wait.
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "lost");
    results.posted.clear();
    auto queue = THLoveRecordsSubmit::shareUploader();
    auto first = textRecord(cancelled ? "L-c1" : "L-l1");
    auto second = textRecord(cancelled ? "L-c2" : "L-l2");
    const size_t before = writes();
    queue->addRecord(first);
    queue->addRecord(second);
    ASSERT_EQ(writes(), before + 1);
    SubmitHeldLoader* held = SubmitHeldLoader::last();
    // Kept alive past its withdrawal, to answer late.
    std::shared_ptr<SNSLoader> keep;
    for (const auto& item : SNSRequestService::sharedService()->items()) {
      if (item->loader().get() == held) keep = item->loader();
    }
    ASSERT_TRUE(keep);
    if (cancelled) {
      SNSRequestService::sharedService()->cancelAllRequest();
      pass(0);
    } else {
      pass(THLoveRecordsSubmit::kWriteTimeoutSeconds - 1);
      EXPECT_TRUE(results.posted.empty());
      EXPECT_EQ(queue->currentUploadRecord(), first);
      EXPECT_FALSE(held->closed);
      pass(2);
      // The write is withdrawn: the request service no longer follows it.
      for (const auto& item : SNSRequestService::sharedService()->items()) EXPECT_NE(item->loader().get(), held);
    }
    // Its loader is closed: the server cannot take it after the record has been offered again.
    EXPECT_TRUE(held->closed);
    // Failed and offered again; the next record goes out.
    ASSERT_EQ(results.posted.size(), 1u);
    EXPECT_EQ(results.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
    EXPECT_EQ(results.posted[0][THLoveRecordsSubmit::kLocalIDKey].string(), first->localId().value_or("?"));
    EXPECT_EQ(first->ifUploadFailed(), 1);
    EXPECT_FALSE(queue->ifRecordWithLocalIDinUploading(first->localId()));
    EXPECT_EQ(queue->currentUploadRecord(), second);
    ASSERT_EQ(writes(), before + 2);
    SubmitHeldLoader* next = SubmitHeldLoader::last();

    // The first write's answer after all: no second result, the record stays as it was left.
    if (!cancelled) held->answer(R"({"code":0,"id":"900","time":1700000000})");
    EXPECT_EQ(results.posted.size(), 1u);
    EXPECT_EQ(first->ifUploadFailed(), 1);
    EXPECT_FALSE(first->recordID().has_value());
    EXPECT_EQ(queue->currentUploadRecord(), second);

    next->answer(R"({"code":0,"id":"901","time":1700000001})");
    ASSERT_EQ(results.posted.size(), 2u);
    EXPECT_EQ(results.posted[1][THLoveRecordsSubmit::kResultKey].int64Value(), 1);
    EXPECT_EQ(second->recordID(), "901");
    EXPECT_EQ(queue->currentUploadRecord(), nullptr);
    // The second write's time-out went with its answer (and a withdrawn first write's with its cancel).
    pass(THLoveRecordsSubmit::kWriteTimeoutSeconds + 1);
    EXPECT_EQ(results.posted.size(), 2u);
  }
}

TEST_F(LoveRecordsSubmitAnswersTest, AnAcceptedWriteWithoutARecordIdCountsAsFailed) {
  auto queue = THLoveRecordsSubmit::shareUploader();
  for (const char* reply :
       {R"({"code":0,"time":1700000000})", R"({"code":0,"id":"","time":1700000000})", R"({"code":0,"id":["7"]})"}) {
    SCOPED_TRACE(reply);
    results.posted.clear();
    auto r = textRecord("L-noid");
    const size_t before = writes();
    queue->addRecord(r);
    ASSERT_EQ(writes(), before + 1);
    SubmitHeldLoader::last()->answer(reply);
    ASSERT_EQ(results.posted.size(), 1u);
    EXPECT_EQ(results.posted[0][THLoveRecordsSubmit::kResultKey].int64Value(), 0);
    EXPECT_EQ(r->ifUploadFailed(), 1);
    EXPECT_NE(r->ifSync(), 1);
    EXPECT_EQ(queue->currentUploadRecord(), nullptr);
  }
}

TEST_F(LoveRecordsSubmitAnswersTest, ARecordDeletedDuringItsWriteIsDeletedOnTheServerWhenTheWriteAnswers) {
  auto queue = THLoveRecordsSubmit::shareUploader();
  // Accepted with an id: the server's copy is deleted by that id.
  auto gone = textRecord("L-gone");
  queue->addRecord(gone);
  ASSERT_EQ(writes(), 1u);
  SubmitHeldLoader* goneWrite = SubmitHeldLoader::last();
  queue->deleteRecord(gone);
  db().deleteRecord(gone);
  db().save();
  // The next record does not wait for the withdrawn one.
  auto next = textRecord("L-after");
  queue->addRecord(next);
  ASSERT_EQ(writes(), 2u);
  SubmitHeldLoader* nextWrite = SubmitHeldLoader::last();
  goneWrite->answer(R"({"code":0,"id":"555","time":1700000000})");
  ASSERT_EQ(deletes(), 1u);
  EXPECT_EQ(sentTo(THLoveRecordService::kDeleteCgi)[0]["id"].string(), "555");
  EXPECT_TRUE(results.posted.empty());
  EXPECT_EQ(queue->currentUploadRecord(), next);
  nextWrite->answer(R"({"code":0,"id":"556","time":1700000001})");
  ASSERT_EQ(results.posted.size(), 1u);
  EXPECT_EQ(results.posted[0][THLoveRecordsSubmit::kLocalIDKey].string(), "L-after");
  EXPECT_EQ(next->recordID(), "556");

  // Refused, or never answered: nothing reached the server, nothing to delete.
  auto refused = textRecord("L-refused");
  queue->addRecord(refused);
  queue->deleteRecord(refused);
  SubmitHeldLoader::last()->answer(R"({"code":-3,"message":"no"})");
  auto lost = textRecord("L-lost");
  queue->addRecord(lost);
  queue->deleteRecord(lost);
  pass(THLoveRecordsSubmit::kWriteTimeoutSeconds + 1);
  EXPECT_EQ(deletes(), 1u);
  EXPECT_EQ(results.posted.size(), 1u);
  EXPECT_EQ(writes(), 4u);
}

// A photo record whose file the picker has not written yet.
std::shared_ptr<THLoveRecord> submitHeldWaitingPhoto(const std::string& localId, std::string* path) {
  auto r = db().newLoveRecord();
  r->setLocalId(localId);
  r->setContentInfo("照片");
  r->setType(1);
  r->setIfLocalRecord(1);
  *path = THImageLocalFileManager::shareImageFileManager().filePathForPath(localId + ".jpg").value();
  lovetest::addImage(r, 1, "", *path);
  db().save();
  return r;
}

void submitHeldWritePicture(const std::string& path) {
  platform::Data pixels(8 * 8 * 4, 0x80);
  auto image = platform::Image::imageWithPixels(8, 8, std::move(pixels));
  ASSERT_TRUE(THImageLocalFileManager::shareImageFileManager().imageSaveToPath(image, path));
}

TEST_F(LoveRecordsSubmitAnswersTest, AnAccountChangeWithdrawsTheRecordsTheirTimersAndTheirAnswers) {
  enum class Change { Logout, StoreSwitch, LogoutThenSwitch };
  for (const Change change : {Change::StoreSwitch, Change::Logout, Change::LogoutThenSwitch}) {
    SCOPED_TRACE(static_cast<int>(change));
    lovetest::installStore();
    results.posted.clear();
    // Any upload that started would fail at once and say so.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
    auto queue = THLoveRecordsSubmit::shareUploader();
    // One record being written, one photo record waiting for its file, one waiting its turn.
    auto written = textRecord("L-written");
    const size_t before = writes();
    queue->addRecord(written);
    ASSERT_EQ(writes(), before + 1);
    SubmitHeldLoader* held = SubmitHeldLoader::last();
    queue->deleteRecord(written);  // withdrawn: the queue goes on while its write is out
    std::string path;
    auto photo = submitHeldWaitingPhoto("L-photo", &path);
    queue->addRecord(photo);
    ASSERT_EQ(queue->currentUploadRecord(), photo);
    auto waiting = textRecord("L-waiting");
    queue->addRecord(waiting);
    pass(1);

    if (change != Change::StoreSwitch) {
      platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kLogoutNotification);
    }
    if (change != Change::Logout) {
      ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10003_10004.sqlite"));
    }
    EXPECT_EQ(queue->currentUploadRecord(), nullptr);
    EXPECT_TRUE(queue->targetsArray().empty());

    // The picker writes the file late, the clock moves, the old write answers: nothing happens.
    submitHeldWritePicture(path);
    pass(THLoveRecordsSubmit::kFileWaitSeconds + 1);
    held->answer(R"({"code":0,"id":"700","time":1700000000})");
    pass(THLoveRecordsSubmit::kWriteTimeoutSeconds + 1);
    EXPECT_TRUE(results.posted.empty());
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(deletes(), 0u);
    THImageLocalFileManager::shareImageFileManager().deleteImageByPath(path);

    // The next account's own record goes out as usual.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    auto fresh = textRecord("L-fresh");
    queue->addRecord(fresh);
    ASSERT_EQ(writes(), before + 2);
    SubmitHeldLoader::last()->answer(R"({"code":0,"id":"701","time":1700000001})");
    ASSERT_EQ(results.posted.size(), 1u);
    EXPECT_EQ(results.posted[0][THLoveRecordsSubmit::kLocalIDKey].string(), "L-fresh");
  }
}

TEST_F(LoveRecordsSubmitAnswersTest, AnUpdaterBatchWithoutAnAnswerGivesWayToTheNextAndIsNotMergedLate) {
  auto updater = THLoveRecordsUpdater::shareUpdater();
  updater->addUpdateBatchIDs(std::string("1|2"));
  updater->addUpdateBatchIDs(std::string("3"));
  ASSERT_EQ(sentTo(THLoveRecordService::kGetByIdCgi).size(), 1u);
  SubmitHeldLoader* first = SubmitHeldLoader::last();
  pass(THLoveRecordsUpdater::kAnswerTimeoutSeconds - 1);
  EXPECT_EQ(sentTo(THLoveRecordService::kGetByIdCgi).size(), 1u);
  pass(2);
  ASSERT_EQ(sentTo(THLoveRecordService::kGetByIdCgi).size(), 2u);
  EXPECT_EQ(sentTo(THLoveRecordService::kGetByIdCgi)[1]["id"].string(), "3");
  EXPECT_EQ(updater->currentBatchIDs(), "3");
  first->answer(R"({"code":0,"data":[{"id":"1","time":10,"content":"late"}]})");
  EXPECT_TRUE(db().allLoveRecords().empty());
  EXPECT_EQ(updater->currentBatchIDs(), "3");
}

}  // namespace
