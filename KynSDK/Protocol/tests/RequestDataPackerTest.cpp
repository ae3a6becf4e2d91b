/*
 * Tests RequestDataPacker. doPack fills the upstream record from the installed login keys, the app
 * and device info in DataStore and the network status. Business compression places its control
 * value in Extra. generateRequestData seals the packet under each encryption mode, and each packet
 * is checked by opening it the way the server does, with kyntest::openRequest. The fixture
 * installs B2, ST and A2 keys before each test, and packer() sets uin 10001, seq 77 and the
 * command; tests change keys and install them again to see what later calls pick up.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "platform/foundation/Reachability.h"

namespace {

using kyntest::key;

class RequestDataPackerTest : public KynTest {
 protected:
  void SetUp() override {
    auto store = DataStore::sharedInstance();
    store->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0"));
    store->setDeviceInfo("model=x86_64&os=12");
    keys.b2 = platform::dataFromString("B2-TICKET");
    keys.b2Key = key(0x10);
    keys.st = platform::dataFromString("ST-TICKET");
    keys.stKey = key(0x30);
    keys.a2 = platform::dataFromString("A2-TICKET-BYTES");
    kyntest::installKeys(keys);
  }

  std::shared_ptr<RequestDataPacker> packer(uint8_t enc = kKynEncB2) {
    auto p = std::make_shared<RequestDataPacker>();
    p->setUin(10001);
    p->setSeqNo(77);
    p->setCommand("twyn.cgireq.mainpage");
    p->setEnc(enc);
    p->setTraceString(std::make_shared<KSTraceString_>());
    return p;
  }

  // When kBusiCompCtl is absent from Extra, control stays default-constructed, so its flags read
  // as the defaults.
  static HXP_PROTOCAL::HxpBusiControl busiCompCtl(const HXP_PROTOCAL::HxpUpstream& up) {
    uvo::UniAttribute<> extra;
    extra.decode(up.Extra);
    HXP_PROTOCAL::HxpBusiControl control;
    extra.get(RequestDataPacker::kBusiCompCtl, control);
    return control;
  }

  KynLoginKeys keys;
};

// "abc" pins a 3-byte tail, and "abcd" pins one whole 4-byte block with no tail.
TEST_F(RequestDataPackerTest, SuperFastHashFirstPublishedForm) {
  auto hash = [](const std::string& s) { return RequestDataPacker::SuperFastHash(platform::dataFromString(s)); };
  EXPECT_EQ(hash(""), 0u);
  EXPECT_EQ(hash("abc"), 0x1D272C17u);
  EXPECT_EQ(hash("abcd"), 0x1CB7712Cu);
  // Every tail length, and bytes above 0x7F (read as signed): stable, distinct values.
  EXPECT_NE(hash("abcde"), hash("abcdf"));
  EXPECT_NE(hash("ab\xff"), hash("ab\x7f"));
  EXPECT_NE(hash("\x80"), hash("\x00"));
}

// DeviceInfo gains "&network=" plus the current status (wifi, 3G), while sessionID is hashed
// without it, so packers made on different networks share one session id.
TEST_F(RequestDataPackerTest, UpstreamIsFilledAndTheSessionIdIgnoresTheNetwork) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  auto a = packer();
  ASSERT_TRUE(a->doPack(platform::dataFromString("hello")));
  const auto up = a->upStream();
  EXPECT_EQ(up.Seq, 77);
  EXPECT_EQ(up.Appid, 1000005);
  EXPECT_EQ(up.Uin, 10001);
  EXPECT_EQ(up.Xua, "V1_IPH_TWHM_1.0");
  EXPECT_EQ(up.ServiceCmd, "twyn.cgireq.mainpage");
  EXPECT_EQ(up.DeviceInfo, "model=x86_64&os=12&network=wifi");
  EXPECT_EQ(up.Token.Type, 64);
  EXPECT_EQ(up.Token.Key, kyntest::chars("A2-TICKET-BYTES"));
  EXPECT_EQ(up.BusiBuff, kyntest::chars("hello"));
  EXPECT_EQ(up.IpInfo, HXP_PROTOCAL::HxpClientIpInfo());
  EXPECT_EQ(up.flag, 0u);
  // The hash covers the A2 ticket, Xua and device info joined with no separators.
  EXPECT_EQ(up.sessionID, RequestDataPacker::SuperFastHash(
                              platform::dataFromString("A2-TICKET-BYTESV1_IPH_TWHM_1.0model=x86_64&os=12")));
  EXPECT_NE(up.sessionID, 0u);
  uvo::UniAttribute<> extra;
  extra.decode(up.Extra);
  EXPECT_TRUE(extra.empty()) << "no compression flag: no busiCompCtl";

  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  auto b = packer();
  b->setSeqNo(78);
  ASSERT_TRUE(b->doPack(platform::dataFromString("other")));
  EXPECT_EQ(b->upStream().DeviceInfo, "model=x86_64&os=12&network=3G");
  EXPECT_EQ(b->upStream().sessionID, up.sessionID);

  // Without an A2 ticket: no session id and no token.
  keys.a2.reset();
  kyntest::installKeys(keys);
  auto c = packer();
  ASSERT_TRUE(c->doPack(platform::dataFromString("x")));
  EXPECT_EQ(c->upStream().sessionID, 0u);
  EXPECT_EQ(c->upStream().Token.Type, 0);
  EXPECT_TRUE(c->upStream().Token.Key.empty());
}

TEST_F(RequestDataPackerTest, BusinessCompressionAndItsControlValue) {
  // Bytes that do not compress still go compressed when zlib succeeds.
  std::mt19937 random(7);
  platform::Data noise(300);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  auto p = packer();
  p->setBusiBufUpFlag(1);
  p->setBusiBufDownFlag(1);
  ASSERT_TRUE(p->doPack(noise));
  auto up = p->upStream();
  EXPECT_GT(up.BusiBuff.size(), noise.size());
  platform::Data inflated(noise.size());
  uLongf length = inflated.size();
  ASSERT_EQ(
      uncompress(inflated.data(), &length, reinterpret_cast<const Bytef*>(up.BusiBuff.data()), up.BusiBuff.size()),
      Z_OK);
  EXPECT_EQ(inflated, noise);
  auto control = busiCompCtl(up);
  EXPECT_EQ(control.CompressFlag, 1);
  EXPECT_EQ(control.OriginLength, 300);
  EXPECT_EQ(control.AcceptCompress, 1);

  // Asking only for a compressed reply: the body goes plain, tag 0 is 0.
  auto q = packer();
  q->setBusiBufDownFlag(1);
  ASSERT_TRUE(q->doPack(noise));
  EXPECT_EQ(q->upStream().BusiBuff, std::vector<char>(noise.begin(), noise.end()));
  control = busiCompCtl(q->upStream());
  EXPECT_EQ(control.CompressFlag, 0);
  EXPECT_EQ(control.AcceptCompress, 1);
  // A later attempt without either flag carries no stale control value.
  q->setBusiBufDownFlag(0);
  ASSERT_TRUE(q->doPack(noise));
  uvo::UniAttribute<> extra;
  extra.decode(q->upStream().Extra);
  EXPECT_FALSE(extra.containsKey(RequestDataPacker::kBusiCompCtl));
}

TEST_F(RequestDataPackerTest, PacketUnderEachModeOpensWithItsTicketAndKey) {
  struct Case {
    uint8_t enc;
    platform::Data ticket;
    platform::Data key;
  };
  // The no-encryption and well-known-zero-key modes carry no ticket in the head, while B2 and ST
  // carry their own ticket and open under their own key.
  const Case cases[] = {{kKynEncNone, {}, platform::Data(16, 0)},
                        {kKynEncB2, *keys.b2, *keys.b2Key},
                        {kKynEncWellKnownZeroKey, {}, platform::Data(16, 0)},
                        {kKynEncST, *keys.st, *keys.stKey}};
  for (const auto& c : cases) {
    auto p = packer(c.enc);
    p->setFlag(0x9);
    ASSERT_TRUE(p->doPack(platform::dataFromString("body")));
    auto packet = p->generateRequestData();
    ASSERT_TRUE(packet) << int(c.enc);
    KynPacketHead head;
    auto up = kyntest::openRequest(*packet, c.key, &head);
    ASSERT_TRUE(up) << int(c.enc);
    EXPECT_EQ(*up, p->upStream());
    EXPECT_EQ(head.enc, c.enc);
    EXPECT_EQ(head.ticket, c.ticket);
    EXPECT_EQ(head.seqNo, 77u);
    EXPECT_EQ(head.uin, 10001u);
    EXPECT_EQ(head.appId, 1000005u);
    // The flag set as 0x9 reads back as 0x1009 in the head, so the packer adds bit 0x1000 to the
    // flag it was given.
    EXPECT_EQ(head.flag, 0x1009u);
  }
}

// A 15-byte B2 key makes generateRequestData fail; the trace gives only the length, and the next
// check confirms the key's hex appears nowhere in it.
TEST_F(RequestDataPackerTest, MissingOrMalformedKeysAreTracedWithoutTheKey) {
  keys.b2Key = platform::Data(15, 0xAB);
  kyntest::installKeys(keys);
  auto p = packer(kKynEncB2);
  ASSERT_TRUE(p->doPack(platform::dataFromString("x")));
  EXPECT_FALSE(p->generateRequestData());
  EXPECT_EQ(p->traceString()->trace(), "B2 Length is Error b2 length:15|");
  EXPECT_EQ(p->traceString()->trace().find(platform::hexString(*keys.b2Key)), std::string::npos);

  keys.b2.reset();
  keys.stKey.reset();
  kyntest::installKeys(keys);
  // The trace is reset first so that only this call's message is compared.
  p->traceString()->reset();
  EXPECT_FALSE(p->generateRequestData());
  EXPECT_EQ(p->traceString()->trace(), "no B2|");
  EXPECT_FALSE(packer(kKynEncST)->generateRequestData());
  // An ST key longer than 16 bytes is used with its first 16.
  keys.stKey = key(0x30);
  keys.stKey->push_back(0xFF);
  kyntest::installKeys(keys);
  auto st = packer(kKynEncST);
  ASSERT_TRUE(st->doPack(platform::dataFromString("x")));
  auto packet = st->generateRequestData();
  ASSERT_TRUE(packet);
  EXPECT_TRUE(kyntest::openRequest(*packet, key(0x30)));
}

TEST_F(RequestDataPackerTest, LongIdentifierCanBeLeftOutUntilTheNextPack) {
  auto p = packer();
  ASSERT_TRUE(p->doPack(platform::dataFromString("x")));
  const uint32_t session = p->upStream().sessionID;
  // Xua, DeviceInfo and the token key are emptied, but the token type and session id stay, and the
  // packet generated now carries the emptied fields; the next doPack fills them again.
  p->clearLongIndetifier();
  auto up = p->upStream();
  EXPECT_TRUE(up.Xua.empty());
  EXPECT_TRUE(up.DeviceInfo.empty());
  EXPECT_TRUE(up.Token.Key.empty());
  EXPECT_EQ(up.Token.Type, 64);
  EXPECT_EQ(up.sessionID, session);
  auto packet = p->generateRequestData();
  ASSERT_TRUE(packet);
  EXPECT_TRUE(kyntest::openRequest(*packet, *keys.b2Key)->Xua.empty());
  ASSERT_TRUE(p->doPack(platform::dataFromString("x")));
  EXPECT_FALSE(p->upStream().Xua.empty());
  // updateA2Data takes the ticket afresh.
  keys.a2 = platform::dataFromString("A2-NEW");
  kyntest::installKeys(keys);
  // The provider is read again, so the token key changes and the session id is recomputed from the
  // new ticket.
  p->updateA2Data();
  EXPECT_EQ(p->upStream().Token.Key, kyntest::chars("A2-NEW"));
  EXPECT_NE(p->upStream().sessionID, session);
}

TEST_F(RequestDataPackerTest, RetryRecordIsCopied) {
  auto p = packer();
  HXP_PROTOCAL::RetryInfo retry;
  retry.Flag = 1;
  retry.RetryCount = 2;
  retry.PkgId = 123456789012LL;
  p->setRetryInfo(retry);
  // With no body, BusiBuff stays empty while the retry record comes through equal in every field.
  ASSERT_TRUE(p->doPack(std::nullopt));
  EXPECT_EQ(p->upStream().retryinfo, retry);
  EXPECT_TRUE(p->upStream().BusiBuff.empty());
}

}  // namespace
