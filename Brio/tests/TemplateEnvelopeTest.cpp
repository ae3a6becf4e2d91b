// uvo::RequestPacket and uvo::UniPacket: the template form's packet envelope.

#include <gtest/gtest.h>

#include "Brio/tarn/BrioException.h"
#include "Brio/tests/BrioTestSupport.h"
#include "Brio/uvo/UniPacket.h"

using namespace brio_test;

namespace {

// Servant "t", function "f", request id 100 and one int 1 under "n": every byte laid out.
const char* const kSmallEnvelope =
    "00 00 00 2F"                      // length, counting itself
    "10 02 2C 3C 40 64"                // version 2, packet and message type 0, request id 100
    "56 01 74 66 01 66"                // servant "t", function "f"
    "7D 00 00 16"                      // the buffer: 22 bytes
    "08 00 01 06 01 6E 18 00 01 06 05 69 6E 74 33 32 1D 00 00 02 00 01"  // {"n": {"int32": int 1 at tag 0}}
    "8C 98 0C A8 0C";                  // time-out 0, empty context and status

}  // namespace

TEST(TemplateEnvelope, EncodesEveryFieldBehindItsLength) {
  uvo::UniPacket<> packet;
  EXPECT_EQ(packet.iVersion, 2);
  packet.iRequestId = 100;
  packet.sServantName = "t";
  packet.sFuncName = "f";
  packet.put("n", 1);
  std::vector<char> out;
  packet.encode(out);
  EXPECT_EQ(hex(out), hex(bytes(kSmallEnvelope)));

  uvo::UniPacket<> back;
  std::vector<char> in = chars(kSmallEnvelope);
  back.decode(in.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(back.iRequestId, 100);
  EXPECT_EQ(back.sServantName, "t");
  int n = 0;
  back.get("n", n);
  EXPECT_EQ(n, 1);
  std::vector<char> again;
  back.encode(again);
  EXPECT_EQ(again, in);
}

TEST(TemplateEnvelope, RoundTripsStructuresMapsAndTheLengthIsNotChecked) {
  uvo::UniPacket<> packet;
  packet.iRequestId = -7;
  packet.iTimeout = 30;
  packet.cPacketType = 1;
  packet.sServantName = "upload";
  packet.sFuncName = "access";
  packet.context = {{"k", "v"}};
  packet.status = {{uvo::STATUS_RESULT_CODE, "0"}, {uvo::STATUS_RESULT_DESC, "ok"}};
  Example example;
  example.minusOne = -1;
  example.abc = "记录";
  example.big = 70000;
  packet.put("example", example);
  packet.put("text", std::string("爱"));
  std::vector<char> out;
  packet.encode(out);

  // a wrong length prefix is read all the same
  out[3] = static_cast<char>(out[3] + 9);
  uvo::UniPacket<> back;
  back.decode(out.data(), static_cast<uint32_t>(out.size()));
  EXPECT_EQ(static_cast<const uvo::RequestPacket&>(back).context, packet.context);
  EXPECT_EQ(back.status, packet.status);
  EXPECT_EQ(back.iTimeout, 30);
  EXPECT_EQ(back.cPacketType, 1);
  EXPECT_EQ(back.iRequestId, -7);
  Example read;
  back.get("example", read);
  EXPECT_EQ(read.minusOne, -1);
  EXPECT_EQ(read.abc, "记录");
  EXPECT_EQ(read.big, 70000);
  EXPECT_EQ(back.attributes().getString("text"), "爱");
}

TEST(TemplateEnvelope, FailuresRaiseTheirTexts) {
  uvo::UniPacket<> packet;
  std::vector<char> out;
  EXPECT_EQ(exceptionTextOf([&] { packet.encode(out); }), "ServantName must not be empty");
  packet.sServantName = "t";
  EXPECT_EQ(exceptionTextOf([&] { packet.encode(out); }), "FuncName must not be empty");

  EXPECT_EQ(exceptionTextOf([&] { packet.decode("\0\0\0", 3); }), "packet length too short");
  // only the length: the version is missing
  EXPECT_THROW(packet.decode("\0\0\0\4", 4), tarn::BrioDecodeRequireNotExist);
  // cut inside the buffer field
  std::vector<char> in = chars(kSmallEnvelope);
  EXPECT_THROW(packet.decode(in.data(), 30), tarn::BrioDecodeException);
}
