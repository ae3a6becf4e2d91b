// The account binding service: packet encodings and reply checks, and the service end to end
// against the devserver's transfer channel (search, bind with its SMS code, unbind, refusals).

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountSdk.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Services/tests/ServicesTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

namespace {

using namespace svctest;
using platform::Data;

// Builds request attributes holding only ids, one shared OrvoAccountAttrInfo per id.
AccountCmd::AttrArray attrs(std::initializer_list<uint16_t> ids) {
  AccountCmd::AttrArray out;
  for (uint16_t id : ids) out.push_back(std::make_shared<OrvoAccountAttrInfo>(id));
  return out;
}

// A reply: head (length = bytes after the field + 1 unless given), body, final byte.
Data reply(uint16_t cmd, uint8_t result, const Data& body, std::optional<uint16_t> length = std::nullopt) {
  Data out;
  // Before the body come 19 bytes (length 2, command 2, three zero bytes, result 1, six zeros, key
  // type 1, key length 2, key 2) and after it the end byte, so the default is the full size minus
  // one: an empty body gives 20 bytes and length 19.
  orvoAppendU16(out, length.value_or(static_cast<uint16_t>(19 + body.size())));
  orvoAppendU16(out, cmd);
  orvoAppendU16(out, 0);
  orvoAppendU8(out, 0);
  orvoAppendU8(out, result);
  orvoAppendZeros(out, 6);
  orvoAppendU8(out, 1);
  orvoAppendU16(out, 2);
  orvoAppendU16(out, 0xABCD);  // key bytes, skipped
  orvoAppendBytes(out, body);
  orvoAppendU8(out, 0x03);
  return out;
}

// Hands decode the whole buffer through a cursor and a remaining count that it may advance.
int32_t decode(AccountCmd& cmd, const Data& bytes) {
  const uint8_t* cursor = bytes.data();
  int32_t left = static_cast<int32_t>(bytes.size());
  return cmd.decode(&cursor, &left);
}

TEST(AccountCmdWire, RequestLengthsFollowTheirFields) {
  const Data key{1, 2, 3, 4};
  AccountCmd_0x1 search;
  search.setKeyData(key);
  search.setDdwUin(10001);
  search.setDwAppid(7);
  search.setReqAttrArray(attrs({1, 2}));
  Data s;
  ASSERT_EQ(search.encode(s), 0);
  // 40 bytes: 17 of head, the 4-byte key, uin 8, appid 4, the count and two ids at 2 bytes each,
  // and the end byte; the length field, 39, leaves one byte out, as in replies.
  ASSERT_EQ(s.size(), 40u);
  EXPECT_EQ(be16(s, 0), 39);
  EXPECT_EQ(be16(s, 2), 1);
  EXPECT_EQ(s[14], 1);             // key type
  EXPECT_EQ(be16(s, 15), 4);       // key length
  EXPECT_EQ(be16(s, 21 + 12), 2);  // attribute count after uin and appid
  EXPECT_EQ(be16(s, 35), 1);
  EXPECT_EQ(be16(s, 37), 2);
  EXPECT_EQ(s.back(), 0x03);

  AccountCmd_0x2 bind;
  bind.setKeyData(key);
  bind.setAccount("小雨");  // 6 bytes of UTF-8
  bind.setReqAttrArray(attrs({5}));
  Data b;
  ASSERT_EQ(bind.encode(b), 0);
  // Only the code's length changes between the two encodes: 45 without a code, 49 with four
  // digits.
  EXPECT_EQ(be16(b, 0), 17 + 4 + 16 + 6 + 0 + 2);
  // Offset 40 lies past the key ending at 21, 12 more bytes, and the account's length byte and 6
  // bytes.
  EXPECT_EQ(b[21 + 12 + 1 + 6], 0);  // no code yet
  bind.setVerifyCode("1234");
  Data b2;
  ASSERT_EQ(bind.encode(b2), 0);
  EXPECT_EQ(be16(b2, 0), 17 + 4 + 16 + 6 + 4 + 2);

  AccountCmd_0x3 unbind;
  unbind.setAccount("abc");
  Data u;
  ASSERT_EQ(unbind.encode(u), 0);
  // 34 bytes: 17 of head, 13 more, the 3-byte account and the end byte.
  EXPECT_EQ(u.size(), 17u + 13 + 3 + 1);

  // Lengths that the one-byte fields cannot state are refused, not wrapped.
  unbind.setAccount(std::string(256, 'a'));
  Data tooLong;
  EXPECT_EQ(unbind.encode(tooLong), -1);
  EXPECT_TRUE(tooLong.empty());
  bind.setVerifyCode(std::string(300, '9'));
  EXPECT_EQ(bind.encode(tooLong), -1);
  // 65530 bytes fit the key's 2-byte length, but with the head and the other fields the packet
  // length would pass 65535.
  search.setKeyData(Data(65530, 1));
  EXPECT_EQ(search.encode(tooLong), -1);
}

TEST(AccountCmdWire, ReplyChecks) {
  Data body;
  // One account record: uin 8, appid 4, a byte of 1, the 3-byte name, then two attributes, each an
  // id and 2-byte-length data; 30 bytes, so the reply is 50 with length 49.
  orvoServiceAppendU64(body, 10001);
  orvoAppendU32(body, 7);
  orvoAppendU8(body, 1);
  orvoAppendU8(body, 3);
  orvoAppendBytes(body, platform::dataFromString("eve"));
  orvoAppendU16(body, 2);
  orvoAppendU16(body, 9);
  orvoAppendBytes16(body, Data{0xAA});
  orvoAppendU16(body, 4);
  orvoAppendBytes16(body, Data{0xBB, 0xCC});

  AccountCmd_0x1 ok;
  ASSERT_EQ(decode(ok, reply(1, 0, body)), 0);
  ASSERT_EQ(ok.rspAccountArray().size(), 1u);
  const auto& info = ok.rspAccountArray()[0];
  EXPECT_EQ(info->account(), "eve");
  ASSERT_EQ(info->attrArray().size(), 2u);
  EXPECT_EQ(info->attrArray()[0]->wAttrId(), 9);
  EXPECT_EQ(info->attrArray()[1]->wAttrId(), 4);
  EXPECT_EQ(info->attrArray()[1]->attrData(), (Data{0xBB, 0xCC}));

  const Data full = reply(1, 0, body);
  struct Case {
    const char* name;
    std::function<int32_t()> run;
  } rejected[] = {
      {"length equal to the full size",
       [&] {
         AccountCmd_0x1 c;
         // 50, the full size, is one more than the size-minus-one rule allows.
         return decode(c, reply(1, 0, body, full.size()));
       }},
      {"length one short",
       [&] {
         AccountCmd_0x1 c;
         // 48 is one under the correct 49.
         return decode(c, reply(1, 0, body, full.size() - 2));
       }},
      {"another command",
       [&] {
         AccountCmd_0x1 c;
         // A well-formed reply for command 2 is refused by the command-1 object.
         return decode(c, reply(2, 0, body));
       }},
      {"record cut short",
       [&] {
         AccountCmd_0x1 c;
         // Dropping the last attribute's two data bytes leaves its length of 2 unmet, while the
         // head length still matches the shorter reply.
         return decode(c, reply(1, 0, Data(body.begin(), body.end() - 2)));
       }},
      {"search success under 8 bytes",
       [&] {
         AccountCmd_0x1 c;
         // Seven bytes cannot hold the record's 8-byte uin.
         return decode(c, reply(1, 0, Data(7, 0)));
       }},
      {"bind code reply without its times",
       [&] {
         AccountCmd_0x2 c;
         // Result 0x23 with only 4 body bytes is refused; compare 0x22 with eight bytes of times
         // below.
         return decode(c, reply(2, 0x23, Data(4, 0)));
       }},
      {"head cut in the key",
       [&] {
         AccountCmd_0x3 c;
         Data r = reply(3, 0, {});
         // The 2-byte key starts at offset 17, so 18 bytes hold only one of its bytes; length 17
         // still equals size minus one, so only the key is short.
         r.resize(18);
         r[1] = 17;
         return decode(c, r);
       }},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), -1);
  }

  AccountCmd_0x2 waiting;
  Data times;
  orvoAppendU32(times, 120);
  orvoAppendU32(times, 60);
  ASSERT_EQ(decode(waiting, reply(2, 0x22, times)), 0);
  EXPECT_EQ(waiting.dwTimeout(), 120u);
  EXPECT_EQ(waiting.dwNextTime(), 60u);
  AccountCmd_0x3 refused;
  // A server refusal decodes successfully; its code is left in cResult for the caller.
  ASSERT_EQ(decode(refused, reply(3, 0x41, {})), 0);
  EXPECT_EQ(refused.cResult(), 0x41);
}

