// Upload requests: the head's bytes, sequence numbers, data lengths with offsets, fingerprints.
#include <gtest/gtest.h>

#include <fstream>

#include "Brio/uvo/UniPacket.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadLogParam.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

namespace {

// Writes `size` bytes to a file in the test temp directory, byte i holding i mod 256, so a test
// can predict any byte from its position (byte 20 holds 0x14, byte 300 holds 44); an existing file
// of that name is overwritten, and the path is returned.
std::string packetWriteFile(const std::string& name, size_t size) {
  auto path = (platform::testing::tempDir() / name).string();
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i & 0xff));
  return path;
}

// Splits "envelope envelope rest" at the first envelope's length.
struct Split {
  // The decoded first envelope of the buffer.
  uvo::UniPacket<> first;
  // Everything after the first envelope: the next envelope, or raw stream bytes in a data request.
  platform::Data rest;
};
// Reads a big-endian 4-byte length and treats it as the length of the whole first envelope, prefix
// included, since decode gets the bytes from the start and `rest` begins at that length. The
// caller must pass bytes that begin with a whole envelope.
Split splitFirst(const platform::Data& bytes) {
  Split s;
  // Example: a prefix of 00 00 01 2C gives 300, so bytes 0 to 299 decode as the envelope and byte
  // 300 on is `rest`.
  const uint32_t len = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  s.first.decode(reinterpret_cast<const char*>(bytes.data()), len);
  s.rest.assign(bytes.begin() + len, bytes.end());
  return s;
}

// Decodes a request's head envelope and checks the servant, function name and request id that
// these tests expect every request packet to carry. The checks are non-fatal, so the
// SvcRequestHead entry is still returned after a mismatch.
FileUpload::SvcRequestHead headOf(const platform::Data& bytes) {
  auto s = splitFirst(bytes);
  EXPECT_EQ(s.first.sServantName, "t");
  EXPECT_EQ(s.first.sFuncName, "pic");
  EXPECT_EQ(s.first.iRequestId, 100);
  FileUpload::SvcRequestHead head;
  s.first.get("SvcRequestHead", head);
  return head;
}

// Used by the tests that look at sequence numbers; plain TEST cases here do not reset the
// counters.
class UploadPacketTest : public ::testing::Test {
 protected:
  // Without the reset, the expected seqNo values ("1", "2", "777") would depend on which tests ran
  // earlier in the same process.
  void SetUp() override { KSUploadPacket::resetSequenceCountersForTesting(); }
};

}  // namespace

// Compares a default-constructed head with a fixed byte encoding, so any change in field order,
// tags or default values fails here.
TEST(UploadRecordsTest, DefaultHeadWritesEveryFieldInItsSmallestForm) {
  tarn::BrioOutputStream<tarn::BufferWriter> out;
  FileUpload::SvcRequestHead head;
  head.writeTo(out);
  const std::vector<uint8_t> golden = {
      0x0C, 0x1C, 0x26, 0x00, 0x3C, 0x4D, 0x00, 0x0C, 0x5C, 0x6C, 0x76, 0x00, 0x86, 0x00, 0x9C, 0xAC,
      0xBC, 0xC6, 0x00, 0xDC, 0xEC, 0xFC, 0x0F, 0xFD, 0x10, 0x00, 0x0C, 0xFC, 0x11, 0xF6, 0x12, 0x00,
      0xF6, 0x13, 0x00, 0xFC, 0x14, 0xFC, 0x15, 0xFC, 0x16, 0xFC, 0x17, 0xF6, 0x18, 0x00, 0xFC, 0x19};
  // Copies the writer's buffer into a vector so it can be compared with the expected bytes.
  std::vector<uint8_t> bytes(out.buffer(), out.buffer() + out.length());
  EXPECT_EQ(bytes, golden);
}

