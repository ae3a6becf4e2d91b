// The network service's wire structures: golden bytes of the worked examples, required fields,
// resets on reading, the inflate caps, the packet-body algorithms and the push order.

#include <gtest/gtest.h>
#include <zlib.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_LOG.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/HxpKeys.h"
#include "Brio/hxp/HxpPacketBody.h"
#include "Brio/hxp/PUSHAPI.h"
#include "Brio/tests/BrioTestSupport.h"
#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Log.h"

using namespace brio_test;

namespace {

// PackUvo takes the capacity in length and leaves the written length there. On any nonzero code
// the test fails and an empty string comes back, so a golden comparison fails too instead of
// reading unwritten bytes.
template <typename T>
std::string packed(const T& value, int32_t capacity = 4096) {
  std::vector<char> buffer(static_cast<size_t>(capacity));
  int32_t length = capacity;
  int32_t code = PackUvo(value, buffer.data(), length);
  EXPECT_EQ(code, 0);
  return code == 0 ? hex(buffer.data(), static_cast<size_t>(length)) : "";
}

// Returns UnpackUvo's result code unchanged, so callers compare it with 0, -1, -101, -103 or -104.
template <typename T>
int32_t unpack(const std::string& hexText, T& value) {
  platform::Data bytes = brio_test::bytes(hexText);
  return UnpackUvo(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), value);
}

// Both steps must answer 0. Only the written length is unpacked, and the result goes back for an
// operator== comparison, so every field set by the caller must survive the trip.
template <typename T>
T roundTrip(const T& value) {
  std::vector<char> buffer(65536);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(value, buffer.data(), length), 0);
  T back;
  EXPECT_EQ(UnpackUvo(buffer.data(), length, back), 0);
  return back;
}

std::vector<char> zlibCompress(const std::vector<char>& plain) {
  // compressBound gives the most that compress can need for this input. compress then writes the
  // real length back into length, which the resize keeps.
  std::vector<char> out(compressBound(plain.size()));
  uLongf length = out.size();
  compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  out.resize(length);
  return out;
}

// Installs a platform log sink that drops every line for the scope of a test and clears the sink
// on destruction, so expected failures that log stay out of the output.
struct QuietLog {
  QuietLog() {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
  }
  ~QuietLog() { platform::setLogSink(nullptr); }
};

}  // namespace

