// The login process report: the pending list and its file, the report data as Python reads it,
// and the batch going out and coming back over the transfer channel and the log upload.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/ProcessLogReport.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace facadetest;

ProcessLogReport::Record record(int n) {
  auto r = std::make_shared<platform::Value>(platform::Value::emptyDictionary());
  r->set("type", "login");
  r->set("email", fmt::format("{}", 10000 + n));
  r->set("log", platform::Value::emptyArray());
  return r;
}

std::vector<std::string> emails(const std::vector<platform::Value>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r["email"].string());
  return out;
}

std::vector<std::string> emailRange(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(fmt::format("{}", 10000 + n));
  return out;
}

// The report body as Python's zlib and json read the report data; none when they cannot.
std::optional<platform::Value> bodyByPython(const platform::Data& data) {
  auto path = platform::testing::tempDir() / "report.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::string script =
      (platform::testing::sourceDir() / "KynSDK/extern/OrvoSDK/Facade/tests/data/read_login_report.py").string();
  std::string command = "python3 '" + script + "' '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return platform::Json::parse(out);
}

// A facade that holds what the tests give it: the transfer channel asks it for tickets.
class StubFacade : public OrvoSdkFacade {
 public:
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const override {
    auto it = sigs.find(account);
    return it == sigs.end() ? nullptr : it->second->userInfo();
  }
  MemUserAppidSig::SigDictionary sdkSigDictionary() const override { return sigs; }
  bool isNameAccount(const std::string& account) const override { return account == "twynlover"; }
  platform::Value sdkNameDictionary() const override { return names; }
  uint32_t serverTime() const override { return 0; }
  uint32_t sdkPubNoForApp() const override { return 0x01000000; }
  uint32_t sdkClientTypeForApp() const override { return 1; }

  // An ST ticket for the uin and appid (unknown to the login server unless given its bytes).
  void holdSt(uint32_t uin, uint32_t appid, platform::Data ticket, platform::Data key) {
    auto set = std::make_shared<MemUserAppidSig>();
    set->setUserUin(uin);
    set->setSig(std::make_shared<MemSig>("ST", appid, std::move(ticket), std::move(key)));
    sigs[fmt::format("{}", uin)] = set;
  }

  MemUserAppidSig::SigDictionary sigs;
  platform::Value names = platform::Value::emptyDictionary();
};

class LoginReport : public ::testing::Test {
 protected:
  // The servers come first: the SDK's server lists are read when the platform info is taken.
  void SetUp() override { held = orvo_platform_info_acquire(); }
  void TearDown() override { orvo_platform_info_release(held); }
  Servers servers;
  std::shared_ptr<OrvoPlatformInfo> held;
};

TEST_F(LoginReport, KeepsTheNewestTwentyRecordsInItsFile) {
  auto report = std::make_shared<ProcessLogReport>();
  for (int n = 1; n <= 21; ++n) report->addObject(record(n));
  report->writeTofile();
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(2, 21));
  OrvoStoreWriter::shared().waitForWrites();
  auto stored = platform::PropertyList::readFromFile(report->filePath());
  ASSERT_TRUE(stored && stored->isArray());
  EXPECT_EQ(emails(stored->array()), emailRange(2, 21));

  // A new report object starts from the file.
  auto reloaded = std::make_shared<ProcessLogReport>();
  EXPECT_EQ(emails(reloaded->pendingRecords()), emailRange(2, 21));
}

TEST_F(LoginReport, UnreadableFileStartsAnEmptyListThatIsKept) {
  const std::string path = OrvoPlatformInfo::dataSafeFilePathWithName(ProcessLogReport::kFileName);
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::dataFromString("not a property list")));
  auto report = std::make_shared<ProcessLogReport>();
  EXPECT_TRUE(report->pendingRecords().empty());
  report->addObject(record(1));
  report->writeTofile();
  OrvoStoreWriter::shared().waitForWrites();
  auto stored = platform::PropertyList::readFromFile(path);
  ASSERT_TRUE(stored && stored->isArray());
  EXPECT_EQ(emails(stored->array()), emailRange(1, 1));
}