// Each case pairs a uint32 value with the exact bytes it must encode to at tag 0; values above
// INT32_MAX must still be written as positive numbers.
TEST(UploadRecordsTest, Uint32FieldsNeverTurnNegative) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {4294967295u, {0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {70000u, {0x02, 0x00, 0x01, 0x11, 0x70}},
  };
  for (const auto& c : cases) {
    tarn::BrioOutputStream<tarn::BufferWriter> out;
    FileUpload::HeadDesc desc;
    desc.portraitType = c.value;
    // Writes only this field, at tag 0, so the output is that single value's encoding.
    out.write(desc.portraitType, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.buffer(), out.buffer() + out.length()), c.bytes) << c.value;
  }
}

// Handshake packets draw sequence numbers from their own counter starting at 777, while control
// and data packets share a counter starting at 1.
TEST_F(UploadPacketTest, FirstHeadsCarrySequenceOneAndSevenSevenSeven) {
  auto hs = KSUploadHSPacket::getHandShakePacket(1);
  ASSERT_TRUE(hs);
  auto hsHead = headOf(*hs);
  EXPECT_EQ(hsHead.seqNo, "777");
  EXPECT_EQ(hsHead.cmdId, 1000);
  EXPECT_EQ(hsHead.version, 3);
  EXPECT_EQ(hsHead.descLen, 0);
  // A handshake packet is two envelopes: the head, then the body. Splitting twice reaches the
  // body.
  auto body = splitFirst(splitFirst(*hs).rest).first;
  EXPECT_EQ(body.sFuncName, "hs");
  FileUpload::FileUploadHandShakeReq req;
  body.get("FileUploadHandShakeReq", req);
  EXPECT_EQ(req.redirectFlag, 1);
  // The second handshake gets 778 even though its redirect argument is 0.
  EXPECT_EQ(headOf(*KSUploadHSPacket::getHandShakePacket(0)).seqNo, "778");

  // The sound's a2 and b2 travel in the head as loginData and loginKey, with loginType 1.
  KSUploadSound sound;
  sound.uin = 10001;
  sound.a2 = platform::Data{1, 2, 3};
  sound.b2 = platform::Data{4, 5};
  sound.setFilePath(packetWriteFile("v.amr", 50));
  auto control = sound.getControlPacket();
  ASSERT_TRUE(control);
  auto head = headOf(*control);
  EXPECT_EQ(head.seqNo, "1");
  EXPECT_EQ(head.cmdId, 0);
  EXPECT_EQ(head.refer, "mkestrel");
  EXPECT_EQ(head.loginType, 1);
  EXPECT_EQ(head.loginData, (std::vector<char>{1, 2, 3}));
  EXPECT_EQ(head.loginKey, (std::vector<char>{4, 5}));
  // In a control packet, descLen equals the number of bytes that follow the head envelope.
  EXPECT_EQ(head.descLen, static_cast<int32_t>(splitFirst(*control).rest.size()));
  // The body packet takes 2, right after the control packet's 1, so both kinds count on one
  // counter.
  EXPECT_EQ(headOf(*sound.getBodyPacket()).seqNo, "2");
}

// A data request sends one stream: the description bytes followed by the file's 500 bytes.
// `offset` is a position in that stream, and `total` is its length.
TEST_F(UploadPacketTest, DataRequestCarriesTheStreamFromTheOffset) {
  KSUploadSound sound;
  sound.setFilePath(packetWriteFile("voice.amr", 500));
  const platform::Data desc = sound.descData();
  ASSERT_FALSE(desc.empty());
  const int64_t total = static_cast<int64_t>(desc.size()) + 500;

  struct Case {
    int64_t offset;
  } cases[] = {{0}, {5}, {static_cast<int64_t>(desc.size()) + 10}};
  for (const auto& c : cases) {
    sound.offset = c.offset;
    auto data = sound.getBodyPacket();
    ASSERT_TRUE(data) << c.offset;
    auto split = splitFirst(*data);
    FileUpload::SvcRequestHead head;
    split.first.get("SvcRequestHead", head);
    EXPECT_EQ(head.cmdId, 1);
    EXPECT_EQ(head.offset, c.offset);
    // Example: offset desc.size() + 10 leaves 490 bytes, all from the file.
    EXPECT_EQ(head.dataLen, total - c.offset);
    EXPECT_EQ(static_cast<int64_t>(split.rest.size()), total - c.offset);
    // descLen and descMd5 always describe the whole description, whatever the offset.
    EXPECT_EQ(head.descLen, static_cast<int32_t>(desc.size()));
    EXPECT_EQ(head.descMd5, KSUploadUtil::data_md5(desc));
    EXPECT_EQ(head.fileFmt, 2);
    EXPECT_EQ(head.fileType, 2);
  }
  // At or past the end of the stream, and negative: no request, a note in the trace.
  for (int64_t bad : {total, total + 1, int64_t{-1}}) {
    sound.offset = bad;
    EXPECT_FALSE(sound.getBodyPacket()) << bad;
  }
  // The rejected offsets leave their note in the sound's trace, which accumulates across calls.
  EXPECT_NE(sound.trace().find("error offset:"), std::string::npos);
}

