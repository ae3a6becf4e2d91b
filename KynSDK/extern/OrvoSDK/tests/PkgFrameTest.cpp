// The login frame and its head: the client head's bytes, request frame lengths, and the checks
// that a reply passes before anything of it is used.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgFrame.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using platform::Data;

// The same 16 bytes serve as the cipher key and as the key that the request frame carries, at
// frame bytes 28 to 43.
const Data kPkgFrameKey(16, 0x42);

// Builds the 13-byte server head: 0x1f 0x41, then the command big-endian, two zero bytes, the uin
// big-endian, and three zero bytes. For example, command 0x810 gives bytes 0x08 0x10.
Data serverHead(uint16_t command = 0x810, uint32_t uin = 10001) {
  return Data{0x1f,
              0x41,
              static_cast<uint8_t>(command >> 8),
              static_cast<uint8_t>(command),
              0,
              0,
              static_cast<uint8_t>(uin >> 24),
              static_cast<uint8_t>(uin >> 16),
              static_cast<uint8_t>(uin >> 8),
              static_cast<uint8_t>(uin),
              0,
              0,
              0};
}

// Builds the 16-byte reply head: the start byte, a big-endian length, then the server head. The
// "short read" case cuts it to 15 bytes.
Data replyHead(uint16_t length, uint8_t start = 0x02) {
  Data first{start, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  platform::append(first, serverHead());
  return first;
}

// The first constructor argument 8001 is 0x1F41 and appears as the leading bytes. 0x01020003
// appears big-endian at bytes 17 to 20, and the command and uin follow the first two bytes.
TEST(OrvoPkgHead, ClientHeadIsTwentyFiveBytesInOrder) {
  OrvoPkgHead head(8001, 0x01020003, 1);
  head.setPkgCmd(0x810);
  head.setPkgUin(0x01020304);
  Data out;
  EXPECT_EQ(head.encode(out), 0);
  EXPECT_EQ(out, (Data{0x1f, 0x41, 0x08, 0x10, 0, 0, 1, 2, 3, 4, 3, 0, 0, 0, 0, 0, 1, 1, 2, 0, 3, 0, 0, 0, 0}));

  // A reset keeps the command and the uin.
  EXPECT_TRUE(head.resetHead());
  // resetHead returns true and leaves the command and the uin in place, so a reset head can be
  // encoded again for the same request.
  EXPECT_EQ(head.pkgCmd(), 0x810);
  EXPECT_EQ(head.pkgUin(), 0x01020304u);
}

// On success, decode moves the cursor forward and lowers the remaining count by the 13 bytes it
// read.
TEST(OrvoPkgHead, ServerHeadDecodesUnderTheRemainingCount) {
  OrvoPkgHead head(8001, 0, 1);
  Data bytes = serverHead(0x811, 77);
  const uint8_t* cursor = bytes.data();
  int32_t left = 13;
  EXPECT_EQ(head.decode(&cursor, &left), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(head.stServerPkgHead().wCommand, 0x811);
  EXPECT_EQ(head.stServerPkgHead().dwUin, 77u);

  // With 12 bytes left, one short of a server head, decode returns -1.
  cursor = bytes.data();
  left = 12;
  EXPECT_EQ(head.decode(&cursor, &left), -1);
}

// The frame is a 3-byte lead (0x02 and a big-endian length), the 25-byte client head, the 16-byte
// key, the cipher and the 0x03 end byte. That is 45 bytes around the cipher, so 16 + 45 = 61.
TEST(OrvoPkgFrame, RequestFrameIsTheCipherLengthPlus45) {
  OrvoPkgHead head(8001, 5, 1);
  head.setPkgCmd(0x811);
  // A body of the sub-command and a TLV count of 0 enciphers to 16 bytes: the frame is 61.
  Data body{0, 0, 0, 0};
  auto cipher = lumoEncryptData(body, kPkgFrameKey);
  ASSERT_TRUE(cipher);
  ASSERT_EQ(cipher->size(), 16u);
  auto frame = OrvoPkgFrame::requestFrame(head, kPkgFrameKey, *cipher);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->size(), 61u);
  EXPECT_EQ((*frame)[0], 0x02);
  EXPECT_EQ((*frame)[1], 0);
  EXPECT_EQ((*frame)[2], 61);
  EXPECT_EQ(Data(frame->begin() + 28, frame->begin() + 44), kPkgFrameKey);
  EXPECT_EQ(Data(frame->begin() + 44, frame->begin() + 60), *cipher);
  EXPECT_EQ(frame->back(), 0x03);

  // No frame beyond what the length field holds.
  EXPECT_FALSE(OrvoPkgFrame::requestFrame(head, kPkgFrameKey, Data(0xFFFF - 44)));
  // A cipher of 0xFFFF - 45 bytes makes a 65535-byte frame, the most the 2-byte length holds. One
  // byte more would need 65536 and is refused.
  EXPECT_TRUE(OrvoPkgFrame::requestFrame(head, kPkgFrameKey, Data(0xFFFF - 45)));
}

// readReplyHead accepts only a 0x02 start byte, all 16 bytes of lead and server head, and a length
// from 17 up to the cap. 17 is the lowest because the 16 head bytes plus the end byte need it.
// Every refusal returns no length and fills the reason text.
TEST(OrvoPkgFrame, ReplyHeadIsCheckedBeforeItsLengthIsUsed) {
  const size_t cap = OrvoProtocol::maxReplyLength();
  const Data good = replyHead(40);
  // 10240 plaintext bytes encipher to 1 + 6 + 2 + 10240 + 7 = 10256 bytes, where a pad of 6 makes
  // the total a multiple of 8. Adding the 16 head bytes and the end byte gives 10273.
  EXPECT_EQ(cap, 10256u + 17u);  // a body that deciphers into 10240 bytes
  struct Case {
    const char* name;
    Data first;
    std::optional<uint16_t> length;
  } cases[] = {
      {"well formed", replyHead(40), 40},
      {"smallest", replyHead(17), 17},
      {"largest", replyHead(static_cast<uint16_t>(cap)), static_cast<uint16_t>(cap)},
      {"no room for a body and the end byte", replyHead(16), std::nullopt},
      {"nothing at all", replyHead(0), std::nullopt},
      {"beyond the cap", replyHead(static_cast<uint16_t>(cap + 1)), std::nullopt},
      {"wrong start byte", replyHead(40, 0x05), std::nullopt},
      {"short read", Data(good.begin(), good.begin() + 15), std::nullopt},
  };
  // Each case gets a fresh head, so a failed read in one case cannot leave state that the next
  // case sees.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrvoPkgHead head(8001, 0, 1);
    std::string why;
    auto length = OrvoPkgFrame::readReplyHead(c.first, head, cap, &why);
    EXPECT_EQ(length, c.length);
    if (!c.length) {
      EXPECT_FALSE(why.empty());
    }
  }
}

