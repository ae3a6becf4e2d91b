// QR-code login: the verify and confirm packets, reading the key and appid of a code's text, and
// the service end to end against the devserver's transfer channel (verify, confirm, refusals).

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeSdk.h"
#include "KynSDK/extern/OrvoSDK/Services/tests/ServicesTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

namespace {

using namespace svctest;
using platform::Data;

// The account used both as the packet uin and as the uin every reply built here echoes back; a
// reply with any other uin is refused by the "another uin" case.
constexpr uint64_t kUin = 10001;

// A reply: STX, both heads (length = the reply's size + `lengthDelta`), no reserved text, uin,
// result, body, and the end byte unless left out.
Data qrReply(uint16_t cmd, uint8_t result, const Data& body, int lengthDelta = 0, uint64_t uin = kUin,
             bool withEnd = true) {
  Data out;
  // Counts each field appended below: 1 for STX, 28 for length, command and 24 zero bytes, 14 for
  // the 0x20 version, a zero u32 and the uin, 2 for the empty reserved-text length, 8 for the
  // second uin, 1 for the result, then the body and end byte. With an empty body and the end byte
  // that is 55, the size of headsOnly.
  const size_t total = 1 + 28 + 14 + 2 + 8 + 1 + body.size() + (withEnd ? 1 : 0);
  orvoAppendU8(out, 0x02);
  // The declared length is the true size shifted by lengthDelta, so +1 and -1 make the "length one
  // more/less" rejections, and +2 covers the two bytes appended after the end byte in the
  // ReplyChecks test.
  orvoAppendU16(out, static_cast<uint16_t>(total + lengthDelta));
  orvoAppendU16(out, cmd);
  orvoAppendZeros(out, 24);
  orvoAppendU16(out, 0x20);
  orvoAppendU32(out, 0);
  orvoServiceAppendU64(out, uin);
  orvoAppendU16(out, 0);
  orvoServiceAppendU64(out, uin);
  orvoAppendU8(out, result);
  orvoAppendBytes(out, body);
  if (withEnd) orvoAppendU8(out, 0x03);
  return out;
}

// A successful verify body: u32 start time (77, read back as dwStTime), length-prefixed
// application name, u16 TLV count, then each tag with its u16-length value. The count is the
// number of pairs, so repeated tags are each counted.
Data verifyBody(std::vector<std::pair<uint16_t, Data>> tlvs) {
  Data body;
  orvoAppendU32(body, 77);
  orvoAppendText16(body, "网页");
  orvoAppendU16(body, static_cast<uint16_t>(tlvs.size()));
  for (const auto& [tag, value] : tlvs) {
    orvoAppendU16(body, tag);
    orvoAppendBytes16(body, value);
  }
  return body;
}

// A refusal body is one u16-length-prefixed byte string, read as the error message when the result
// byte is nonzero.
Data message(platform::ByteView bytes) {
  Data body;
  orvoAppendBytes16(body, bytes);
  return body;
}

// Hands the command a cursor at the first byte and the byte count as int32; the result is the
// command's 0 on success or -1 on a refused reply.
int32_t decode(QRCodeCmd& cmd, const Data& bytes) {
  const uint8_t* cursor = bytes.data();
  int32_t left = static_cast<int32_t>(bytes.size());
  return cmd.decode(&cursor, &left);
}

TEST(QRCodeCmdWire, RequestLengthsAndHeads) {
  QRCodeCmd_0x3 verify;
  // The packet command is taken from the command's own wCmd, which is why 0x13 appears at offset 3
  // below.
  verify.SetPkgCmd(verify.wCmd());
  verify.SetPkgUin(kUin);
  verify.SetPkgClientIP(0x0A01A8C0);  // 192.168.1.10 as held in memory
  verify.setDdwUin(kUin);
  verify.setDwAppid(16);
  verify.setQrCodeSig(Data(16, 0xAB));
  verify.setClientSt(Data(40, 0xCD));
  verify.setGuid(Data(16, 0xEE));
  verify.addReqTlv(3);
  Data v;
  ASSERT_EQ(verify.encode(v), 0);
  // 68 fixed bytes plus the 16-byte signature, 40-byte ticket and 16-byte guid, and 2 bytes for
  // the one requested tag: 142 in all.
  ASSERT_EQ(v.size(), 68u + 16 + 40 + 16 + 2);
  // The length head counts the whole packet, STX and end byte included.
  EXPECT_EQ(be16(v, 1), v.size());
  EXPECT_EQ(be16(v, 3), 0x13);
  EXPECT_EQ((Data(v.begin() + 7, v.begin() + 11)), (Data{0x0A, 0x01, 0xA8, 0xC0}));  // last octet first
  EXPECT_EQ(be16(v, 29), 0x20);                                                      // client head version
  EXPECT_EQ(be16(v, 43), 0);                                                         // no reserved text
  // 45 bytes of heads and reserved-text length, 12 fixed bytes, then the signature and ticket each
  // behind a u16 length: 45 + 12 + 2 + 16 + 2 + 40 = 117, where the guid starts.
  const size_t afterTicket = 45 + 12 + 2 + 16 + 2 + 40;
  EXPECT_EQ(Data(v.begin() + afterTicket, v.begin() + afterTicket + 16), Data(16, 0xEE));
  EXPECT_EQ(v[afterTicket + 16], 2);  // platform
  EXPECT_EQ(v[afterTicket + 19], 8);  // ticket type
  // Tag count 1, then at +22 the tag 3 queued by addReqTlv; the end byte follows at 141, the last
  // of 142 bytes.
  EXPECT_EQ(be16(v, afterTicket + 20), 1);
  EXPECT_EQ(be16(v, afterTicket + 22), 3);
  EXPECT_EQ(v.back(), 0x03);

  QRCodeCmd_0x4 confirm;
  confirm.setQrCodeSig(Data(16, 1));
  confirm.setClientSt(Data(40, 2));
  Data c;
  ASSERT_EQ(confirm.encode(c), 0);
  // The confirm request has 65 fixed bytes plus signature and ticket, with no guid or requested
  // tags.
  ASSERT_EQ(c.size(), 65u + 16 + 40);
  EXPECT_EQ(be16(c, 1), c.size());
  EXPECT_EQ(be16(c, c.size() - 3), 0);  // TLV count, then ETX at once
  EXPECT_EQ(c.back(), 0x03);
  confirm.setTlv(5, Data{1, 2, 3});
  confirm.setTlv(7, std::nullopt);  // absent bytes add nothing
  confirm.setReserved("ab");
  Data c2;
  ASSERT_EQ(confirm.encode(c2), 0);
  // 65 fixed + 2 for "ab" + 16 + 40 + tag 5 with its length (4) and its 3 value bytes; tag 7 with
  // no bytes contributes nothing.
  EXPECT_EQ(c2.size(), 65u + 2 + 16 + 40 + 4 + 3);
  EXPECT_EQ(be16(c2, 1), c2.size());

  // Fields that do not fit their u16 lengths are refused, not wrapped.
  QRCodeCmd_0x4 tooLong;
  // 70000 bytes cannot be written behind a u16 length.
  tooLong.setClientSt(Data(70000, 1));
  Data out;
  EXPECT_EQ(tooLong.encode(out), -1);
  tooLong.setClientSt(Data(40000, 1));
  tooLong.setQrCodeSig(Data(30000, 1));  // each fits, the packet does not
  EXPECT_EQ(tooLong.encode(out), -1);
  // A refused encode leaves the output buffer untouched rather than partly written.
  EXPECT_TRUE(out.empty());
  QRCodeCmd_0x3 manyTags;
  // Tags 0 through 63 are accepted; the 65th request is refused and the count stays at 64.
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(manyTags.addReqTlv(static_cast<uint16_t>(i)));
  EXPECT_FALSE(manyTags.addReqTlv(64));
  EXPECT_EQ(manyTags.wTlvNum(), 64);
}

TEST(QRCodeCmdWire, ReplyChecks) {
  auto verify = [] {
    auto c = std::make_shared<QRCodeCmd_0x3>();
    // Each reply must carry this uin to be accepted.
    c->setDdwUin(kUin);
    return c;
  };
  auto confirm = [] {
    auto c = std::make_shared<QRCodeCmd_0x4>();
    c->setDdwUin(kUin);
    return c;
  };
  // Three TLVs on the wire, but tag 3 appears twice, so the parsed dictionary holds two entries.
  const Data body = verifyBody({{3, Data{1}}, {9, Data{2, 3}}, {3, Data{4}}});
  // Used only as a prefix: the first 30 of its 55 bytes end inside the heads.
  const Data headsOnly = qrReply(0x13, 0, {});
  {
    auto c = verify();
    ASSERT_EQ(decode(*c, qrReply(0x13, 0, body)), 0);
    EXPECT_EQ(c->dwStTime(), 77u);
    EXPECT_EQ(c->appName(), "网页");
    ASSERT_EQ(c->rspTlvDataDic().size(), 2u);
    EXPECT_EQ(c->rspTlvDataDic().at(3), Data{4});  // a repeated tag keeps the last value
  }
  {
    auto c = verify();
    ASSERT_EQ(decode(*c, qrReply(0x13, 0, verifyBody({}))), 0);
    EXPECT_TRUE(c->rspTlvDataDic().empty());
    // Bytes after the end byte are ignored.
    Data longer = qrReply(0x13, 0, verifyBody({}), 2);
    longer.push_back(0);
    longer.push_back(0);
    EXPECT_EQ(decode(*verify(), longer), 0);
  }
  {
    // A refusal parses: result and message set, application name untouched.
    auto c = verify();
    c->setAppName("before");
    // A nonzero result switches the body to the message layout built by message().
    ASSERT_EQ(decode(*c, qrReply(0x13, 0x11, message(platform::dataFromString("过期")))), 0);
    EXPECT_EQ(c->cResult(), 0x11);
    EXPECT_EQ(c->errMsg(), "过期");
    EXPECT_EQ(c->appName(), "before");
    auto bad = confirm();
    // 0xFF 0xFE is not valid UTF-8, so errMsg stays unset while the decode itself still succeeds.
    ASSERT_EQ(decode(*bad, qrReply(0x14, 0x10, message(Data{0xFF, 0xFE}))), 0);
    EXPECT_FALSE(bad->errMsg().has_value());
  }
  // A confirm body has the start time and application name but, unlike a verify body, no TLV count
  // after them.
  Data confirmBody;
  orvoAppendU32(confirmBody, 5);
  orvoAppendText16(confirmBody, "app");
  {
    auto c = confirm();
    ASSERT_EQ(decode(*c, qrReply(0x14, 0, confirmBody)), 0);
    EXPECT_EQ(c->appName(), "app");
  }
  struct Case {
    const char* name;
    std::shared_ptr<QRCodeCmd> cmd;
    Data reply;
  } rejected[] = {
      {"length one more", verify(), qrReply(0x13, 0, body, 1)},
      {"length one less", verify(), qrReply(0x13, 0, body, -1)},
      {"confirm reply to verify", verify(), qrReply(0x14, 0, confirmBody)},
      {"verify reply to confirm", confirm(), qrReply(0x13, 0, body)},
      {"another uin", verify(), qrReply(0x13, 0, body, 0, kUin + 1)},
      {"no end byte", confirm(), qrReply(0x14, 0, confirmBody, 0, kUin, false)},
      {"TLV cut short", verify(), qrReply(0x13, 0, Data(body.begin(), body.end() - 1))},
      {"message cut short", verify(), qrReply(0x13, 1, Data{0, 9, 'x'})},
      {"heads only", verify(), Data(headsOnly.begin(), headsOnly.begin() + 30)},
      {"empty", confirm(), Data()},
  };
  // Every row, whether malformed, truncated or meant for another command or account, must decode
  // to -1.
  for (auto& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(*c.cmd, c.reply), -1);
  }
}