TEST_F(UploadPacketTest, EmptyStreamAtOffsetZeroIsTheHeadAlone) {
  // A file gone before its data request, of a kind without a description: the head still goes out
  // (the server answers it) and the trace says why the fingerprint is empty.
  KSUploadConection gone;
  // No bytes are ever written to this path, so the stream is empty.
  gone.setFilePath((platform::testing::tempDir() / "gone.bin").string());
  auto data = gone.getBodyPacket();
  ASSERT_TRUE(data);
  auto split = splitFirst(*data);
  // Nothing follows the head envelope.
  EXPECT_TRUE(split.rest.empty());
  auto head = headOf(*data);
  EXPECT_EQ(head.cmdId, 1);
  EXPECT_EQ(head.dataLen, 0);
  EXPECT_EQ(head.fileMd5, "");
  EXPECT_NE(gone.trace().find("fileMd5 null!"), std::string::npos);
  // Any offset past an empty stream's end, 1 included, gives no request.
  gone.offset = 1;
  EXPECT_FALSE(gone.getBodyPacket());
}

// The log parameter is stored through a base pointer. The dynamic cast recovers the same object,
// and a keyed-archive round trip keeps cTime and busiType.
TEST_F(UploadPacketTest, LogParamRidesInThePacketAndArchives) {
  auto param = std::make_shared<KSUploadLogParam>();
  param->cTime = 1.25;
  param->busiType = "album";
  KSUploadPhoto photo;
  photo.param = param;
  EXPECT_EQ(std::dynamic_pointer_cast<KSUploadLogParam>(photo.param)->cTime, 1.25);

  // The conversion to shared_ptr<const platform::Coding> matches the type archivedData takes.
  const platform::Data archived = platform::KeyedArchiver::archivedData(std::shared_ptr<const platform::Coding>(param));
  auto back = platform::KeyedUnarchiver::unarchiveObjectOfClass<KSUploadLogParam>(archived);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cTime, 1.25);
  EXPECT_EQ(back->busiType, "album");
}

// A connection packet has no description, so descLen is -1 rather than 0, descMd5 is empty, and
// dataLen counts only the file's 30 bytes.
TEST_F(UploadPacketTest, EmptyDescriptionGivesDescLenMinusOne) {
  KSUploadConection keepAlive;
  keepAlive.setFilePath(packetWriteFile("f.bin", 30));
  auto data = keepAlive.getBodyPacket();
  ASSERT_TRUE(data);
  auto head = headOf(*data);
  EXPECT_EQ(head.descLen, -1);
  EXPECT_EQ(head.descMd5, "");
  EXPECT_EQ(head.dataLen, 30);
}

// Operator name order: the packet's own optor if set, otherwise the platform carrier name,
// otherwise the literal "(null)". The carrier name is process-wide and stays set after this test.
TEST_F(UploadPacketTest, OperatorNameFallsBackToTheCarrierText) {
  platform::Carrier::setCarrierName(std::nullopt);
  KSUploadSound sound;
  sound.setFilePath(packetWriteFile("a.amr", 10));
  EXPECT_EQ(headOf(*sound.getControlPacket()).optor, "(null)");
  platform::Carrier::setCarrierName("TwynTel");
  EXPECT_EQ(headOf(*sound.getControlPacket()).optor, "TwynTel");
  sound.optor = "mine";
  EXPECT_EQ(headOf(*sound.getControlPacket()).optor, "mine");
}

