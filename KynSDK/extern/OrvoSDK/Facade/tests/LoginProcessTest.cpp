// The login process's step records: the two slots, closing and steps, network steps, and what a
// reset keeps.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Facade/UserLoginProcess.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Returns the record's value under the key as a string, so every field, including times such as
// "used", is compared as text.
std::string text(const platform::Value& record, const char* key) {
  return record[key].string();
}

// Ignores plain log lines and keeps each record passed to loginInfo, in the order the records were
// closed.
class CapturingLogDelegate : public OrvoLogProtocol_v2 {
 public:
  void log(const std::string&, const std::string&, int32_t, const std::string&) override {}
  void loginInfo(const platform::Value& record) override { records.push_back(record); }
  std::vector<platform::Value> records;
};

class LoginProcessRecords : public ::testing::Test {
 protected:
  // Each test gets a new process, and the ManualClockScope fixture member moves time only when a
  // test advances it, so every "used" value is exact.
  void SetUp() override { process = UserLoginProcess::initWithClientVer(8001, "1.0.0.0", 0x01000000, 1, {}); }
  platform::ManualClockScope clock;
  std::shared_ptr<UserLoginProcess> process;
};

// A ping opens at t=0 and a login at t=1. The login waits in the next slot. Closing the ping at
// t=1.25 gives "used" 1250 ms. The login then becomes current with its own start of t=1, so
// closing it at t=1.75 gives "used" 750 ms.
TEST_F(LoginProcessRecords, LoginOpenedDuringThePingWaitsInTheNextSlot) {
  auto logDelegate = std::make_shared<CapturingLogDelegate>();
  OrvoLog::setLogDelegate(logDelegate);

  process->setProcessBegin("ping");
  clock->advanceSeconds(1.0);
  process->setProcessBegin("login", 1, std::string("10001"));
  EXPECT_EQ(text(process->curLoginDic(), "type"), "ping");
  EXPECT_EQ(text(process->nextLoginDic(), "type"), "login");
  EXPECT_EQ(text(process->nextLoginDic(), "ltype"), "1");
  EXPECT_EQ(text(process->nextLoginDic(), "email"), "10001");
  // Only the login begin carried an ltype and account, so the ping record has no "ltype" key.
  EXPECT_TRUE(process->curLoginDic()["ltype"].isNull());

  clock->advanceSeconds(0.25);
  ASSERT_TRUE(process->setProcessEnd(std::string("ping"), 0));
  ASSERT_EQ(logDelegate->records.size(), 1u);
  EXPECT_EQ(text(logDelegate->records[0], "type"), "ping");
  // The ping began at t=0 and ended after 1.0 + 0.25 seconds, so "used" is 1250 ms.
  EXPECT_EQ(text(logDelegate->records[0], "used"), "1250");
  EXPECT_EQ(text(logDelegate->records[0], "rst1"), "0");
  EXPECT_EQ(text(logDelegate->records[0], "rst2"), "0");

  // The login became current and keeps its own start time.
  EXPECT_EQ(text(process->curLoginDic(), "type"), "login");
  // The next slot is emptied once its record has moved into the current slot.
  EXPECT_TRUE(process->nextLoginDic().isNull());
  clock->advanceSeconds(0.5);
  // With no name, the end applies to whatever record is current, and the code 16 is stored as
  // "rst1".
  ASSERT_TRUE(process->setProcessEnd(std::nullopt, 16));
  EXPECT_EQ(text(logDelegate->records[1], "used"), "750");
  EXPECT_EQ(text(logDelegate->records[1], "rst1"), "16");
  EXPECT_TRUE(process->curLoginDic().isNull());

  // Both records are kept by the report, in the file too.
  OrvoStoreWriter::shared().waitForWrites();
  auto stored = platform::PropertyList::readFromFile(process->processLog()->filePath());
  ASSERT_TRUE(stored && stored->isArray());
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ(text(stored->at(0), "type"), "ping");
  EXPECT_EQ(text(stored->at(1), "rst1"), "16");
}