TEST(QRCodeText, KeyOfTheCode) {
  // Codes must begin with exactly this scheme and host; the rows below probe lookalikes.
  const std::string base = std::string("http://") + OrvoServiceSettings::kDefaultQRCodeLoginHost;
  struct Case {
    std::string text;
    std::optional<Data> key;
  } cases[] = {
      {base + "/login?k=QUJD", Data{'A', 'B', 'C'}},
      {base + ":8080/l?f=1&k=QUJD&x=1", Data{'A', 'B', 'C'}},
      {base + "?k=AAAA&k=QUJD", Data{'A', 'B', 'C'}},      // the second "k=" wins
      {base + "?k=QUJ_", Data{'A', 'B'}},                  // "_" after the third symbol of a group
      {base + "?k=Q_", std::nullopt},                      // "_" after the first symbol
      {base + "?k=", Data{}},                              // an empty key, not none
      {base + "?k=Q+U/JD", Data{'A', 'B', 'C'}},           // "+" and "/" are skipped
      {base + "?k=%20%20%20%20", Data{0xFB, 0xEF, 0xBE}},  // a blank counts as "*"
      {base + "?k=" + std::string(63, 'A'), Data(47, 0)},
      {base + "?k=" + std::string(64, 'A'), std::nullopt},  // too long for the key buffer
      {base + "?k=%ZZ", std::nullopt},
      {base + "/login", std::nullopt},   // no query
      {base + "?x=QUJD", std::nullopt},  // no "k="
      {"https://" + std::string(OrvoServiceSettings::kDefaultQRCodeLoginHost) + "/?k=QUJD", std::nullopt},
      {"http://evil.invalid/?u=" + base + "&k=QUJD", std::nullopt},  // the host only inside
      {"x" + base + "/?k=QUJD", std::nullopt},                       // not at the start
      {base + ".evil.invalid/?k=QUJD", std::nullopt},                // another host that begins alike
      {base + "/a b?k=QUJD", std::nullopt},                          // not a well-formed URL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A text counts as a valid login code exactly when a key can be parsed from it.
    EXPECT_EQ(QRCodeSdk::parseQRCode(c.text), c.key);
    EXPECT_EQ(QRCodeSdk::isValiedLoginQRCode(c.text), c.key.has_value());
  }
  EXPECT_FALSE(QRCodeSdk::parseQRCode(std::nullopt).has_value());

  // The host is a setting.
  OrvoServiceSettings::setQRCodeLoginHost("qr.twyn.invalid");
  EXPECT_EQ(QRCodeSdk::parseQRCode("http://qr.twyn.invalid/?k=QUJD"), (Data{'A', 'B', 'C'}));
  EXPECT_FALSE(QRCodeSdk::parseQRCode(base + "/?k=QUJD").has_value());
}