TEST_F(LoginReport, ReportDataIsReadableByPythonZlibAndJson) {
  auto report = std::make_shared<ProcessLogReport>();
  EXPECT_FALSE(report->jsonLoginString());
  EXPECT_FALSE(report->jsonLoginData());
  auto first = record(1);
  platform::Value step = platform::Value::emptyDictionary();
  step.set("cmd", "0x810");
  step.set("rst2", "-2001");
  first->mutableDictionary()[platform::Value("log")].push(step);
  report->addObject(first);
  report->addObject(record(2));

  // A refused send (no ticket held) leaves the batch out only for the call; take it by hand here.
  auto stub = std::make_shared<StubFacade>();
  report->reportLog(stub, "10001", 16);  // no ST: refused, the batch comes back
  EXPECT_FALSE(report->isBatchOut());
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(1, 2));

  // With a ticket the channel takes the batch (the server cannot read it: it fails later).
  stub->holdSt(10001, 16, platform::Data(40, 0x11), platform::Data(16, 0x22));
  report->reportLog(stub, "10001", 16);
  ASSERT_TRUE(report->isBatchOut());
  auto data = report->jsonLoginData();
  ASSERT_TRUE(data);
  ASSERT_GE(data->size(), 4u);
  EXPECT_EQ((*data)[0], 0x00);
  EXPECT_EQ((*data)[1], 0x01);
  EXPECT_EQ(size_t{(*data)[2]} << 8 | (*data)[3], data->size() - 4);

  auto body = bodyByPython(*data);
  ASSERT_TRUE(body) << "python3 could not read the report data";
  auto info = orvo_platform_info_shared();
  EXPECT_EQ((*body)["os"], platform::Value("1"));
  EXPECT_EQ((*body)["sdk_v"], platform::Value("4"));
  EXPECT_EQ((*body)["os_v"].string(), info->iosVer());
  EXPECT_EQ((*body)["app_v"].string(), info->appBundleShortVersionString());
  EXPECT_EQ((*body)["ksid"].string(), info->guidForReport());
  EXPECT_EQ((*body)["bver"].string(), "4.2.7.1015");
  EXPECT_EQ((*body)["btime"].string(), info->orvoBuildTime());
  EXPECT_EQ((*body)["device"].string(), info->devType());
  EXPECT_TRUE((*body)["app_n"].isString());
  ASSERT_EQ((*body)["lst"].size(), 2u);
  EXPECT_EQ((*body)["lst"].at(0)["email"].string(), "10001");
  EXPECT_EQ((*body)["lst"].at(0)["log"].at(0)["rst2"].string(), "-2001");
}

TEST_F(LoginReport, BodyThatDoesNotCompressIntoTenKilobytesGivesNoData) {
  // Random hex does not compress below half its size.
  std::string body = "{\"lst\":\"";
  for (int i = 0; i < 30000; ++i) body += "0123456789abcdef"[platform::secureRandomUInt32() % 16];
  body += "\"}";
  EXPECT_FALSE(ProcessLogReport::reportData(body));
  auto small = ProcessLogReport::reportData("{\"os\":\"1\"}");
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)[1], 0x01);
}