TEST_F(LoginProcessRecords, ClosingByNameOfTheNextSlotSwapsTheSlots) {
  process->setProcessBegin("ping");
  process->setProcessBegin("exchg");
  ASSERT_TRUE(process->setProcessEnd(std::string("exchg"), 6));
  // The ping stays current.
  EXPECT_EQ(text(process->curLoginDic(), "type"), "ping");
  EXPECT_TRUE(process->nextLoginDic().isNull());
  // Records enter the report when they begin, in begin order: pending[0] is the still-open ping
  // with no "rst1", and pending[1] is the closed exchg.
  auto pending = process->processLog()->pendingRecords();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(text(pending[1], "rst1"), "6");
  EXPECT_TRUE(pending[0]["rst1"].isNull());
}

// A second login begin takes the current slot. The first, unfinished login stays in the report at
// index 0, still with ltype 2.
TEST_F(LoginProcessRecords, UnfinishedLoginIsReplacedButKeptInTheReport) {
  process->setProcessBegin("login", 2, std::string("twynlover"));
  process->setProcessBegin("login", 1, std::string("10001"));
  EXPECT_EQ(text(process->curLoginDic(), "email"), "10001");
  auto pending = process->processLog()->pendingRecords();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(text(pending[0], "ltype"), "2");
}

// With nothing open, unnamed ends and steps return false. Names that match neither slot also
// return false and leave the current record unchanged.
TEST_F(LoginProcessRecords, NamesThatMatchNoSlotChangeNothing) {
  EXPECT_FALSE(process->setProcessEnd(std::nullopt, 0));
  EXPECT_FALSE(process->setProcessStep(std::nullopt, 0));
  process->setProcessBegin("login", 1, std::string("10001"));
  EXPECT_FALSE(process->setProcessEnd(std::string("exchg"), 1));
  EXPECT_FALSE(process->setProcessStep(std::string("ping"), 1));
  EXPECT_EQ(text(process->curLoginDic(), "type"), "login");
  EXPECT_TRUE(process->curLoginDic()["rst1"].isNull());
}

TEST_F(LoginProcessRecords, StepsWriteTheResultAndKeepTheRecordOpen) {
  process->setProcessBegin("ping");
  process->setProcessBegin("login", 1, std::string("10001"));
  clock->advanceSeconds(0.1);
  // A step named after the next record writes it in place.
  ASSERT_TRUE(process->setProcessStep(std::string("login"), 2));
  EXPECT_EQ(text(process->nextLoginDic(), "rst1"), "2");
  // Both records began at t=0, so a step at t=0.1 writes "used" as 100 ms without closing the
  // record.
  EXPECT_EQ(text(process->nextLoginDic(), "used"), "100");
  EXPECT_EQ(text(process->curLoginDic(), "type"), "ping");
  // An unnamed step writes into the current record, the ping.
  ASSERT_TRUE(process->setProcessStep(std::nullopt, 160));
  EXPECT_EQ(text(process->curLoginDic(), "rst1"), "160");
}