TEST(QRCodeText, AppidOfTheCode) {
  struct Case {
    std::string query;
    uint32_t appid;
  } cases[] = {
      {"f=549000910", 549000910},
      {"f=1&f=22", 22},
      {"f=%20%2B42abc", 42},
      {"f=-1", 0xFFFFFFFF},
      {"f=4294967297", 1},
      {"f=abc", 0},
      {"k=1", 0},
      {"ff=3", 0},
  };
  // The rows show how the last "f=" value is read: leading blanks and a sign are skipped, digits
  // stop at the first other character, and the result is cut to 32 bits, so -1 gives 0xFFFFFFFF
  // and 4294967297 (2^32 + 1) gives 1. No "f=", or no digits, gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // No host test for the appid.
    EXPECT_EQ(QRCodeSdk::getAppidByLoginQRCode("http://any.invalid/p?" + c.query), c.appid);
  }
  EXPECT_EQ(QRCodeSdk::getAppidByLoginQRCode("not a url"), 0u);
  EXPECT_EQ(QRCodeSdk::getAppidByLoginQRCode(std::nullopt), 0u);
}

// Turns each delegate callback into one string, so tests compare calls.back() with a formatted
// expectation.
class QRCodeServiceRecorder : public QRCodeDelegate {
 public:
  void qrCodeVerify_succ(uint32_t t, const Text& app) override { add(fmt::format("verify_succ {} {}", t, show(app))); }
  void qrCodeVerify_failed(int32_t code, const Text& msg) override {
    add(fmt::format("verify_failed {} {}", code, show(msg)));
  }
  void qrCodeConfirm_succ(uint32_t t, const Text& app) override {
    add(fmt::format("confirm_succ {} {}", t, show(app)));
  }
  void qrCodeConfirm_failed(int32_t code, const Text& msg) override {
    add(fmt::format("confirm_failed {} {}", code, show(msg)));
  }
  void qrCodeFailed(int32_t code, const Text& msg) override { add(fmt::format("failed {} {}", code, show(msg))); }
  // Returns what pumpUntil returns while it waits for the n-th recorded call.
  bool waitFor(size_t n) {
    return pumpUntil([&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;

 private:
  // Absent text prints as "-", and present text prints in brackets, so an empty message "[]" is
  // kept apart from none.
  static std::string show(const Text& t) { return t ? "[" + *t + "]" : "-"; }
  void add(std::string s) { calls.push_back(std::move(s)); }
};

class QRCodeService : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Logging in first gives the account the tickets a verify needs.
    logIn();
    sdk = QRCodeSdk::initWithQRCodeSdk(facade, recorder);
  }
  // The default key must parse to the 16 bytes the end-to-end test expects at offset 59 of the
  // sent packet; "f=" carries the appid.
  static std::string code(const std::string& key = "QUJDREVGR0hJSktMTU5PUA") {
    return std::string("http://") + OrvoServiceSettings::kDefaultQRCodeLoginHost + "/login?f=549000910&k=" + key;
  }
  // The TGT the login stored for kAppid; the verify request must carry it after the code's key.
  Data tgt() const {
    return facade->sigs.at(std::to_string(OrvoLoginServer::kTestUin))->sigByAppid(kAppid, "TGT")->sig();
  }
  // Runs a verify to its answer.
  void verified() {
    ASSERT_EQ(sdk->verifyQRCode(code(), "10001", kAppid), 0);
    // Waits for exactly one more callback than already recorded, so it works in any later round.
    ASSERT_TRUE(recorder->waitFor(recorder->calls.size() + 1));
    ASSERT_EQ(sdk->state(), QRCodeSdk::kVerified);
  }
  std::string verifySucc() const {
    return fmt::format("verify_succ {} [{}]", OrvoTranServices::kQRStTime, OrvoTranServices::kQRAppName);
  }
  std::shared_ptr<QRCodeServiceRecorder> recorder = std::make_shared<QRCodeServiceRecorder>();
  std::shared_ptr<QRCodeSdk> sdk;
};

TEST_F(QRCodeService, VerifyThenConfirmEndToEnd) {
  ASSERT_EQ(sdk->verifyQRCode(code(), "10001", kAppid), 0);
  // 6 refuses a second verify while the first is still in flight.
  EXPECT_EQ(sdk->verifyQRCode(code(), "10001", kAppid), 6);   // verify sent
  EXPECT_EQ(sdk->confirmQRCode(code(), 0, std::nullopt), 6);  // not verified yet
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->calls.back(), verifySucc());
  EXPECT_EQ(sdk->getVerifyTlvDataBy(3), platform::dataFromString("tlv3"));
  EXPECT_FALSE(sdk->getVerifyTlvDataBy(4).has_value());
  // A verified code accepts only a confirm, not another verify.
  EXPECT_EQ(sdk->verifyQRCode(code(), "10001", kAppid), 6);  // verified: confirm comes next