// Records each delegate callback as a string so tests can count the calls and compare the last
// one.
class Recorder : public OrvoAccountDelegate {
 public:
  void accountSearch_secc(const std::vector<std::shared_ptr<OrvoAccountInfo>>& a) override {
    accounts = a;
    add(fmt::format("search_secc {}", a.size()));
  }
  void accountSearch_failed(uint8_t r) override { add(fmt::format("search_failed {}", r)); }
  void accountBind_secc(const std::string& a) override { add("bind_secc " + a); }
  void accountBind_failed(uint8_t r) override { add(fmt::format("bind_failed {}", r)); }
  void accountBind_sms(uint32_t next, uint32_t timeout) override { add(fmt::format("bind_sms {} {}", next, timeout)); }
  void accountUnBind_secc(const std::string& a) override { add("unbind_secc " + a); }
  void accountUnBind_failed(uint8_t r) override { add(fmt::format("unbind_failed {}", r)); }
  void accountFailed(int32_t code, const std::optional<std::string>& msg) override {
    add(fmt::format("failed {} {}", code, msg.value_or("-")));
  }
  // Pumps events through pumpUntil until at least n callbacks are recorded, and returns
  // pumpUntil's result.
  bool waitFor(size_t n) {
    return pumpUntil([&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<OrvoAccountInfo>> accounts;

 private:
  void add(std::string s) { calls.push_back(std::move(s)); }
};

class AccountService : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    logIn();
    // A 4-byte SKEY ticket for kAppid; the end-to-end test checks that it goes out as the key
    // data.
    skey = std::make_shared<MemSig>("SKEY", kAppid, Data{9, 8, 7, 6}, Data());
  }
  std::shared_ptr<OrvoAccountSdk> make(uint32_t appid = kAppid) {
    return OrvoAccountSdk::initAccountWithOrvoSdk(facade, OrvoLoginServer::kTestUin, appid, skey, recorder);
  }
  std::shared_ptr<MemSig> skey;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AccountService, SearchBindAndUnbindEndToEnd) {
  auto sdk = make();
  ASSERT_EQ(sdk->searchAccountWithAttr(attrs({1, 2})), 0);
  EXPECT_EQ(sdk->accountUnBindAccount("x"), 6);  // one operation at a time
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->calls.back(), "search_secc 1");
  ASSERT_EQ(recorder->accounts[0]->attrArray().size(), 2u);
  EXPECT_EQ(recorder->accounts[0]->account(), OrvoTranServices::kPartnerAccount);
  EXPECT_EQ(recorder->accounts[0]->attrArray()[1]->attrData(), platform::dataFromString("v2"));
  // The server saw the SKEY ticket as key data.
  const Data sent = services->received(OrvoTranServices::kRoleAccount).back();
  // Key data sits at offsets 17 to 20, after the key type and its 2-byte length.
  EXPECT_EQ(Data(sent.begin() + 17, sent.begin() + 21), skey->sig());