TEST(HxpStructures, GoldenBytesOfTheWorkedExamples) {
  // A default-constructed upstream must pack to exactly these bytes, so a change to any field's
  // tag, order or default shows up here.
  EXPECT_EQ(
      packed(HXP_PROTOCAL::HxpUpstream{}),
      "0C 1C 2C 36 00 46 00 56 00 6A 0C 1D 00 0C 28 0C 0B 7A 0C 1C 2C 3D 00 0C 0B 8D 00 0C 9D 00 0C AC BC CA 0C 1C "
      "2C 0B");

  HXP_PROTOCAL::HxpUpstream up;
  up.sessionID = 0x7FFFFFFF;
  // sessionID is tried on either side of the signed 32-bit limit, and the expected bytes differ in
  // length there. So 0x80000000 must be written from its unsigned value, not wrapped to a negative
  // one.
  EXPECT_NE(packed(up).find("AC B2 7F FF FF FF CA"), std::string::npos);
  up.sessionID = 0x80000000u;
  EXPECT_NE(packed(up).find("AC B3 00 00 00 00 80 00 00 00 CA"), std::string::npos);

  uvo::UniAttribute<> extra;
  HXP_PROTOCAL::HxpBusiControl control;
  control.CompressFlag = 1;
  control.OriginLength = 1000;
  control.AcceptCompress = 1;
  extra.put(HxpKeys::kBusiCompCtl, control);
  // The entry is read back under the name "busiCompCtl" and the structure's type name, the two
  // keys of the set's map.
  EXPECT_EQ(hex(extra._data["busiCompCtl"]["HXP_PROTOCAL.HxpBusiControl"]), "0A 00 01 11 03 E8 20 01 0B");

  HXP_PROTOCAL::mobile_get_config_req config;
  config.Scene = 2;
  EXPECT_EQ(packed(config), "0C 10 02 26 00");

  // Default-constructed requests pin the defaults of these two commands byte for byte.
  EXPECT_EQ(packed(HXP_SERVICE::KynCmdPushRegisterReq{}), "0D 00 0C 1D 00 0C 20 01 30 01 4C 5C 66 00 70 01 86 00");
  EXPECT_EQ(packed(HXP_SERVICE::KynCmdHeartBeat{}), "0D 00 0C 1C 2A 0C 1C 2C 0B 36 00 4C");

  HXP_SERVICE::KynCmdHandShakeReq handshake;
  handshake.RequireRedirect = 1;
  handshake.ConnInfo.IpPrinciple = 1;
  handshake.ConnInfo.ApnType = 4;
  EXPECT_EQ(packed(handshake), "00 01 1A 00 01 10 04 2C 0B");

  PUSHAPI::PushRsp ack;
  ack.Uid = {1, 2};
  // PushTime above the signed 32-bit limit checks the unsigned path again, here inside a push
  // acknowledgement.
  ack.PushTime = 0x80000000u;
  EXPECT_EQ(packed(ack), "0D 00 00 02 01 02 13 00 00 00 00 80 00 00 00 36 00 4C 56 00");

  // The client's address goes out with only ClientIpv6Len of its 16 bytes.
  HXP_PROTOCAL::HxpClientIpInfo address;
  address.ClientIpv6Len = 2;
  address.ClientIpv6[0] = 0x20;
  address.ClientIpv6[1] = 0x01;
  EXPECT_EQ(packed(address), "0C 1C 2C 3D 00 00 02 20 01");
  // Packing the shortened address and reading it back must still compare equal to the original.
  EXPECT_EQ(roundTrip(address), address);
}

TEST(HxpStructures, BodiesOverTheirArrayFail) {
  HXP_PROTOCAL::HxpUpstream up;
  up.Xua.assign(5000, 'x');
  char buffer[4096];
  int32_t length = sizeof buffer;
  // A 5000-character Xua cannot fit in 4096 bytes. PackUvo answers -100 and leaves length at the
  // capacity given, so a partial write is never reported as a result.
  EXPECT_EQ(PackUvo(up, buffer, length), -100);
  EXPECT_EQ(length, 4096);
}