  // The server saw the code's key and the account's TGT ticket.
  const Data sent = services->received(OrvoTranServices::kRoleQRCode).back();
  EXPECT_EQ(be16(sent, 3), 0x13);
  // Offset 57 is the signature length in the layout checked by RequestLengthsAndHeads; the key
  // follows at 59, then the TGT's length at 75 and the TGT itself at 77.
  EXPECT_EQ(be16(sent, 57), 16);
  EXPECT_EQ(Data(sent.begin() + 59, sent.begin() + 75), platform::dataFromString("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(be16(sent, 75), tgt().size());
  EXPECT_EQ(Data(sent.begin() + 77, sent.begin() + 77 + tgt().size()), tgt());

  // Queued tags must lie in 1..64 and carry bytes; queuing a tag again replaces its value.
  EXPECT_TRUE(sdk->addConfirmUploadTlv(64, Data{6, 4}));
  EXPECT_TRUE(sdk->addConfirmUploadTlv(2, Data{1}));
  EXPECT_TRUE(sdk->addConfirmUploadTlv(2, Data{2}));  // replaced
  EXPECT_FALSE(sdk->addConfirmUploadTlv(65, Data{1}));
  EXPECT_FALSE(sdk->addConfirmUploadTlv(0, Data{1}));
  EXPECT_FALSE(sdk->addConfirmUploadTlv(5, std::nullopt));
  // Tag 64 from the caller's call sends nothing of its own.
  ASSERT_EQ(sdk->confirmQRCode(code(), 64, Data{9, 9, 9}), 0);
  EXPECT_FALSE(sdk->getVerifyTlvDataBy(3).has_value());  // the confirm replaced the verify command
  ASSERT_TRUE(recorder->waitFor(2));
  EXPECT_EQ(recorder->calls.back(),
            fmt::format("confirm_succ {} [{}]", OrvoTranServices::kQRStTime, OrvoTranServices::kQRAppName));
  EXPECT_EQ(sdk->state(), QRCodeSdk::kIdle);
  const Data confirm = services->received(OrvoTranServices::kRoleQRCode).back();
  EXPECT_EQ(be16(confirm, 3), 0x14);
  // Fixed part, signature, TGT, then tag 2 (4 + 1 bytes) and tag 64 (4 + 2 bytes); the call's own
  // three bytes for tag 64 are absent.
  EXPECT_EQ(confirm.size(), 65u + 16 + tgt().size() + (4 + 1) + (4 + 2));
  // Walks back from the end: the end byte, both TLVs and the u16 count, which lands on the count's
  // first byte.
  const size_t tlvs = confirm.size() - 1 - (4 + 1) - (4 + 2) - 2;
  // Count 2, then tag 2 with length 1 and the replacing value 2, then tag 64. Tag 2 comes first
  // although it was queued after 64.
  EXPECT_EQ(be16(confirm, tlvs), 2);
  EXPECT_EQ(be16(confirm, tlvs + 2), 2);
  EXPECT_EQ(confirm[tlvs + 6], 2);
  EXPECT_EQ(be16(confirm, tlvs + 7), 64);

  // The queue was spent; a second round confirms with a TLV of the call itself.
  verified();
  ASSERT_EQ(sdk->confirmQRCode(code(), 63, Data{7}), 0);
  // Four callbacks: the first verify and confirm, then this round's verify and confirm.
  ASSERT_TRUE(recorder->waitFor(4));
  const Data again = services->received(OrvoTranServices::kRoleQRCode).back();
  EXPECT_EQ(again.size(), 65u + 16 + tgt().size() + 4 + 1);
  // Counting back from the end byte: the 1-byte value, its length, the tag 63 at size-6 and the
  // count 1 at size-8.
  EXPECT_EQ(be16(again, again.size() - 8), 1);
  EXPECT_EQ(be16(again, again.size() - 6), 63);
}

TEST_F(QRCodeService, RefusedCallsLeaveTheStateThenSucceed) {
  // 2 is returned for a code from another host, before any state change.
  EXPECT_EQ(sdk->verifyQRCode("http://elsewhere.invalid/?k=QUJD", "10001", kAppid), 2);
  // 17 is returned when the account has no TGT for the appid, and also for an unknown account.
  EXPECT_EQ(sdk->verifyQRCode(code(), "10001", 999), 17);     // no TGT for the appid
  EXPECT_EQ(sdk->verifyQRCode(code(), "20002", kAppid), 17);  // no tickets for the account
  EXPECT_EQ(sdk->state(), QRCodeSdk::kIdle);
  // A TGT without the ST ticket the channel needs: the channel refuses, the service stays idle.
  facade->sigs.at(std::to_string(OrvoLoginServer::kTestUin))
      ->setSig(std::make_shared<MemSig>("TGT", 777, Data{1, 2, 3}, Data(16, 1)));
  EXPECT_EQ(sdk->verifyQRCode(code(), "10001", 777), 2);
  EXPECT_EQ(sdk->state(), QRCodeSdk::kIdle);
  // None of the refused calls put a packet on the channel.
  EXPECT_TRUE(services->received(OrvoTranServices::kRoleQRCode).empty());

  verified();
  EXPECT_EQ(sdk->confirmQRCode("http://elsewhere.invalid/?k=QUJD", 0, std::nullopt), 2);
  // Only the code that was verified may be confirmed.
  EXPECT_EQ(sdk->confirmQRCode(code("WFla"), 0, std::nullopt), 6);
  EXPECT_EQ(sdk->state(), QRCodeSdk::kVerified);
  // The verified code still confirms after the refused attempts.
  ASSERT_EQ(sdk->confirmQRCode(code(), 0, std::nullopt), 0);
  ASSERT_TRUE(recorder->waitFor(2));
  EXPECT_EQ(recorder->calls.back(),
            fmt::format("confirm_succ {} [{}]", OrvoTranServices::kQRStTime, OrvoTranServices::kQRAppName));
}

TEST_F(QRCodeService, ServerRefusalsAndFailures) {
  // Each case scripts the channel's next answer, then issues one call and checks the single
  // callback it produces.
  const uint32_t role = OrvoTranServices::kRoleQRCode;
  struct Case {
    const char* name;
    bool verifyFirst;
    std::function<void()> script;
    std::string expected;
  } cases[] = {
      {"verify refused", false, [&] { services->scriptResult(role, 0x30); },
       fmt::format("verify_failed 16 [{}]", OrvoTranServices::kQRRefusedMsg)},
      {"verify expired, unreadable message", false,
       [&] { services->scriptRaw(role, qrReply(0x13, 0x11, message(Data{0xC3}))); },
       "verify_failed 16 [二维码已过期，请重新获取二维码]"},
      {"verify refused, empty message", false, [&] { services->scriptRaw(role, qrReply(0x13, 0x11, message({}))); },
       "verify_failed 16 []"},
      {"verify unverified, unreadable message", false,
       [&] { services->scriptRaw(role, qrReply(0x13, 0x30, message(Data{0xFF}))); },
       "verify_failed 16 [二维码未认证，请重新获取二维码]"},
      {"verify login failed, unreadable message", false,
       [&] { services->scriptRaw(role, qrReply(0x13, 0x10, message(Data{0xFF}))); },
       "verify_failed 16 [登录失败，请稍后重试]"},
      {"verify other result, unreadable message", false,
       [&] { services->scriptRaw(role, qrReply(0x13, 0x42, message(Data{0xFF}))); },
       "verify_failed 16 [请刷新页面重新操作]"},
      {"confirm refused", true, [&] { services->scriptResult(role, 0x31); },
       fmt::format("confirm_failed 16 [{}]", OrvoTranServices::kQRRefusedMsg)},
      {"confirm refused, unreadable message", true,
       [&] { services->scriptRaw(role, qrReply(0x14, 0x31, message(Data{0xFF}))); }, "confirm_failed 16 -"},
      {"unreadable reply", false,
       [&] {
         // Three bytes that are no reply at all end in the generic failure 17 with no message.
         services->scriptRaw(role, Data{1, 2, 3});
       },
       "failed 17 -"},
      {"reply for another command", true, [&] { services->scriptRaw(role, qrReply(0x13, 0, verifyBody({}))); },
       "failed 17 -"},
      {"reply for another account", false, [&] { services->scriptRaw(role, qrReply(0x13, 0, verifyBody({}), 0, 5)); },
       "failed 17 -"},
      {"channel reply code", true,
       [&] {
         // A nonzero reply code from the transfer command itself also ends in failure 17.
         OrvoLoginScript s;
         s.command = OrvoLoginServer::kCmdTran;
         s.tranReplyCode = 4;
         server->script(s);
       },
       "failed 17 -"},
      {"network failure after the resend", false,
       [&] {
         // Two scripted resets: the first triggers a resend, and the second fails it, ending the
         // call.
         const auto reset = OrvoLoginScript::fault(OrvoLoginScript::Action::Reset, OrvoLoginServer::kCmdTran);
         server->script(reset);
         server->script(reset);
       },
       "failed 17 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Confirm cases need the code verified first; every earlier case has left the service idle.
    if (c.verifyFirst) verified();
    c.script();
    // Counted after scripting, so the wait is for the callback of this case's call only.
    const size_t before = recorder->calls.size();
    ASSERT_EQ(c.verifyFirst ? sdk->confirmQRCode(code(), 0, std::nullopt) : sdk->verifyQRCode(code(), "10001", kAppid),
              0);
    ASSERT_TRUE(recorder->waitFor(before + 1));
    EXPECT_EQ(recorder->calls.back(), c.expected);
    // Every outcome, refusal or failure, returns the service to idle for the next case.
    EXPECT_EQ(sdk->state(), QRCodeSdk::kIdle);
  }
}

}  // namespace