// For files of up to 100 bytes the fingerprint is the whole-file MD5 (32 hex characters). Above
// 100 bytes it is the hex of four 8-byte samples. A missing path or a directory gives no value,
// and empty data gives an empty string rather than a digest.
TEST(UploadFingerprintTest, WholeDigestUpTo100BytesThenFourSamples) {
  auto small = packetWriteFile("100.bin", 100);
  auto fp100 = KSUploadUtil::fenn_file_md5(small);
  ASSERT_TRUE(fp100);
  EXPECT_EQ(fp100->size(), 32u);
  EXPECT_EQ(*fp100, KSUploadUtil::file_md5(small));

  auto big = packetWriteFile("101.bin", 101);
  auto fp101 = KSUploadUtil::fenn_file_md5(big);
  ASSERT_TRUE(fp101);
  // 8 bytes at 20, 40, 60 and 80: the file's byte i is i.
  std::string expected;
  char hex[3];
  for (int start : {20, 40, 60, 80}) {
    for (int i = 0; i < 8; ++i) {
      // Because byte i of the file is i, the sample at 20 contributes "14" through "1b"; the four
      // samples make 64 hex characters.
      std::snprintf(hex, sizeof hex, "%02x", start + i);
      expected += hex;
    }
  }
  EXPECT_EQ(*fp101, expected);
  // A path with no file behind it.
  EXPECT_FALSE(KSUploadUtil::fenn_file_md5((platform::testing::tempDir() / "missing").string()));
  // A directory path also yields no fingerprint.
  EXPECT_FALSE(KSUploadUtil::fenn_file_md5(platform::testing::tempDir().string()));
  EXPECT_EQ(KSUploadUtil::data_md5({}), "");
}

// picTitle is the last path component, or the whole name when there is no slash. A nonzero
// albumType takes precedence: albumName is then sent empty. With type 0 the name is sent.
TEST(UploadKindsTest, PhotoAlbumChoiceAndTitle) {
  KSUploadPhoto byType;
  byType.setFilePath("/a/b/pic.jpg");
  EXPECT_EQ(byType.picTitle, "pic.jpg");
  byType.albumType = 2;
  byType.albumName = "trip";
  auto desc = splitFirst(byType.generateDescription()).first;
  EXPECT_EQ(desc.sFuncName, "function test");
  FileUpload::UploadPicInfoReq req;
  desc.get("UploadPicInfoReq", req);
  EXPECT_EQ(req.albumType, 2);
  EXPECT_EQ(req.albumName, "");
  FileUpload::FileUploadControlReq control;
  byType.setUploadControlReq(control);
  uvo::UniPacket<> info;
  // controlData is itself a complete envelope, length prefix included, so it decodes on its own.
  info.decode(control.controlData.data(), static_cast<uint32_t>(control.controlData.size()));
  FileUpload::PicUploadControlInfo ci;
  info.get("PicUploadControlInfo", ci);
  EXPECT_EQ(ci.albumType, 2);

  KSUploadPhoto byName;
  byName.setFilePath("plain.jpg");
  EXPECT_EQ(byName.picTitle, "plain.jpg");
  byName.albumName = "trip";
  KSQuanInfo q;
  // Rectangle doubles are truncated toward zero: 1.9→1, 2.5→2, 10.7→10, 20.2→20.
  q.rect = {1.9, 2.5, 10.7, 20.2};
  byName.quans = {q, q};
  FileUpload::UploadPicInfoReq req2;
  splitFirst(byName.generateDescription()).first.get("UploadPicInfoReq", req2);
  EXPECT_EQ(req2.albumName, "trip");
  EXPECT_EQ(req2.albumType, 0);
  ASSERT_EQ(req2.quanList.quans.size(), 2u);
  // Index 1 shows that every entry is converted, not only the first.
  EXPECT_EQ(req2.quanList.quans[1].rectX, 1);
  EXPECT_EQ(req2.quanList.quans[1].rectY, 2);
  EXPECT_EQ(req2.quanList.quans[1].rectWidth, 10);
  EXPECT_EQ(req2.quanList.quans[1].rectHeight, 20);
}