  EXPECT_EQ(sdk->accountSubmitBindCode("1"), 6);  // no bind waiting
  ASSERT_EQ(sdk->accountBindAccount(OrvoTranServices::kPartnerAccount, attrs({3})), 0);
  ASSERT_TRUE(recorder->waitFor(2));
  // accountBind_sms takes the next time before the time-out, so this reads next 60 and time-out
  // 120.
  EXPECT_EQ(recorder->calls.back(), "bind_sms 60 120");
  // currentOperation is read through the class, not an instance; it stays 2 while a bind waits for
  // its code.
  EXPECT_EQ(OrvoAccountSdk::currentOperation(), 2);
  EXPECT_EQ(sdk->searchAccountWithAttr({}), 6);
  ASSERT_EQ(sdk->accountSubmitBindCode(OrvoTranServices::kBindCode), 0);
  ASSERT_TRUE(recorder->waitFor(3));
  EXPECT_EQ(recorder->calls.back(), fmt::format("bind_secc {}", OrvoTranServices::kPartnerAccount));
  EXPECT_EQ(OrvoAccountSdk::currentOperation(), 0);

  ASSERT_EQ(sdk->accountBindAccount("b", {}), 0);
  ASSERT_TRUE(recorder->waitFor(4));
  // A code other than kBindCode ends the bind through accountBind_failed.
  ASSERT_EQ(sdk->accountSubmitBindCode("000000"), 0);
  ASSERT_TRUE(recorder->waitFor(5));
  EXPECT_EQ(recorder->calls.back(), "bind_failed 36");

