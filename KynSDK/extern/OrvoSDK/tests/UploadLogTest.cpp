/*
 * Checks the log packages built by UploadLogFile, their upload over HTTP to a loopback
 * OrvoLogServer, and the day-file uploads of ErrorLogReport. A package is a 16-byte random outer
 * key, then a middle block under that key with uin, appid and an optional ST ticket. The middle
 * block in turn wraps an inner block under the ticket's key, or under the default log key when
 * there is no ticket. The upload tests point the log service host at the test server and wait in
 * real time for its posts. The day-file tests fix the wall clock with ManualClockScope, so writes
 * and uploads resolve to known days.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/UploadLogFile.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "devserver/OrvoLogServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace {

using namespace std::chrono_literals;
using platform::Data;

constexpr double kNewYear2014Noon = 1388577600.0;  // 2014-01-01 12:00:00 UTC
constexpr auto kPatience = 20s;                    // real time allowed for a loopback post

// An ST ticket of length bytes, all 0x5a, with a fixed session key. Lengths 1024 and 1025 probe
// where the package stops carrying the ticket.
std::shared_ptr<MemSig> stTicket(size_t length = 40) {
  return std::make_shared<MemSig>("ST", 16, Data(length, 0x5a), platform::dataFromString("session-key-0123"));
}

// Reads a big-endian 32-bit value from four bytes; the package fields are checked in this order.
uint32_t u32be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Waits for one callback of an upload, recording what ran and on which queue.
class UploadLogOutcome {
 public:
  std::function<void()> success() {
    return [this] { settle("success"); };
  }
  std::function<void()> failure() {
    return [this] { settle("failure"); };
  }
  // Waits up to kPatience and returns "" if no callback ran in that time.
  std::string wait() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, kPatience, [&] { return !result_.empty(); });
    return result_;
  }
  std::string queueLabel() const {
    std::lock_guard lock(mutex_);
    return label_;
  }

 private:
  // Runs on whatever thread the upload calls back on, so the result and queue label are stored
  // under the mutex and waiters are woken. The label is "" when the callback runs outside any
  // dispatch queue.
  void settle(const char* result) {
    auto queue = platform::DispatchQueue::current();
    std::lock_guard lock(mutex_);
    result_ = result;
    label_ = queue ? queue->label() : "";
    cv_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string result_;
  std::string label_;
};

TEST(OrvoLogPackage, LayoutWithoutTicket) {
  UploadLogFile tool;
  Data log(100);
  for (size_t i = 0; i < log.size(); ++i) log[i] = static_cast<uint8_t>(i);
  Data package = tool.makeLogPkg(UploadLogFile::kErrorLogFile, log, 10001, 16, nullptr, 1388577600);

  // The first 16 bytes are the outer key, and the rest decrypts under it into the middle block.
  auto middle = lumoDecryptData(platform::ByteView(package).subspan(16), platform::ByteView(package).first(16));
  ASSERT_TRUE(middle);
  ASSERT_GE(middle->size(), 10u);
  EXPECT_EQ(u32be(middle->data()), 10001u);
  EXPECT_EQ(u32be(middle->data() + 4), 16u);
  // Bytes 8 and 9 of the middle block are zero when no ticket is given; the inner block starts at
  // byte 10.
  EXPECT_EQ((*middle)[8], 0);
  EXPECT_EQ((*middle)[9], 0);
  auto inner = lumoDecryptData(platform::ByteView(*middle).subspan(10), platform::dataFromString("b^Fy3;Gq]Nh=o%2T"));
  ASSERT_TRUE(inner);
  // 133 = a 33-byte inner header + 100 log bytes. The header holds the total length 133 at byte 8,
  // uin at 12, appid at 16, creation time at 20, 1 at byte 24 for kErrorLogFile, and eight zero
  // bytes up to byte 33, where the log begins.
  ASSERT_EQ(inner->size(), 133u);
  EXPECT_EQ(Data(inner->begin(), inner->begin() + 8), (Data{0x67, 0x89, 0x23, 0x45, 0, 0, 0, 0}));
  EXPECT_EQ(u32be(inner->data() + 8), 133u);
  EXPECT_EQ(u32be(inner->data() + 12), 10001u);
  EXPECT_EQ(u32be(inner->data() + 16), 16u);
  EXPECT_EQ(u32be(inner->data() + 20), 1388577600u);
  EXPECT_EQ((*inner)[24], 1);
  EXPECT_EQ(Data(inner->begin() + 25, inner->begin() + 33), Data(8, 0));
  EXPECT_EQ(Data(inner->begin() + 33, inner->end()), log);

  // A fresh outer key every time.
  Data again = tool.makeLogPkg(UploadLogFile::kErrorLogFile, log, 10001, 16, nullptr, 1388577600);
  // The same inputs give a different first 16 bytes, so the outer key is chosen anew for each
  // package.
  EXPECT_NE(Data(again.begin(), again.begin() + 16), Data(package.begin(), package.begin() + 16));

  // The default key is a setting.
  OrvoSdkSettings::setDefaultLogKey("0123456789ABCDEF");
  OrvoLogServer reader;
  reader.setDefaultKey(platform::dataFromString("0123456789ABCDEF"));
  // The reader decodes with the changed default key, so makeLogPkg takes its inner key from the
  // setting. The kLoginProcessRecord package decodes with type 0.
  auto decoded = reader.decode(tool.makeLogPkg(UploadLogFile::kLoginProcessRecord, log, 1, 2, nullptr, 3));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, 0);
  EXPECT_EQ(decoded->log, log);
}

TEST(OrvoLogPackage, TicketProtectsTheInnerBlockUnlessItIsTooLong) {
  UploadLogFile tool;
  OrvoLogServer reader;
  auto ticket = stTicket();
  reader.addTicketKey(ticket->sig(), ticket->sigKey());
  Data log = platform::dataFromString("record");

  // With the ticket's key registered, the reader recovers the ticket itself and the creation time
  // of 9.
  auto decoded = reader.decode(tool.makeLogPkg(UploadLogFile::kLoginProcessRecord, log, 7, 8, ticket, 9));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->st, ticket->sig());
  EXPECT_EQ(decoded->log, log);
  EXPECT_EQ(decoded->createTime, 9u);

  // Not under the default key.
  OrvoLogServer stranger;
  std::string error;
  // A reader that does not know the ticket cannot open the inner block, because it is not under
  // the default key.
  EXPECT_FALSE(stranger.decode(tool.makeLogPkg(UploadLogFile::kLoginProcessRecord, log, 7, 8, ticket, 9), &error));
  EXPECT_EQ(error, "unknown ST ticket");

  // A ticket over 1024 bytes is left out: the package goes under the default key.
  auto huge = stTicket(1025);
  // A 1025-byte ticket is left out: the package decodes with an empty ticket, through the default
  // key.
  decoded = reader.decode(tool.makeLogPkg(UploadLogFile::kLoginProcessRecord, log, 7, 8, huge, 9));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->st.empty());
  // 1024 bytes is the longest ticket that is kept.
  auto largest = stTicket(1024);
  reader.addTicketKey(largest->sig(), largest->sigKey());
  decoded = reader.decode(tool.makeLogPkg(UploadLogFile::kLoginProcessRecord, log, 7, 8, largest, 9));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->st.size(), 1024u);
}

class OrvoLogUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    // Uploads go to the server's own port on the loopback address.
    OrvoSdkSettings::setLogServiceHost("127.0.0.1:" + std::to_string(server.port()));
  }
  OrvoLogServer server;
};

TEST_F(OrvoLogUpload, StatusDecidesTheCallbackWhichRunsOnTheUploadQueue) {
  UploadLogFile tool;
  // The request is a POST to the proxy log path that ignores every cache.
  EXPECT_EQ(tool.urlRequest_().URL(), server.baseURL() + "/cgi-bin/orvo_proxy_log");
  EXPECT_EQ(tool.urlRequest_().HTTPMethod(), "POST");
  EXPECT_EQ(tool.urlRequest_().cachePolicy(), platform::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);

  struct Case {
    int status;
    const char* outcome;
  } cases[] = {{200, "success"}, {204, "success"}, {404, "failure"}, {500, "failure"}};
  for (const auto& c : cases) {
    server.setReplyStatus(c.status);
    UploadLogOutcome outcome;
    tool.uploadLogPkg(tool.makeLogPkg(0, platform::dataFromString("r"), 1, 2, nullptr, 3), outcome.success(),
                      outcome.failure());
    EXPECT_EQ(outcome.wait(), c.outcome) << c.status;
    EXPECT_EQ(outcome.queueLabel(), "com.orvo.uploadlog");
  }

  // No reply at all counts as status 0.
  server.setReplyStatus(200);
  // The reset connection gives no HTTP reply, which the upload counts as status 0 and reports
  // through the failure callback.
  server.failNextConnections(Fault::reset());
  UploadLogOutcome outcome;
  tool.uploadLogPkg(tool.makeLogPkg(0, platform::dataFromString("r"), 1, 2, nullptr, 3), outcome.success(),
                    outcome.failure());
  EXPECT_EQ(outcome.wait(), "failure");
}

TEST_F(OrvoLogUpload, ConcurrentUploadsEachSendTheirOwnPackage) {
  UploadLogFile tool;
  constexpr int kUploads = 6;
  for (int i = 0; i < kUploads; ++i) {
    // Each package carries uin 100 + i and the text with the same i, so every upload can be
    // matched to its own content.
    tool.uploadLogPkg(
        tool.makeLogPkg(0, platform::dataFromString("record " + std::to_string(i)), 100 + i, 16, nullptr, 0));
  }
  ASSERT_TRUE(server.waitForUploads(kUploads, kPatience));
  std::set<uint32_t> uins;
  for (const auto& upload : server.uploads()) {
    uins.insert(upload.uin);
    EXPECT_EQ(platform::stringFromData(upload.log), "record " + std::to_string(upload.uin - 100));
  }
  // Six distinct uins mean no package was sent twice or lost, and no post was rejected.
  EXPECT_EQ(uins.size(), static_cast<size_t>(kUploads));
  EXPECT_EQ(server.rejectedCount(), 0u);
}

// Serves the user info and ticket dictionary that ErrorLogReport reads through OrvoSdkAccounts,
// from the sigs map. An unknown account gives nullptr.
struct FakeAccounts : OrvoSdkAccounts {
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const override {
    auto found = sigs.find(account);
    return found == sigs.end() ? nullptr : found->second->userInfo();
  }
  MemUserAppidSig::SigDictionary sdkSigDictionary() const override { return sigs; }
  MemUserAppidSig::SigDictionary sigs;
};

TEST_F(OrvoLogUpload, DayFileRoundTripUnderTheAccountsTicket) {
  // The clock is pinned, so the 25 lines go to the day file that uploadLogWithDay names below.
  platform::ManualClockScope clock(kNewYear2014Noon);
  auto log = ErrorLogReport::singleton();
  auto accounts = std::make_shared<FakeAccounts>();
  auto user = MemUserAppidSig::initWithBasicInfo(0, 0, 0);
  user->setUserUin(10001);
  auto ticket = stTicket();
  user->setSig(ticket);
  accounts->sigs["10001"] = user;
  // The server knows this ticket's key, so it can read a package sent under the account's ST.
  server.addTicketKey(ticket->sig(), ticket->sigKey());

  // The appid, the account and the accounts source are set before any write, so the upload can
  // find the account's ticket.
  log->setAppid(16);
  log->setUserAccount("10001");
  log->setOrvoSdk(accounts);
  for (int i = 0; i < 25; ++i) log->writeLog("line " + std::to_string(i));

  EXPECT_EQ(log->uploadLogWithDay("20140101"), 0);
  ASSERT_TRUE(server.waitForUploads(1, kPatience));
  auto upload = server.uploads().at(0);
  EXPECT_EQ(upload.type, 1);
  EXPECT_EQ(upload.uin, 10001u);
  EXPECT_EQ(upload.appid, 16u);
  EXPECT_EQ(upload.st, ticket->sig());
  // The upload flushed the last five lines first: three batches.
  ASSERT_EQ(upload.batches.size(), 3u);
  ASSERT_EQ(upload.lines.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(upload.lines[i], "line " + std::to_string(i));
  // The reported creation time must be within a second of the day file's creation date, or of its
  // modification date where no creation date is available.
  auto created = platform::FileManager::attributesOfItem(ErrorLogReport::_dirPath() + "/" +
                                                         ErrorLogReport::_dayByBase64("20140101"));
  EXPECT_NEAR(upload.createTime, created->creationDate.value_or(created->modificationDate).timeIntervalSince1970(),
              1.0);

  // Today's file through uploadLog, then a range of three days of which only two have files.
  EXPECT_EQ(log->uploadLog(), 0);
  ASSERT_TRUE(server.waitForUploads(2, kPatience));
  // Two days later, ten lines start a third day file. The range covering all three days then
  // uploads that file and the first one; the middle day has no file. That brings the total to four
  // uploads.
  clock->setWallTime(kNewYear2014Noon + 2 * 86400);
  for (int i = 0; i < 10; ++i) log->writeLog("third day");
  EXPECT_EQ(
      log->uploadLogFromDay(static_cast<int64_t>(kNewYear2014Noon), static_cast<int64_t>(kNewYear2014Noon) + 2 * 86400),
      0);
  ASSERT_TRUE(server.waitForUploads(4, kPatience));
  // A range whose start is after its end is refused with -349.
  EXPECT_EQ(log->uploadLogFromDay(10, 9), -349);
}

TEST_F(OrvoLogUpload, DaysWithoutAFileOrWithAnEmptyOneSendNothing) {
  platform::ManualClockScope clock(kNewYear2014Noon);
  ErrorLogReport log;
  // A day with no file returns -310.
  EXPECT_EQ(log.uploadLogWithDay("20131231"), -310);
  std::string path =
      ErrorLogReport::_filePathWithDirName(ErrorLogReport::_dirPath(), ErrorLogReport::_dayByBase64("20131230"));
  // Files of 0 and 2 bytes still return 0, but nothing is posted for them.
  for (size_t size : {0u, 2u}) {
    ASSERT_TRUE(platform::FileManager::writeAtomically(path, Data(size, 1)));
    EXPECT_EQ(log.uploadLogWithDay("20131230"), 0);
  }
  // A third, real upload proves the first two were never sent.
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, Data(3, 1)));
  EXPECT_EQ(log.uploadLogWithDay("20131230"), 0);
  ASSERT_TRUE(server.waitForPosts(1, kPatience));
  // Only one post arrived, and the server rejected it, so the 0-byte and 2-byte files were never
  // sent.
  EXPECT_EQ(server.rejectedCount(), 1u);  // three bytes that are not a batch list
  EXPECT_TRUE(server.uploads().empty());
}

}  // namespace