// openReplyBody first checks that the final byte is 0x03. It then deciphers the rest with the key
// the request carried, into at most the given room. Each failure names its cause in the reason
// text.
TEST(OrvoPkgFrame, ReplyBodyNeedsItsEndByteAndTheRequestKey) {
  Data plain{0, 9, 0, 0, 0};
  auto cipher = lumoEncryptData(plain, kPkgFrameKey);
  ASSERT_TRUE(cipher);
  Data rest = *cipher;
  rest.push_back(0x03);

  std::string why;
  EXPECT_EQ(OrvoPkgFrame::openReplyBody(rest, kPkgFrameKey, 10240, &why), plain);

  Data noEnd = rest;
  noEnd.back() = 0x04;
  EXPECT_FALSE(OrvoPkgFrame::openReplyBody(noEnd, kPkgFrameKey, 10240, &why));
  EXPECT_EQ(why, "can not find ETX");

  EXPECT_FALSE(OrvoPkgFrame::openReplyBody(rest, Data(16, 0x43), 10240, &why));
  EXPECT_EQ(why, "Decrypt error");

  // A body larger than the room fails without writing past it.
  EXPECT_FALSE(OrvoPkgFrame::openReplyBody(rest, kPkgFrameKey, 4, &why));
  // A lone end byte leaves nothing to decipher and fails.
  EXPECT_FALSE(OrvoPkgFrame::openReplyBody(Data{0x03}, kPkgFrameKey, 10240, &why));
}

}  // namespace
