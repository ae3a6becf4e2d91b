/*
 * Exercises the envelope layer. AnaUvoWrapHelper wraps a request package into a length-prefixed
 * UniPacket with servant, function and an attribute map holding the request struct under a key. It
 * seals any body by compression and cipher, and it unwraps reply envelopes into responses,
 * reporting failures as coded AnalyticsErrors. AnaProtocolDataRegister maps reply commands to the
 * class that reads the opened body, and refuses duplicates and classes lacking the read protocol.
 * The fixture's devserver acts as the other side: it decodes requests and builds sealed replies,
 * and the runtime's shared uvo::UniPacket checks byte compatibility.
 */
#include <gtest/gtest.h>

#include <string>

#include "Brio/uvo/UniPacket.h"
#include "crashreport/analyticsuvo/UniPacket.h"
#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/protocol/ResponsePackage.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "crashreport/userinfo/AnaUserInfoPackage.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "crashreport/util/AnaZipUtil.h"
#include "crashreport/util/GZipAnaZipUtil.h"
#include "devserver/crashreport/CrashReportServer.h"

namespace {

// Hex of raw data, to compare whole envelopes with expected byte strings.
std::string hexOf(const platform::Data& data) {
  return platform::hexString(data);
}

// Hex of a text's bytes, for splicing string fields into expected envelopes.
std::string hexText(const std::string& text) {
  return platform::hexString(platform::dataFromString(text));
}

// A cmd 200 request with no body; xua is set so its field 8 is non-empty in the byte-exact layout.
std::shared_ptr<NSRequestPackage> queryRequest() {
  auto request = NSRequestPackage::initWithData("a", "1", "s", "v", 200, nullptr);
  request->xua = "10000";
  return request;
}

// A reply envelope around the response, under the given attribute and type names.
platform::Data replyEnvelope(const common::ResponsePackage& response, const std::string& name = "detail",
                             const std::string& type = "common.ResponsePackage") {
  // Builds a reply the way a server would: the response struct is written at tag 0 and its bytes
  // are stored under attributes[name][type]. Callers can supply a mismatched name or type to
  // provoke decode errors.
  analyticsuvo::UniPacket packet;
  packet.sServantName = "upload";
  packet.sFuncName = "access";
  analyticstarn::OutputStream out;
  out.write(response, 0);
  packet.attributes()._data[name][type].assign(out.buffer(), out.buffer() + out.length());
  std::vector<char> bytes;
  packet.encode(bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

// Adds nothing to the fixture; it only groups these tests under their own name.
class EnvelopeTest : public CrashReportTest {};

}  // namespace

// The request envelope, laid out field by field: length, packet fields 1 to 10, the attribute map
// with the one "detail" entry, and the request struct in it.
TEST_F(EnvelopeTest, RequestWithoutBodyIsByteExact) {
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  auto bytes = helper.createReqData(*queryRequest(), std::string("detail"), std::string("upload"),
                                    std::string("access"), 2, 1, std::string("%t&Gz?m+"), &error);
  // On failure the error is filled in, and its description is printed with the assertion.
  ASSERT_TRUE(bytes) << error->description;

  std::string request =  // common::RequestPackage as a struct at tag 0
      "0a"
      "0002"  // 0 platformId 2
      "160161"
      "260131"
      "360173"
      "460176"  // 1-4 "a" "1" "s" "v"
      "5100c8"  // 5 cmd 200 (two bytes)
      "6d000c"  // 6 empty bytes
      "7600"    // 7 hardwareOs ""
      "8605" +
      hexText("10000") +  // 8 xua
      "9c"
      "ac"  // 9, 10: 0
      "b600"
      "c600"
      "d600"  // 11-13 ""
      "0b";
  // The expected bytes are hex, two characters per byte, so halving gives the byte count. The
  // single-byte length written below relies on the struct staying under 256 bytes.
  size_t requestLength = request.size() / 2;
  std::string inner = "0615" + hexText("common.RequestPackage") + "1d00" + "00" +
                      platform::hexString(platform::Data{static_cast<uint8_t>(requestLength)}) + request;
  // The attribute map holds one entry, "detail", whose inner map has the type name and then the
  // length-prefixed request struct.
  std::string attributes = "0800010606" + hexText("detail") + "180001" + inner;
  size_t attributesLength = attributes.size() / 2;
  std::string packet =
      "1002"
      "2c"
      "3c"
      "4c"  // version 2, types 0, request id 0
      "5606" +
      hexText("upload") +           // servant
      "6606" + hexText("access") +  // function
      "7d0000" + platform::hexString(platform::Data{static_cast<uint8_t>(attributesLength)}) + attributes +
      "8c"
      "980c"
      "a80c";  // time-out 0, empty maps
  // The leading length counts its own 4 bytes as well: a packet of N bytes gets prefix N + 4.
  size_t total = packet.size() / 2 + 4;
  char length[17];
  // %08x gives the length as eight hex digits, most significant first, matching a 4-byte
  // big-endian prefix.
  std::snprintf(length, sizeof length, "%08x", static_cast<unsigned>(total));
  EXPECT_EQ(hexOf(*bytes), std::string(length) + packet);
}

// The SDK's envelopes are the runtime's shared template-form envelope: what the SDK writes reads
// back through uvo::UniPacket and writes again byte for byte.
TEST_F(EnvelopeTest, SharedEnvelopeRoundTripsTheSdkBytes) {
  auto payload = std::make_shared<AnaUserInfoPackage>();
  payload->guid = "G";
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  std::vector<platform::Data> fixtures;
  fixtures.push_back(*helper.createReqData(*queryRequest(), std::string("detail"), std::string("upload"),
                                           std::string("access"), 2, 1, std::string("%t&Gz?m+"), &error));
  // A cmd 110 request with a user-info body, so the round trip also covers a sealed body.
  fixtures.push_back(*helper.createReqData(*NSRequestPackage::initWithData("a", "1", "s", "v", 110, payload),
                                           std::string("detail"), std::string("upload"), std::string("access"), 2,
                                           1, std::string("%t&Gz?m+"), &error));
  common::ResponsePackage response;
  response.result = 3;
  response.sBuffer = {'x', 'y'};
  fixtures.push_back(replyEnvelope(response));
  for (const auto& bytes : fixtures) {
    uvo::UniPacket<> packet;
    // Each envelope is decoded by the shared template UniPacket and encoded again; identical bytes
    // show both sides use one layout.
    packet.decode(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(packet.sServantName, "upload");
    std::vector<char> again;
    packet.encode(again);
    EXPECT_EQ(platform::Data(again.begin(), again.end()), bytes);
  }
}

TEST_F(EnvelopeTest, RequestIdsCountEnvelopesAndBodiesAreAlwaysSealed) {
  auto payload = std::make_shared<AnaUserInfoPackage>();
  payload->guid = "G";
  auto request = NSRequestPackage::initWithData("a", "1", "s", "v", 110, payload);
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  // A wrap asking for no compression and no cipher still seals the body under the default key.
  for (int32_t expectedId = 0; expectedId < 3; ++expectedId) {
    auto bytes = helper.createReqData(*request, std::string("detail"), std::string("upload"), std::string("access"), -1,
                                      -1, std::string("whatever"), &error);
    ASSERT_TRUE(bytes);
    // The devserver opens the envelope and the sealed body, exposing the request id, the package's
    // zip and cipher types, and the decoded user info.
    auto decoded = server->decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->requestId, expectedId);
    EXPECT_EQ(decoded->package.encryType, 1);
    EXPECT_EQ(decoded->package.zipType, 2);
    ASSERT_TRUE(decoded->userInfo);
    EXPECT_EQ(decoded->userInfo->guid, "G");
  }
}

TEST_F(EnvelopeTest, WrapFailuresReportTheirCodes) {
  AnaUvoWrapHelper helper;
  struct Case {
    // An unset key, servant or function is caught before encoding with code 8. An empty servant
    // passes that check but fails in the packet encoder with code 7.
    std::optional<std::string> key, servant, func;
    int64_t code;
    std::string description;
  } cases[] = {
      {std::nullopt, std::string("upload"), std::string("access"), 8, "error requestKey is nil "},
      {std::string("detail"), std::nullopt, std::string("access"), 8, "error requestServant is nil "},
      {std::string("detail"), std::string("upload"), std::nullopt, 8, "error requestFunc is nil "},
      {std::string("detail"), std::string(""), std::string("access"), 7,
       "error encode req packet ServantName must not be empty"},
  };
  for (const auto& c : cases) {
    std::optional<AnalyticsError> error;
    EXPECT_FALSE(
        helper.createReqData(*queryRequest(), c.key, c.servant, c.func, 2, 1, std::string("%t&Gz?m+"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->description, c.description);
  }
  // A body with a request key the cipher refuses does not go out.
  auto body = NSRequestPackage::initWithData("a", "1", "s", "v", 110, std::make_shared<AnaUserInfoPackage>());
  std::optional<AnalyticsError> error;
  // A body exists, so sealing runs; the cipher refuses this request key and the wrap fails with
  // code 5.
  EXPECT_FALSE(helper.createReqData(*body, std::string("detail"), std::string("upload"), std::string("access"), 2, 1,
                                    std::string("short"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->description, "error encrypt or zip data");
}

TEST_F(EnvelopeTest, RepliesDecodeOrFailWithTheirCodes) {
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaLocalStrategy>(300);
  const std::string key = "Yq]w=N;p";
  platform::Data body = platform::dataFromString("plain body");
  // Zipped with type 2 and then ciphered under a key different from the one createRspData
  // receives, so opening it fails.
  auto sealed = AnaEncryptUtil::enCryptDES(*AnaZipUtil::getAnaZipUtil(2)->zip(body), key);

  struct Case {
    std::string name;
    platform::Data bytes;
    std::optional<int64_t> code;
    std::string description;
  };
  common::ResponsePackage plain;
  plain.result = 0;
  plain.cmd = 0;
  plain.sBuffer.assign(body.begin(), body.end());
  // Types of -1 mark the body as neither zipped nor ciphered, so it passes through unchanged.
  plain.encryType = -1;
  plain.zipType = -1;
  common::ResponsePackage noTypes = plain;
  // Types of 0 select no zip or cipher util, which is reported as code 5.
  noTypes.encryType = 0;
  noTypes.zipType = 0;
  common::ResponsePackage wrongKey;
  wrongKey.sBuffer.assign(sealed->begin(), sealed->end());
  wrongKey.encryType = 1;
  wrongKey.zipType = 2;
  // Seven cases: three bytes are too short for an envelope; a mismatched type or a missing key
  // fails with code 7; a "?" type is accepted; the plain body decodes with no class registered for
  // cmd 0, so the response has no body object.
  std::vector<Case> cases = {
      {"short", platform::Data{0, 0, 4}, 7, "error decode rsp packet packet length too short"},
      {"other type", replyEnvelope(plain, "detail", "common.Other"), 7,
       "error decode rsp packet UniAttribute type match fail,key:detail,type:common.ResponsePackage,may "
       "be:common.Other"},
      {"other name", replyEnvelope(plain, "other"), 7,
       "error decode rsp packet UniAttribute not found key:detail,type:common.ResponsePackage"},
      {"question mark type", replyEnvelope(plain, "detail", "?"), std::nullopt, ""},
      {"no types", replyEnvelope(noTypes), 5, "error got encrypt util"},
      {"wrong key", replyEnvelope(wrongKey), 5, "error encrypt or zip data"},
      {"plain", replyEnvelope(plain), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // A fresh helper for each case, so no state carries over between cases.
    AnaUvoWrapHelper helper;
    std::optional<AnalyticsError> error;
    auto response = helper.createRspData(c.bytes, std::string("detail"), std::string("%t&Gz?m+"), &error);
    if (c.code) {
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->code, *c.code) << c.name;
      EXPECT_EQ(error->description, c.description) << c.name;
    } else {
      EXPECT_FALSE(error) << c.name;
      ASSERT_TRUE(response) << c.name;
      EXPECT_EQ(response->cmd, 0) << c.name;
      EXPECT_FALSE(response->sBuffer) << c.name;
    }
  }
}

TEST_F(EnvelopeTest, ReplyBodiesAreOpenedAndReadByTheirRegisteredClass) {
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaLocalStrategy>(300);
  strategy::CommonStrategy wire;
  wire.queryInterval = 2;
  wire.url = "http://127.0.0.1/analytics/upload";
  wire.moduleStrategys.resize(1);
  wire.moduleStrategys[0].moduleKey = 3;
  analyticstarn::OutputStream out;
  wire.writeTo(out);
  platform::Data body(out.buffer(), out.buffer() + out.length());
  // A sealed reply for cmd 300, which was registered above for AnaLocalStrategy, with gateway IP
  // and server time set.
  auto bytes = CrashReportServer::encodeReply(7, 0, 300, body, "Yq]w=N;p", "10.1.2.3", 1767225600000);
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  // No request key is given, yet the reply from encodeReply still opens.
  auto response = helper.createRspData(bytes, std::string("detail"), std::nullopt, &error);
  ASSERT_FALSE(error) << error->description;
  EXPECT_EQ(response->cmd, 300);
  EXPECT_EQ(response->gateWayIp, "10.1.2.3");
  EXPECT_EQ(response->serverTime, 1767225600000);
  // The opened body is read by the class registered for cmd 300.
  auto strategy = std::dynamic_pointer_cast<AnaLocalStrategy>(response->sBuffer);
  ASSERT_TRUE(strategy);
  EXPECT_EQ(strategy->queryInterval(), 2);
  EXPECT_TRUE(strategy->isModuleEnabled(3));
  EXPECT_TRUE(strategy->enforceQuery());  // absent bools read as true

  // A command without a registered class: a response without body, and the log names it.
  LogCapture log;
  // Command 999 has no registered class.
  auto unknown = CrashReportServer::encodeReply(8, 0, 999, body, "Yq]w=N;p", "", 0);
  std::optional<AnalyticsError> unknownError;
  auto bare = helper.createRspData(unknown, std::string("detail"), std::nullopt, &unknownError);
  EXPECT_FALSE(unknownError);
  EXPECT_EQ(bare->cmd, 999);
  EXPECT_FALSE(bare->sBuffer);
  EXPECT_TRUE(log.contains("ERROR: SDK internal err, not regist response analyze for type 999"));
}

// A reply that says it is not enciphered is still inflated only up to the cap.
TEST_F(EnvelopeTest, AnUnencipheredCompressedReplyIsBounded) {
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaLocalStrategy>(300);
  GZipAnaZipUtil gzip;
  // All-zero data compresses to a small body, but inflating it would exceed kMaxInflatedBytes by
  // one byte.
  auto bomb = gzip.zip(platform::Data(GZipAnaZipUtil::kMaxInflatedBytes + 1, 0));
  ASSERT_TRUE(bomb);
  common::ResponsePackage response;
  response.cmd = 300;
  response.encryType = -1;
  response.zipType = 2;
  response.sBuffer.assign(bomb->begin(), bomb->end());
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  // Enciphering is switched off, so only the inflate cap stops this body; the reply fails with
  // code 5.
  auto parsed = helper.createRspData(replyEnvelope(response), std::string("detail"), std::nullopt, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 5);
}

TEST_F(EnvelopeTest, RegistryKeepsTheFirstClassAndRefusesClassesWithoutTheProtocol) {
  auto& registry = AnaProtocolDataRegister::sharedInstance();
  LogCapture log;
  EXPECT_TRUE(registry.registResponseObjectType<AnaLocalStrategy>(300));
  // A second registration for 300 is refused and the first class stays.
  EXPECT_FALSE(registry.registResponseObjectType<AnaLocalStrategy>(300));
  // AnaUserInfoPackage lacks the response-reading protocol, so it is refused, logged, and 301
  // stays unregistered.
  EXPECT_FALSE(registry.registResponseObjectType(
      "AnaUserInfoPackage", [] { return std::make_shared<AnaUserInfoPackage>(); }, 301));
  EXPECT_TRUE(
      log.contains("ERROR: AnaProtocolDataRegister::: clazz AnaUserInfoPackage did not implemnt protocol "
                   "AnaLocalObjInitWithUvoProtocol"));
  EXPECT_FALSE(registry.getResponseObjectType(301));
  // Request types have their own registry; its key list holds only 110.
  EXPECT_TRUE(registry.registRequestObjectType<AnaUserInfoPackage>(110));
  EXPECT_EQ(registry.getRequestObjectTypeKeys(), std::vector<int32_t>{110});
}