// getBodyPacket sends the head and the description. The first sendFinish counts the description,
// and each later nextFileData/sendFinish pair sends and counts one block of at most 20,480 bytes:
// 50,000 = 20,480 + 20,480 + 9,040.
TEST(UploadKindsTest, VideoStreamsInBlocksAndSegmentsExactly) {
  KSUploadVideo video;
  video.setFilePath(packetWriteFile("v.mp4", 50000));
  video.title = std::string(200, 't');  // any description size works; measure it
  const int64_t descSize = static_cast<int64_t>(video.descData().size());
  auto first = video.getBodyPacket();
  ASSERT_TRUE(first);
  std::vector<size_t> blocks;
  std::vector<int64_t> sent;
  // This first sendFinish accounts for the body packet, so the sent count equals the description
  // size.
  video.sendFinish();
  EXPECT_EQ(video.curSendLen(), descSize);
  while (auto block = video.nextFileData()) {
    blocks.push_back(block->size());
    video.sendFinish();
    sent.push_back(video.curSendLen());
  }
  // Blocks of 20,480 bytes however far the file is read ahead, and the sent count follows them.
  EXPECT_EQ(blocks, (std::vector<size_t>{20480, 20480, 9040}));
  EXPECT_EQ(sent, (std::vector<int64_t>{descSize + 20480, descSize + 40960, descSize + 50000}));
  EXPECT_EQ(video.curSendLen(), video.totalSendLen());

  // A longer file (several read-aheads): whole blocks, the bytes exactly the file's, from any offset.
  KSUploadVideo longer;
  const std::string longPath = packetWriteFile("long.mp4", 600000);
  longer.setFilePath(longPath);
  const int64_t longDesc = static_cast<int64_t>(longer.descData().size());
  std::ifstream in(longPath, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Streams from the start and from 30,000 bytes into the file. The file bytes sent start at
  // max(0, from − longDesc); for the second case that is file byte 30,000, leaving 570,000 bytes.
  for (int64_t from : {int64_t{0}, longDesc + 30000}) {
    longer.offset = from;
    ASSERT_TRUE(longer.getBodyPacket());
    longer.sendFinish();
    std::string streamed;
    std::vector<size_t> runs;
    while (auto run = longer.nextFileData()) {
      runs.push_back(run->size());
      streamed.append(run->begin(), run->end());
      longer.sendFinish();
    }
    const size_t fileFrom = static_cast<size_t>(std::max<int64_t>(0, from - longDesc));
    EXPECT_EQ(streamed, whole.substr(fileFrom)) << from;
    ASSERT_FALSE(runs.empty());
    // Every run except the last is a full kBlockSize block.
    for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], static_cast<size_t>(KSUploadVideo::kBlockSize)) << i;
    EXPECT_EQ(longer.curSendLen(), longer.totalSendLen());
  }

  // A segment that starts inside the description: exactly `length` bytes.
  auto seg = video.getSegmentData(100, 1000);
  ASSERT_TRUE(seg);
  EXPECT_EQ(static_cast<int64_t>(seg->size()), 1000);
  EXPECT_EQ(0, std::memcmp(seg->data(), video.descData().data() + 100, static_cast<size_t>(descSize - 100)));
  EXPECT_EQ((*seg)[static_cast<size_t>(descSize - 100)], 0);  // file byte 0
  // A length past the end is cut at the end of the stream.
  auto big = video.getSegmentData(100, 262144);
  ASSERT_TRUE(big);
  EXPECT_EQ(static_cast<int64_t>(big->size()), descSize - 100 + 50000);  // runs to the end
  // Only 10 bytes remain after descSize + 49,990.
  auto tail = video.getSegmentData(descSize + 49990, 100);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->size(), 10u);
  // A start at or past the stream's end gives nothing.
  EXPECT_FALSE(video.getSegmentData(descSize + 50000, 100));
  EXPECT_FALSE(video.getSegmentData(descSize + 50001, 100));

  // A part of a stream past 2 GiB: offsets and lengths keep their 64 bits.
  auto partHead = headOf(video.packHeadWithPartDataLen(262144, 3000000000LL, 2500000000LL));
  EXPECT_EQ(partHead.partDataLen, 262144);
  EXPECT_EQ(partHead.offset, 3000000000LL);
  EXPECT_EQ(partHead.dataLen, 2500000000LL);
}

