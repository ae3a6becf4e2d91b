// Device push registration: the three request packets and the reply checks, and the service end to
// end against the devserver's transfer channel (register, offline, report, refusals, failures).

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegSdk.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Services/tests/ServicesTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

namespace {

using namespace svctest;
using platform::Data;

// A reply: STX, the head (length = the reply's size + `lengthDelta`), and the end byte unless left
// out.
Data devReply(uint16_t cmd, uint8_t result, int lengthDelta = 0, bool withEnd = true) {
  // STX, length 2, version 2, command 2, four zeros, result 1, two u32 ones, uin 8, GUID bytes 0
  // to 15 at offset 28, eight zeros, and the end byte: 53 in all, and unlike account replies the
  // length counts every byte.
  Data out;
  orvoAppendU8(out, 0x02);
  orvoAppendU16(out, static_cast<uint16_t>((withEnd ? 53 : 52) + lengthDelta));
  orvoAppendU16(out, 1);
  orvoAppendU16(out, cmd);
  orvoAppendU32(out, 0);
  orvoAppendU8(out, result);
  orvoAppendU32(out, 1);
  orvoAppendU32(out, 1);
  orvoServiceAppendU64(out, 10001);
  for (uint8_t i = 0; i < 16; ++i) out.push_back(i);
  orvoServiceAppendU64(out, 0);
  if (withEnd) orvoAppendU8(out, 0x03);
  return out;
}

// Hands decode the whole buffer through a cursor and a count that it may advance.
int32_t decode(DevRegCmd& cmd, const Data& bytes) {
  const uint8_t* cursor = bytes.data();
  int32_t left = static_cast<int32_t>(bytes.size());
  return cmd.decode(&cursor, &left);
}

TEST(DevRegCmdWire, RequestLengthsAndHead) {
  DevRegCmd_0x1 reg;
  reg.SetPkgUin(10001);
  reg.SetPkgAppid(7, 9);
  reg.SetPkgGuid(Data(16, 0xEE));
  reg.setIosVer("1.0");
  reg.setToken(Data(32, 0xAA));
  reg.setIdentifyStr("com.twynhome.app.ios");
  reg.setCClearFlag(1);
  Data r;
  ASSERT_EQ(reg.encode(r), 0);
  // 125 bytes, with the length field equal to the full size; in the 52-byte head the appid ends at
  // 15 and the sub-appid at 19.
  ASSERT_EQ(r.size(), 125u);
  EXPECT_EQ(be16(r, 1), 125);
  EXPECT_EQ(be16(r, 3), 1);  // version
  EXPECT_EQ(be16(r, 5), 1);  // command
  EXPECT_EQ(r[15], 7);       // appid's last byte
  EXPECT_EQ(r[19], 9);       // sub-appid's last byte
  EXPECT_EQ(Data(r.begin() + 28, r.begin() + 44), Data(16, 0xEE));
  EXPECT_EQ(be16(r, 52), 2);  // device type
  // The body starts at 52: the device type, then the 2-byte length of the version text "1.0".
  EXPECT_EQ(be16(r, 54), 3);
  EXPECT_EQ(r.front(), 0x02);
  EXPECT_EQ(r.back(), 0x03);

  DevRegCmd_0x2 off;
  Data o;
  ASSERT_EQ(off.encode(o), 0);
  // 55 = the 52-byte head, 2 bytes of offline type and the end byte.
  EXPECT_EQ(o.size(), 55u);
  EXPECT_EQ(be16(o, 1), 55);
  EXPECT_EQ(be16(o, 52), 1);  // default offline type
  DevRegCmd_0x3 report;
  report.setWMsgCount(12);
  Data p;
  ASSERT_EQ(report.encode(p), 0);
  // 56 = the 52-byte head, a 1-byte flag, the 2-byte count and the end byte.
  EXPECT_EQ(p.size(), 56u);
  EXPECT_EQ(p[52], 1);  // default over flag
  EXPECT_EQ(be16(p, 53), 12);

  // A short GUID fills its 16 bytes with zeros; a longer one is refused.
  report.SetPkgGuid(Data{1, 2});
  Data shortGuid;
  ASSERT_EQ(report.encode(shortGuid), 0);
  EXPECT_EQ(shortGuid.size(), 56u);
  EXPECT_EQ(Data(shortGuid.begin() + 28, shortGuid.begin() + 44),
            (Data{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  report.SetPkgGuid(Data(17, 1));
  Data longGuid;
  // 17 bytes are refused and the buffer is left empty.
  EXPECT_EQ(report.encode(longGuid), -1);
  EXPECT_TRUE(longGuid.empty());
  reg.setToken(Data(70000, 1));
  // A 70000-byte token cannot fit a 2-byte length.
  EXPECT_EQ(reg.encode(longGuid), -1);
}

TEST(DevRegCmdWire, ReplyChecks) {
  DevRegCmd_0x1 ok;
  ok.SetPkgGuid(Data(16, 0xEE));
  ASSERT_EQ(decode(ok, devReply(1, 0)), 0);
  EXPECT_EQ(ok.PkgGuid()[15], 15);  // the reply's GUID replaces the command's
  DevRegCmd_0x3 refused;
  ASSERT_EQ(decode(refused, devReply(3, 0x21)), 0);  // a refusal is no parse failure
  EXPECT_EQ(refused.PkgResult(), 0x21);

  const Data whole = devReply(2, 0);
  struct Case {
    const char* name;
    Data reply;
  } rejected[] = {
      {"length one more", devReply(2, 0, 1)},
      {"length one less", devReply(2, 0, -1)},
      {"another command", devReply(1, 0)},
      {"no end byte", devReply(2, 0, 0, false)},
      {"head cut short", Data(whole.begin(), whole.begin() + 20)},
  };
  // Each is given to a command-2 object: lengths 54 and 52 against 53, command 1, a 52-byte reply
  // whose length matches but has no end byte, and a head cut at 20 bytes.
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    DevRegCmd_0x2 cmd;
    EXPECT_EQ(decode(cmd, c.reply), -1);
  }
}

// Records each callback as a string of command number, result and message, with "-" when the
// message is absent.
class DevRegServiceRecorder : public DevRegDelegate {
 public:
  void iosDevReg_succ(int32_t cmd) override { calls.push_back(fmt::format("succ {}", cmd)); }
  void iosDevReg_failed(int32_t cmd, int32_t result, const std::optional<std::string>& msg) override {
    calls.push_back(fmt::format("failed {} {} {}", cmd, result, msg.value_or("-")));
  }
  bool waitFor(size_t n) {
    return pumpUntil([&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;
};

class DevRegService : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    logIn();
  }
  std::shared_ptr<DevRegSdk> make(uint32_t appid = kAppid) {
    return DevRegSdk::initWithDevRegSdk(facade, appid, OrvoLoginServer::kTestUin, recorder);
  }
  std::shared_ptr<DevRegServiceRecorder> recorder = std::make_shared<DevRegServiceRecorder>();
};

TEST_F(DevRegService, RegisterOfflineAndReportEndToEnd) {
  auto sdk = make();
  const Data token(32, 0x5A);
  ASSERT_EQ(sdk->iosDevReg(token, 0), 0);
  EXPECT_EQ(sdk->iosDevOffLine(1), 6);  // one request at a time
  // state stays 1 while the request is in flight and returns to 0 after each reply.
  EXPECT_EQ(sdk->state(), 1);
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->calls.back(), "succ 1");
  EXPECT_EQ(services->pushToken(), token);
  const Data sent = services->received(OrvoTranServices::kRoleDevReg).back();
  // The sent length field equals the packet's full size.
  EXPECT_EQ(be16(sent, 1), sent.size());
  auto info = orvo_platform_info_shared();
  ASSERT_TRUE(info);
  // The head's GUID comes from the platform info, not from the caller.
  EXPECT_EQ(Data(sent.begin() + 28, sent.begin() + 44), info->guid());

  ASSERT_EQ(sdk->iosDevOffLine(3), 0);
  ASSERT_TRUE(recorder->waitFor(2));
  EXPECT_EQ(recorder->calls.back(), "succ 2");
  EXPECT_EQ(services->lastOffLineType(), 3);
  ASSERT_EQ(sdk->iosDevReport(0, 42), 0);
  ASSERT_TRUE(recorder->waitFor(3));
  EXPECT_EQ(recorder->calls.back(), "succ 3");
  EXPECT_EQ(services->lastReport(), (std::pair<uint8_t, uint16_t>{0, 42}));
  EXPECT_EQ(sdk->state(), 0);

  // The sub-appid travels in the head.
  auto withSub = DevRegSdk::initWithDevRegSdk(facade, kAppid, 5, OrvoLoginServer::kTestUin, recorder);
  // Built with sub-appid 5, which must appear as byte 19, the sub-appid's last byte.
  ASSERT_EQ(withSub->iosDevOffLine(1), 0);
  ASSERT_TRUE(recorder->waitFor(4));
  EXPECT_EQ(services->received(OrvoTranServices::kRoleDevReg).back()[19], 5);
}

TEST_F(DevRegService, RefusedCallLeavesTheServiceIdle) {
  auto noTicket = make(999);  // no ST ticket for this push appid
  EXPECT_EQ(noTicket->iosDevReg(Data(32, 1), 0), 2);
  EXPECT_EQ(noTicket->state(), 0);
  EXPECT_EQ(noTicket->iosDevReg(Data(70000, 1), 0), 17);  // does not fit
  EXPECT_EQ(noTicket->state(), 0);
  // A refused call keeps no command object.
  EXPECT_EQ(noTicket->devRegCmd(), nullptr);

  auto sdk = make();
  // A fresh sdk's first call, a report, succeeds and is reported as command 3.
  ASSERT_EQ(sdk->iosDevReport(1, 0), 0);
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->calls.back(), "succ 3");
}

TEST_F(DevRegService, ServerRefusalsAndFailures) {
  auto sdk = make();
  const uint32_t role = OrvoTranServices::kRoleDevReg;
  const std::string busy = DevRegSdk::kServerBusy;
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string expected;
  } cases[] = {
      {"server refusal", [&] { services->scriptResult(role, 0x21); }, "failed 2 16 -"},
      {"wrong length", [&] { services->scriptRaw(role, devReply(2, 0, 1)); }, "failed 2 17 " + busy},
      {"reply for another command", [&] { services->scriptRaw(role, devReply(3, 0)); }, "failed 2 17 " + busy},
      {"empty reply", [&] { services->scriptRaw(role, Data()); }, "failed 2 17 " + busy},
      {"channel reply code",
       [&] {
         OrvoLoginScript s;
         s.command = OrvoLoginServer::kCmdTran;
         s.tranReplyCode = 4;
         server->script(s);
       },
       "failed 2 17 -"},
      {"network failure after the resend",
       [&] {
         // Two resets: the first is answered by a resend, and the second fails it.
         const auto reset = OrvoLoginScript::fault(OrvoLoginScript::Action::Reset, OrvoLoginServer::kCmdTran);
         server->script(reset);
         server->script(reset);
       },
       "failed 2 1 -"},
  };
  // Every case sends offline (command 2): a server refusal reaches the delegate as result 16 with
  // no message, unreadable or mismatched replies as 17 with kServerBusy, a channel reply code as
  // 17 with none, and the network failure as 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    const size_t before = recorder->calls.size();
    ASSERT_EQ(sdk->iosDevOffLine(1), 0);
    ASSERT_TRUE(recorder->waitFor(before + 1));
    EXPECT_EQ(recorder->calls.back(), c.expected);
    EXPECT_EQ(sdk->state(), 0);
  }
}

}  // namespace