TEST(HxpStructures, MissingRequiredFieldsGiveMinus103) {
  QuietLog quiet;
  const std::string downstream = "00 07 11 01 2C 2C 30 01 46 08 6B 79 6E 2E 70 75 73 68 5D 00 00 01 AB 6D 00 0C";
  HXP_PROTOCAL::HxpDownstream down;
  ASSERT_EQ(unpack(downstream, down), 0);
  EXPECT_EQ(down.Seq, 7);
  EXPECT_EQ(down.Uin, 300);
  EXPECT_EQ(down.KynCode, 0);
  EXPECT_EQ(down.BizCode, 1);
  EXPECT_EQ(down.ServiceCmd, "kyn.push");
  EXPECT_EQ(down.BusiBuff, std::vector<char>{static_cast<char>(0xAB)});
  EXPECT_TRUE(down.Extra.empty());
  // Extra empty still needs its field.
  HXP_PROTOCAL::HxpDownstream noExtra;
  // Dropping the last nine characters of the hex text removes the final three bytes together with
  // the space before them.
  EXPECT_EQ(unpack(downstream.substr(0, downstream.size() - 9), noExtra), -103);
  // A field of the wrong wire type, and a value cut short.
  HXP_PROTOCAL::HxpDownstream wrong;
  // The codes match the UnpackUvo cases elsewhere: -101 for a field of the wrong wire type and -1
  // for bytes that end inside a value.
  EXPECT_EQ(unpack("06 00", wrong), -101);
  HXP_PROTOCAL::HxpDownstream cut;
  EXPECT_EQ(unpack("00 07 11 01", cut), -1);

  // Each lambda builds a fresh value, so no case sees fields left by another. Every case must
  // answer -103.
  struct Case {
    const char* name;
    std::function<int32_t()> unpack;
  } cases[] = {
      {"KynCmdLogControlReq without tag 2",
       [] {
         HXP_LOG::KynCmdLogControlReq v;
         return unpack("0C 10 03 30 3C", v);
       }},
      {"KynCmdLogUploadReq without tag 6",
       [] {
         HXP_LOG::KynCmdLogUploadReq v;
         return unpack("0C 10 01 20 02 3C 4C 5C", v);
       }},
      {"KynCmdHandShakeRsp without tag 0",
       [] {
         HXP_SERVICE::KynCmdHandShakeRsp v;
         return unpack("20 01", v);
       }},
      {"KynCmdSettingRsp without tag 0",
       [] {
         HXP_SERVICE::KynCmdSettingRsp v;
         return unpack("16 01 61", v);
       }},
      {"Push whose message lacks its Data",
       [] {
         PUSHAPI::Push v;
         return unpack("29 00 01 0A 00 05 0B", v);
       }},
      {"HxpBusiControl without AcceptCompress",
       [] {
         HXP_PROTOCAL::HxpBusiControl v;
         return unpack("00 01 11 03 E8", v);
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.unpack(), -103) << c.name;

  HXP_LOG::KynCmdLogUploadReq upload;
  // With tag 6 present the same upload request reads. MaxLogLines is expected to read as zero.
  ASSERT_EQ(unpack("0C 10 01 20 02 3C 4C 52 0A 00 00 01 6C", upload), 0);
  EXPECT_EQ(upload.Priority, 1);
  EXPECT_EQ(upload.ReportLogLevel, 2);
  EXPECT_EQ(upload.Ip, 0x0A000001);
  EXPECT_EQ(upload.MaxLogLines, 0);
}

TEST(HxpStructures, ReadingResetsScalarsAndKeepsAbsentContainers) {
  HXP_SERVICE::KynCmdLoginRsp answer;
  answer.Uid = "stale";
  answer.GtKeyB2 = {1};
  ASSERT_EQ(unpack("1D 00 00 01 07", answer), 0);
  EXPECT_EQ(answer.Uid, "");                        // strings are reset
  EXPECT_EQ(answer.GtKeyB2, std::vector<char>{1});  // absent byte vectors keep what they held
  EXPECT_EQ(answer.B2, std::vector<char>{7});

  PUSHAPI::Push push;
  push.PushTime = 99;
  // Reading zero bytes into a Push succeeds, so no top-level field of Push is required. PushTime
  // still drops from 99 to 0, so its scalars are cleared before reading.
  ASSERT_EQ(unpack("", push), 0);
  EXPECT_EQ(push.PushTime, 0u);
}

// These round trips cover unsigned values above the signed 32-bit limit, a 64-bit Accepty of
// 5000000000, a map holding an empty byte vector, and lists of nested structures.
TEST(HxpStructures, ReadStructuresRoundTrip) {
  PUSHAPI::Push push;
  push.Uid = {1, 2, 3};
  push.PushTime = 0x80000001u;
  PUSHAPI::STMsg message;
  message.MsgTime = 0xFFFFFFFFu;
  message.Data = {'h', 'i'};
  message.Reserved3 = 0x90000000u;
  push.MsgList = {message, message};
  EXPECT_EQ(roundTrip(push), push);

  HXP_SERVICE::KynCmdHandShakeRsp handshake;
  handshake.Reserved0 = 1;
  HXP_SERVICE::KynIpInfo address;
  address.Ip = 0x0A000001;
  address.Port = static_cast<short>(14000);
  address.Apn = 4;
  address.Remark = "r";
  handshake.RedirectList = {address};
  handshake.RedirectProtocol = 1;
  handshake.ClientInfo = "a/b/c/d/carrier";
  EXPECT_EQ(roundTrip(handshake), handshake);

  HXP_SERVICE::KynCmdServerListRsp servers;
  servers.OptimumIpList = {address, address};
  servers.SpeedTestIpList = {address};
  EXPECT_EQ(roundTrip(servers), servers);

  HXP_PROTOCAL::mobile_get_config_rsp config;
  config.Config = {{"a", {1}}, {"b", {}}};
  config.Cookie = "c";
  EXPECT_EQ(roundTrip(config), config);

  HXP_SERVICE::KynCmdGetTestSpeedIpListRsp testList;
  HXP_SERVICE::KynSpeedTestIpInfo testAddress;
  testAddress.Ip = 0x0A000001;
  testAddress.Domain = "d";
  testAddress.Port = 80;
  testList.IpList = {testAddress};
  EXPECT_EQ(roundTrip(testList), testList);

  HXP_SERVICE::KynCmdSpeed4TestReq report;
  HXP_SERVICE::KynReportTestIpInfo tested;
  tested.Ret = 1;
  tested.TimeCost.Connect = 1;
  tested.TimeCost.Accepty = 5000000000LL;
  report.ReportList = {tested};
  EXPECT_EQ(roundTrip(report), report);

  HXP_PROTOCAL::HxpUpstream up;
  up.Token.ext_key = {{1, {9}}};
  up.retryinfo.Flag = 200;
  up.retryinfo.RetryCount = 40000;
  up.flag = 0xFFFFFFFFu;
  EXPECT_EQ(roundTrip(up), up);
}

// The cap itself round trips. One above it, -1 and 2^40 all pack with code 0 but unpack as -104,
// so the cap is enforced on reading, not on writing.
TEST(HxpStructures, InflatedLengthsAreCapped) {
  QuietLog quiet;
  HXP_PROTOCAL::HxpBusiControl control;
  control.CompressFlag = 1;
  control.OriginLength = HXP_PROTOCAL::kMaxInflatedLength;
  EXPECT_EQ(roundTrip(control), control);
  for (long long length : {static_cast<long long>(HXP_PROTOCAL::kMaxInflatedLength) + 1, -1LL, 1LL << 40}) {
    control.OriginLength = length;
    std::vector<char> buffer(64);
    int32_t size = 64;
    ASSERT_EQ(PackUvo(control, buffer.data(), size), 0);
    HXP_PROTOCAL::HxpBusiControl back;
    EXPECT_EQ(UnpackUvo(buffer.data(), size, back), -104) << length;
  }

  // A downstream announcing a body beyond the cap is refused before anything is allocated.
  uvo::UniAttribute<> extra;
  // The control entry is placed straight into _data under the name and type name that
  // downstreamBody looks up. The three-byte body is never inflated, because the exception comes
  // first.
  extra._data["busiCompCtl"]["HXP_PROTOCAL.HxpBusiControl"] = chars("0A 00 01 13 00 00 00 01 00 00 00 00 2C 0B");
  HXP_PROTOCAL::HxpDownstream down;
  down.BusiBuff = {1, 2, 3};
  extra.encode(down.Extra);
  EXPECT_THROW(HXP_PROTOCAL::HxpPacketBody::downstreamBody(down), tarn::BrioDecodeInvalidValue);

  uvo::UniAttribute<> heartbeat;
  // heartbeatConfig checks kConfInfoRspLen against the same cap before it touches the two-byte
  // body.
  heartbeat.put(HxpKeys::kConfInfoRspLen, static_cast<int>(HXP_PROTOCAL::kMaxInflatedLength + 1));
  heartbeat.put(HxpKeys::kConfInfoRsp, std::vector<char>{1, 2});
  EXPECT_THROW(HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(heartbeat), tarn::BrioDecodeInvalidValue);
}

TEST(HxpPacketBody, UpstreamIsFilledInOrderWithCompression) {
  HXP_PROTOCAL::UpstreamContent content;
  content.seq = 5;
  content.appid = 1000005;
  content.uin = 12345;
  content.serviceCmd = "twyn.cgireq";
  content.deviceInfo = "dev";
  content.networkType = "wifi";
  content.body = std::vector<char>(1000, 'a');
  content.uploadCompress = 1;
  content.downloadCompress = 1;
  content.a2 = std::vector<char>{4, 5};
  content.sessionID = 77;
  // makeUpstream copies the content's fields into the upstream and compresses the 1000-byte body.
  // The test checks this through inflate with the original length and through the control entry
  // encoded into Extra.
  HXP_PROTOCAL::HxpUpstream up = HXP_PROTOCAL::HxpPacketBody::makeUpstream(content);
  EXPECT_EQ(up.Seq, 5);
  // The device string is the device info followed by "&network=" and the network type.
  EXPECT_EQ(up.DeviceInfo, "dev&network=wifi");
  EXPECT_EQ(up.Xua, "");
  // Supplying a2 gives the token its key and a Type of 64. The tiny case below, without a2, leaves
  // Type at 0.
  EXPECT_EQ(up.Token.Type, 64);
  EXPECT_EQ(up.Token.Key, (std::vector<char>{4, 5}));
  EXPECT_EQ(up.sessionID, 77u);
  EXPECT_LT(up.BusiBuff.size(), 1000u);
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::inflate(up.BusiBuff, 1000), std::vector<char>(1000, 'a'));
  uvo::UniAttribute<> extra;
  extra.decode(up.Extra);
  HXP_PROTOCAL::HxpBusiControl control;
  extra.get(HxpKeys::kBusiCompCtl, control);
  EXPECT_EQ(control.CompressFlag, 1);
  EXPECT_EQ(control.OriginLength, 1000);
  EXPECT_EQ(control.AcceptCompress, 1);

  // A body that does not fit twice its length compressed goes plain, the flag cleared.
  QuietLog quiet;
  HXP_PROTOCAL::UpstreamContent tiny;
  tiny.body = std::vector<char>{'x'};
  tiny.uploadCompress = 1;
  HXP_PROTOCAL::HxpUpstream plain = HXP_PROTOCAL::HxpPacketBody::makeUpstream(tiny);
  EXPECT_EQ(plain.BusiBuff, std::vector<char>{'x'});
  // makeUpstream clears uploadCompress in the content it is handed, so the caller's copy records
  // that the body went uncompressed.
  EXPECT_EQ(tiny.uploadCompress, 0);
  EXPECT_EQ(hex(plain.Extra), "08 0C");  // no flag left: no busiCompCtl
  EXPECT_EQ(plain.DeviceInfo, "");
  EXPECT_EQ(plain.Token.Type, 0);
}

TEST(HxpPacketBody, DownstreamBodiesAndHeartbeatConfiguration) {
  HXP_PROTOCAL::HxpDownstream down;
  down.BusiBuff = {1, 2, 3};
  // A downstream with no Extra passes its body through unchanged.
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::downstreamBody(down), down.BusiBuff);

  std::vector<char> plain(3000, 'z');
  uvo::UniAttribute<> extra;
  HXP_PROTOCAL::HxpBusiControl control;
  control.CompressFlag = 1;
  control.OriginLength = 3000;
  extra.put(HxpKeys::kBusiCompCtl, control);
  extra.encode(down.Extra);
  down.BusiBuff = zlibCompress(plain);
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::downstreamBody(down), plain);

  down.BusiBuff = {1, 2, 3};  // not a zlib stream
  // A body that is not a zlib stream raises HxpInflateError, whose text carries zlib's error code.
  try {
    HXP_PROTOCAL::HxpPacketBody::downstreamBody(down);
    ADD_FAILURE() << "no exception";
  } catch (const HXP_PROTOCAL::HxpInflateError& e) {
    EXPECT_EQ(std::string(e.what()), "Uncompress error : " + std::to_string(e.code()));
  }
  uvo::UniAttribute<> other;
  other.put("x", 1);
  other.encode(down.Extra);
  // An Extra that decodes to a set without the control entry raises std::runtime_error, unlike the
  // empty Extra at the start.
  EXPECT_THROW(HXP_PROTOCAL::HxpPacketBody::downstreamBody(down), std::runtime_error);

  // Heartbeat configuration: as the structure, as plain bytes, as inflated bytes.
  HXP_PROTOCAL::mobile_get_config_rsp config;
  config.Config = {{"k", {'v'}}};
  config.Cookie = "cookie";
  uvo::UniAttribute<> old;
  old.put(HxpKeys::kConfInfoRsp, config);
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(old), config);

  std::vector<char> bare(256);
  int32_t length = 256;
  ASSERT_EQ(PackUvo(config, bare.data(), length), 0);
  bare.resize(static_cast<size_t>(length));
  uvo::UniAttribute<> raw;
  // A length of 0 marks the configuration bytes as plain. In the zipped form below, the packed
  // length marks them as compressed and gives the size to inflate to.
  raw.put(HxpKeys::kConfInfoRspLen, 0);
  raw.put(HxpKeys::kConfInfoRsp, bare);
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(raw), config);

  uvo::UniAttribute<> zipped;
  zipped.put(HxpKeys::kConfInfoRspLen, length);
  zipped.put(HxpKeys::kConfInfoRsp, zlibCompress(bare));
  EXPECT_EQ(HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(zipped), config);
}