// Blocks the read-ahead already holds can be handed out together (one write): side by side in
// memory, without reading the file, and counted sent one by one in the order handed out.
TEST(UploadKindsTest, VideoBlocksHandedOutTogetherAreCountedInOrder) {
  // nextBufferedFileData returns only blocks that an earlier nextFileData already read ahead.
  // blocksInFlight counts blocks handed out but not yet counted by sendFinish.
  KSUploadVideo video;
  const std::string path = packetWriteFile("together.mp4", 600000);
  video.setFilePath(path);
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int64_t descSize = static_cast<int64_t>(video.descData().size());
  ASSERT_TRUE(video.getBodyPacket());
  // Nothing has been read ahead before the first nextFileData.
  EXPECT_FALSE(video.nextBufferedFileData());  // nothing read ahead yet
  // sendFinish returns the number of bytes it counted; here that is the description.
  EXPECT_EQ(video.sendFinish(), descSize);

  std::string streamed;
  std::vector<size_t> runs;
  while (auto first = video.nextFileData()) {
    platform::ByteView run = *first;
    // Each buffered block starts exactly where the previous one ends, so the run grows as one
    // contiguous view.
    while (auto more = video.nextBufferedFileData()) {
      EXPECT_EQ(more->data(), run.data() + run.size());
      EXPECT_LE(more->size(), static_cast<size_t>(KSUploadVideo::kBlockSize));
      run = platform::ByteView(run.data(), run.size() + more->size());
    }
    runs.push_back(video.blocksInFlight());
    streamed.append(run.begin(), run.end());
    int64_t sent = video.curSendLen();
    while (video.blocksInFlight() > 0) {
      const int64_t n = video.sendFinish();
      // One sendFinish counts one block, in hand-out order: kBlockSize, or the remainder of
      // totalSendLen for the last block.
      EXPECT_EQ(n, std::min<int64_t>(KSUploadVideo::kBlockSize, video.totalSendLen() - sent));
      sent += n;
      EXPECT_EQ(video.curSendLen(), sent);
    }
    // With no blocks in flight, an extra sendFinish adds 0.
    EXPECT_EQ(video.sendFinish(), 0);  // nothing outstanding: nothing counted twice
  }
  EXPECT_EQ(streamed, whole);
  // A read-ahead's worth of blocks per run: 600,000 bytes are 30 blocks.
  EXPECT_EQ(runs, (std::vector<size_t>{KSUploadVideo::kStreamBlocks, KSUploadVideo::kStreamBlocks, 6}));
  EXPECT_EQ(video.curSendLen(), video.totalSendLen());
}

// The tickets go into the head as raw bytes, but every log line, the trace and internalInfo must
// leave them out. internalInfo reports only their lengths, 9 bytes each.
TEST_F(UploadPacketTest, TicketsTravelInTheHeadButNeverReachLogsOrTrace) {
  std::vector<std::string> lines;
  KSUploadConfigManager::setLogDelegate([&](int, const std::string& line) { lines.push_back(line); }, 3);
  KSUploadSound sound;
  sound.a2 = platform::dataFromString("SECRET-A2");
  sound.b2 = platform::dataFromString("SECRET-B2");
  sound.setFilePath(packetWriteFile("s.amr", 10));
  auto control = sound.getControlPacket();
  auto data = sound.getBodyPacket();
  ASSERT_TRUE(control && data);
  EXPECT_EQ(headOf(*data).loginData, (std::vector<char>{'S', 'E', 'C', 'R', 'E', 'T', '-', 'A', '2'}));
  lines.push_back(sound.trace());
  lines.push_back(sound.internalInfo());
  // The delegate is removed before the checks because it captures the local `lines` vector, which
  // must not be written after the test returns.
  KSUploadConfigManager::setLogDelegate(nullptr, 0);
  EXPECT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  EXPECT_EQ(sound.internalInfo(), "fileType:2 cmd:1 netType:0 a2:9 b2:9");
}