  ASSERT_EQ(sdk->accountUnBindAccount("b"), 0);
  ASSERT_TRUE(recorder->waitFor(6));
  EXPECT_EQ(recorder->calls.back(), "unbind_secc b");
}

TEST_F(AccountService, RefusedCallLeavesTheServiceIdle) {
  auto noTicket = make(999);  // no ST ticket for this appid
  EXPECT_EQ(noTicket->searchAccountWithAttr(attrs({1})), 2);
  EXPECT_EQ(OrvoAccountSdk::currentOperation(), 0);
  // A 256-byte account cannot fit its 1-byte length and is refused with 17; neither refusal leaves
  // an operation marked, so the second sdk's unbind starts at once.
  EXPECT_EQ(noTicket->accountUnBindAccount(std::string(256, 'x')), 17);
  EXPECT_EQ(OrvoAccountSdk::currentOperation(), 0);

  auto sdk = make();
  ASSERT_EQ(sdk->accountUnBindAccount("b"), 0);
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->calls.back(), "unbind_secc b");
}

TEST_F(AccountService, ServerRefusalsAndFailures) {
  auto sdk = make();
  struct Case {
    const char* name;
    std::function<void()> script;
    std::function<int32_t()> call;
    std::string expected;
  } cases[] = {
      {"search refused", [&] { services->scriptResult(OrvoTranServices::kRoleAccount, 0x31); },
       [&] { return sdk->searchAccountWithAttr(attrs({1})); }, "search_failed 49"},
      {"unbind refused", [&] { services->scriptResult(OrvoTranServices::kRoleAccount, 0x32); },
       [&] { return sdk->accountUnBindAccount("b"); }, "unbind_failed 50"},
      {"unreadable reply",
       [&] {
         // Three bytes are too short for any head, so the reply cannot be read.
         services->scriptRaw(OrvoTranServices::kRoleAccount, Data{1, 2, 3});
       },
       [&] { return sdk->searchAccountWithAttr({}); }, "failed 17 -"},
      {"reply for another command",
       [&] { services->scriptRaw(OrvoTranServices::kRoleAccount, reply(3, 0, Data(13, 0))); },
       [&] { return sdk->searchAccountWithAttr({}); }, "failed 17 -"},
      {"channel reply code",
       [&] {
         // The channel's own reply code 4 fails the call the same way as an unreadable reply, with
         // no message.
         OrvoLoginScript s;
         s.command = OrvoLoginServer::kCmdTran;
         s.tranReplyCode = 4;
         server->script(s);
       },
       [&] { return sdk->searchAccountWithAttr({}); }, "failed 17 -"},
  };
  // Refusal codes reach the delegate in decimal: 0x31 as 49 and 0x32 as 50.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case scripts the server first, then expects the call to start (0), exactly one more
    // callback, and the service back to idle.
    c.script();
    const size_t before = recorder->calls.size();
    ASSERT_EQ(c.call(), 0);
    ASSERT_TRUE(recorder->waitFor(before + 1));
    EXPECT_EQ(recorder->calls.back(), c.expected);
    EXPECT_EQ(OrvoAccountSdk::currentOperation(), 0);
  }
}

}  // namespace