TEST(PushOrder, KeepsNewerMessagesInUnsignedTimeOrder) {
  auto msg = [](uint32_t time, std::string data) {
    PUSHAPI::STMsg m;
    m.MsgTime = time;
    m.Data.assign(data.begin(), data.end());
    return m;
  };
  std::vector<PUSHAPI::STMsg> list = {msg(0x80000000u, "late"), msg(5, "first"), msg(3, "old"),
                                      msg(7, ""),               msg(6, "second")};
  // With a stored time of 3, message 3 is not newer and is dropped, and the message with empty
  // data is skipped. The rest come out ordered 5, 6, 0x80000000 by unsigned time, not in list
  // order.
  auto kept = PUSHAPI::messagesToDispatch(list, 3);
  std::vector<std::string> data;
  for (const auto& m : kept) data.emplace_back(m.Data.begin(), m.Data.end());
  // 0x80000000 is the newest, not the oldest: filtering and ordering agree on unsigned time.
  EXPECT_EQ(data, (std::vector<std::string>{"first", "second", "late"}));
  // Nothing newer than the stored time: nothing to hand on.
  EXPECT_TRUE(PUSHAPI::messagesToDispatch(list, 0x80000000u).empty());
  // A stored time with the top bit set is compared unsigned too.
  EXPECT_EQ(PUSHAPI::messagesToDispatch({msg(0x90000000u, "x"), msg(1, "y")}, 0x80000000u).size(), 1u);
}