// Each networkInfo call appends one entry to the record's "log" array and adds its lengths to the
// totals. Sent is 300 + 100 = 400 and received is 200 + 0 = 200.
TEST_F(LoginProcessRecords, NetworkStepsWithAndWithoutConnection) {
  process->setProcessBegin("login", 1, std::string("10001"));
  OrvoNetStepInfo connected;
  connected.wCmd = 0x810;
  connected.wSubCmd = 9;
  connected.wRst = 0;
  connected.dwUsed = 42;
  connected.wTry = 1;
  connected.acHostName = "login.example";
  connected.acHostIp = "127.0.0.1";
  connected.wPort = 443;
  connected.cConn = 1;
  connected.cNetType = 2;
  connected.cNetwork = 1;
  connected.wSendDataLen = 300;
  connected.wResvDataLen = 200;
  process->networkInfo(connected);

  OrvoNetStepInfo reused;
  reused.wCmd = 0x810;
  reused.wSubCmd = 6;
  reused.wRst = -2001;
  reused.dwCalUsed = 7;
  reused.acHostName = "login.example";
  reused.acErrorStr = "timed out";
  reused.wSendDataLen = 100;
  reused.wResvDataLen = 0;
  process->networkInfo(reused);

  platform::Value record = process->curLoginDic();
  EXPECT_EQ(text(record, "tslen"), "400");
  EXPECT_EQ(text(record, "trlen"), "200");
  ASSERT_EQ(record["log"].size(), 2u);
  const platform::Value& first = record["log"].at(0);
  // Command and subcommand are written in hex with a "0x" prefix, so 9 becomes "0x9".
  EXPECT_EQ(text(first, "cmd"), "0x810");
  EXPECT_EQ(text(first, "sub"), "0x9");
  EXPECT_EQ(text(first, "try"), "1");
  EXPECT_EQ(text(first, "host"), "login.example");
  EXPECT_EQ(text(first, "ip"), "127.0.0.1");
  EXPECT_EQ(text(first, "port"), "443");
  EXPECT_EQ(text(first, "conn"), "1");
  EXPECT_EQ(text(first, "net"), "2");
  EXPECT_EQ(text(first, "wap"), "1");
  // This step set no dwCalUsed and no error text, and its entry carries neither key.
  EXPECT_FALSE(first.contains("cal"));
  EXPECT_FALSE(first.contains("str"));

  const platform::Value& second = record["log"].at(1);
  EXPECT_EQ(text(second, "rst2"), "-2001");
  EXPECT_EQ(text(second, "cal"), "7");
  EXPECT_EQ(text(second, "str"), "timed out");
  EXPECT_EQ(text(second, "rlen"), "0");
  // The second entry carries none of these connection keys, not even "host", although this step
  // set acHostName.
  for (const char* key : {"ip", "port", "net", "wap", "host", "conn", "try"}) {
    EXPECT_FALSE(second.contains(key)) << key;
  }

  // The last network result goes into "rst2" when the record ends.
  ASSERT_TRUE(process->setProcessEnd(std::nullopt, 1));
  auto pending = process->processLog()->pendingRecords();
  EXPECT_EQ(text(pending.back(), "rst2"), "-2001");
}

TEST_F(LoginProcessRecords, EngineValuesGoIntoTheLoginRecord) {
  process->setProcessBegin("ping");
  process->setProcessBegin("login", 1, std::string("10001"));
  // With the ping current, the other appids go to the next record.
  process->setOtherAppidList({16, 32}, 2, 0x400);
  EXPECT_EQ(text(process->nextLoginDic(), "applst"), "0x10,0x20");
  EXPECT_FALSE(process->curLoginDic().contains("applst"));
  process->setProcessEnd(std::string("ping"), 0);
  process->setPkgHeadUin(10001);
  process->setLoginAppid(549000910, 2);
  EXPECT_EQ(text(process->curLoginDic(), "uin"), "10001");
  // The appid 549000910 is written in hex as "0x20b916ce".
  EXPECT_EQ(text(process->curLoginDic(), "app"), "0x20b916ce");
  EXPECT_EQ(text(process->curLoginDic(), "subapp"), "0x2");
  // setPkgHeadUin also sets the uin on the process's protocol object, not only in the record.
  EXPECT_EQ(process->orvoProtocol()->pkgHeadUin(), 10001u);
}

TEST_F(LoginProcessRecords, ResetKeepsAppidsAndRecords) {
  process->setProcessBegin("login", 1, std::string("10001"));
  process->setDwTmpSubAppid(7);
  process->setDwTmpAppid(16);
  process->setTmpUserAccount("10001");
  process->setTmpUserPasswd(platform::Value("secret"));
  process->setILoginState(1);
  process->setIInProcess(1);
  process->tmpTGTGT()->setSigName("TGTGT");
  process->setHasNewTGTGT(true);
  // The reset clears login state, the in-process flag, the temporary account, the password, the
  // TGTGT signature name and its flag. It keeps the temporary appids and the open login record.
  process->resetLoginProcess();
  EXPECT_EQ(process->dwTmpSubAppid(), 7u);
  EXPECT_EQ(process->dwTmpAppid(), 16u);
  EXPECT_EQ(process->iLoginState(), 0);
  EXPECT_EQ(process->iInProcess(), 0);
  EXPECT_TRUE(process->tmpUserAccount().empty());
  EXPECT_TRUE(process->tmpUserPasswd().isNull());
  EXPECT_TRUE(process->tmpTGTGT()->sigName().empty());
  EXPECT_FALSE(process->hasNewTGTGT());
  EXPECT_EQ(text(process->curLoginDic(), "type"), "login");
}

}  // namespace