TEST_F(LoginReport, FailedSendPutsTheBatchBackAheadOfNewRecords) {
  auto report = std::make_shared<ProcessLogReport>();
  for (int n = 1; n <= 20; ++n) report->addObject(record(n));
  auto stub = std::make_shared<StubFacade>();
  // An ST the server never issued: it cannot read the request and answers a failure.
  stub->holdSt(10001, 16, platform::Data(40, 0x11), platform::Data(16, 0x22));
  report->reportLog(stub, "10001", 16);
  ASSERT_TRUE(report->isBatchOut());
  // A second report while the batch is out does nothing.
  report->reportLog(stub, "10001", 16);
  for (int n = 21; n <= 23; ++n) report->addObject(record(n));
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(21, 23));

  ASSERT_TRUE(pumpUntil([&] { return !report->isBatchOut(); }));
  EXPECT_EQ(servers.login().requestCount(), 1u);
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(1, 23));
  OrvoStoreWriter::shared().waitForWrites();
  auto stored = platform::PropertyList::readFromFile(report->filePath());
  ASSERT_TRUE(stored && stored->isArray());
  EXPECT_EQ(stored->size(), 23u);
  // Beyond the cap each new record drops one, the oldest.
  report->addObject(record(24));
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(2, 24));
}

TEST_F(LoginReport, DeliveredBatchIsDropped) {
  auto report = std::make_shared<ProcessLogReport>();
  report->addObject(record(1));
  report->addObject(record(2));
  // The server echoes the data of a ticket it issued; give it one of its own through a login.
  auto engineSt = platform::Data(40, 0x33);
  const platform::Data stKey(16, 0x44);
  auto stub = std::make_shared<StubFacade>();
  stub->holdSt(10001, 16, engineSt, stKey);
  servers.login().script([&] {
    OrvoLoginScript s;
    s.command = OrvoLoginServer::kCmdTran;
    s.tranReplyCode = 0;
    // The answer to a request under the ST comes under the ST's key.
    s.tranPayload = lumoEncryptData(platform::dataFromString("ok"), stKey).value();
    s.rawPayload = true;
    s.tranType = 1;
    return s;
  }());
  report->reportLog(stub, "10001", 16);
  ASSERT_TRUE(pumpUntil([&] { return !report->isBatchOut(); }));
  EXPECT_TRUE(report->pendingRecords().empty());
  auto requests = servers.login().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].role, ProcessLogReport::kRole);
  EXPECT_EQ(requests[0].appid, 16u);
  EXPECT_EQ(requests[0].st, engineSt);
}

TEST_F(LoginReport, UploadGoesOutUnderTheTicketOfANameAccount) {
  auto report = std::make_shared<ProcessLogReport>();
  report->addObject(record(1));
  auto stub = std::make_shared<StubFacade>();
  const platform::Data st(40, 0x55), key = platform::dataFromString("0123456789abcdef");
  stub->holdSt(10001, 16, st, key);
  stub->names.set("twynlover", "10001");
  servers.log().addTicketKey(st, key);

  EXPECT_EQ(report->reportErrorLog(stub, "twynlover", 16), 0);
  ASSERT_TRUE(servers.log().waitForUploads(1, kPatience));
  ASSERT_TRUE(pollUntil([&] { return !report->isBatchOut(); }));
  auto uploads = servers.log().uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].type, 0);
  EXPECT_EQ(uploads[0].appid, 16u);
  EXPECT_EQ(uploads[0].st, st);
  auto body = bodyByPython(uploads[0].log);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["lst"].at(0)["email"].string(), "10001");
  EXPECT_TRUE(report->pendingRecords().empty());
}

TEST_F(LoginReport, FailedUploadKeepsTheBatch) {
  servers.log().setReplyStatus(503);
  auto report = std::make_shared<ProcessLogReport>();
  report->addObject(record(1));
  auto stub = std::make_shared<StubFacade>();
  report->reportErrorLog(stub, "10001", 16);
  // Records keep arriving on the main thread while the upload reports from its own queue.
  for (int n = 2; n <= 11; ++n) {
    auto r = record(n);
    report->addObject(r);
    report->modify(r, [](platform::Value& v) { v.set("rst1", "0"); });
    report->writeTofile();
  }
  ASSERT_TRUE(pollUntil([&] { return !report->isBatchOut(); }));
  EXPECT_EQ(emails(report->pendingRecords()), emailRange(1, 11));
}

}  // namespace