// Times are whole seconds and a message carries no id: two genuine messages of one second (a chat
// message and a love-record push) are both handed on; only an exact repeat of one is dropped.
TEST(PushOrder, MessagesOfOneSecondAreKeptUnlessExactRepeats) {
  auto msg = [](uint32_t time, std::string data) {
    PUSHAPI::STMsg m;
    m.MsgTime = time;
    m.Data.assign(data.begin(), data.end());
    return m;
  };
  struct Case {
    const char* name;
    std::vector<PUSHAPI::STMsg> list;
    uint32_t lastPushTime;
    std::vector<std::string> dispatched;
  };
  // Each case gives the list, the stored push time and the data expected in dispatch order. The
  // last case shows that an empty message neither appears nor stops the messages after it.
  const std::vector<Case> cases{
      {"two different messages in one second, in list order",
       {msg(9, "chat"), msg(8, "older"), msg(9, "loverecord")},
       3,
       {"older", "chat", "loverecord"}},
      {"an exact repeat in one second once", {msg(9, "poke"), msg(9, "other"), msg(9, "poke")}, 3, {"poke", "other"}},
      {"the same data in two seconds twice", {msg(9, "poke"), msg(10, "poke")}, 3, {"poke", "poke"}},
      {"not later than the last push time dropped", {msg(3, "at"), msg(2, "before"), msg(4, "after")}, 3, {"after"}},
      {"empty data skipped, and hides nothing after it", {msg(9, ""), msg(9, "chat"), msg(9, "")}, 3, {"chat"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> data;
    // Only Data is compared, so order and repeats are judged by content, as the cases above need.
    for (const auto& m : PUSHAPI::messagesToDispatch(c.list, c.lastPushTime)) data.emplace_back(m.Data.begin(), m.Data.end());
    EXPECT_EQ(data, c.dispatched) << c.name;
  }
}
