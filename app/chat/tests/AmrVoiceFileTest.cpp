/*
 * Tests the voice codec helpers: AMR frame sizing by table-of-contents byte, AMR-to-WAVE decoding,
 * unwrapping 3GP clips, finding the samples in CAF recordings, and encoding PCM to 12.2 kbit/s
 * AMR. Small builders in the anonymous namespace assemble each container byte by byte. That lets a
 * test cut, oversize or corrupt one field and check whether a function returns the input
 * unchanged, returns nothing, or converts it. Round trips check pitch by counting zero crossings.
 * Two tests hand the output to python3's wave module and to sox, so both tools must be on the
 * PATH.
 */
#include "app/chat/voice/AmrVoiceFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/Sandbox.h"

namespace {

using platform::ByteView;
using platform::Data;

constexpr uint8_t kToc122 = 0x3C;  // type 7, 12.2 kbit/s, quality bit set
constexpr uint8_t kToc475 = 0x04;  // type 0, 4.75 kbit/s

// The AMR magic on its own. The first frame starts right after its six bytes, which is why
// readFirstAmrFrame is called at offset 6 below.
Data amrMagic() { return Data(kAmrMagic, kAmrMagic + kAmrMagicSize); }

// A frame of the given table-of-contents byte and size whose speech bytes never equal `avoid`.
Data frameOf(uint8_t toc, size_t size, uint8_t fill = 0x55) {
  // The table-of-contents byte counts as the frame's first byte, so a 12.2 kbit/s frame built with
  // size 32 is 32 bytes in all.
  Data frame(size, fill);
  frame[0] = toc;
  return frame;
}

// Joins byte runs in order; it puts the magic before the frames and builds the expected outputs.
Data concat(std::initializer_list<Data> parts) {
  Data out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Reads a little-endian 32-bit field: the WAVE header's RIFF size at offset 4 and its data size at
// offset 44.
uint32_t le32(const Data& d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

// Big-endian size writers and a four-character tag writer for the 3GP box headers and the CAF
// chunk headers.
void putBe32(Data& d, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(v >> shift));
}
void putBe64(Data& d, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(v >> shift));
}
void putTag(Data& d, const char* tag) { d.insert(d.end(), tag, tag + 4); }

// 16-bit mono little-endian PCM of a sine tone.
Data tone(double hertz, size_t samples, double amplitude = 8000.0) {
  // Samples are taken at 8000 Hz and each 16-bit value is pushed low byte first, so 500 samples
  // give 1000 bytes.
  Data pcm;
  for (size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / 8000.0));
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
  return pcm;
}

// A 3GP clip: an "ftyp" box of `ftypSize` bytes, then a box holding `payload`, padded to 50 bytes.
Data threeGp(uint32_t ftypSize, const Data& payload, std::optional<uint32_t> boxSize = std::nullopt) {
  // The size field at the front is whatever the caller declares, so a test can make it disagree
  // with the bytes actually written.
  Data clip;
  putBe32(clip, ftypSize);
  putTag(clip, "ftyp");
  // The ftyp box is padded with spaces to its declared size, and to at least 16 bytes. With size
  // 28, the frame box header starts at byte 28.
  clip.resize(std::max<size_t>(ftypSize, 16), 0x20);
  // The frame box's declared size defaults to header plus payload. Passing boxSize lets a test
  // declare 0, 7, or more than the clip holds.
  putBe32(clip, boxSize.value_or(static_cast<uint32_t>(payload.size() + 8)));
  putTag(clip, "mdat");
  clip.insert(clip.end(), payload.begin(), payload.end());
  // Padding to 50 bytes keeps a short clip from being treated as too short for 3GP: a 49-byte clip
  // comes back unchanged.
  if (clip.size() < 50) clip.resize(50, 0);
  return clip;
}

// A CAF file with the given chunks (type, declared size, payload).
struct Chunk {
  const char* type;
  uint64_t size;
  Data payload;
};
// Each chunk is a four-character type, an 8-byte big-endian size and the payload as given. The
// size is written as declared, not measured, so it may overstate or understate the payload.
Data caf(const std::vector<Chunk>& chunks) {
  Data file;
  putTag(file, "caff");
  // These four bytes complete an 8-byte file header, so the first chunk header starts at offset 8.
  file.insert(file.end(), {0, 1, 0, 0});
  for (const auto& chunk : chunks) {
    putTag(file, chunk.type);
    putBe64(file, chunk.size);
    file.insert(file.end(), chunk.payload.begin(), chunk.payload.end());
  }
  return file;
}

// Writes the bytes to a path for the external tools to read.
void writeFile(const std::string& path, const Data& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Types 0 to 7 have fixed sizes that include the table-of-contents byte, and types 9 to 15 give 0.
// A frame of type 15 is not readable, as a later test shows.
TEST(AmrVoiceFile, FrameSizesFollowTheTableOfContentsType) {
  const size_t expected[16] = {13, 14, 16, 18, 20, 21, 27, 32, 1, 0, 0, 0, 0, 0, 0, 0};
  // The type occupies bits 3 to 6 of the table-of-contents byte.
  for (uint8_t type = 0; type < 16; ++type) {
    EXPECT_EQ(amrFrameSizeForToc(static_cast<uint8_t>(type << 3)), expected[type]) << int{type};
    // The quality bit and the padding bits play no part.
    EXPECT_EQ(amrFrameSizeForToc(static_cast<uint8_t>(type << 3 | 0x87)), expected[type]) << int{type};
  }
}

TEST(AmrVoiceFile, OneFrameGivesTheWaveHeaderAndItsSamples) {
  const Data amr = concat({amrMagic(), frameOf(kToc122, 32)});
  const auto wave = waveDataFromAmrData(amr);
  ASSERT_TRUE(wave);
  // One 32-byte frame decodes to 320 bytes of 16-bit samples, so the output is a 48-byte header
  // plus 320. The RIFF size at offset 4 is 368 - 8 = 360, and the data size at offset 44 is 320.
  ASSERT_EQ(wave->size(), 48u + 320u);
  const uint8_t header[48] = {'R', 'I', 'F', 'F', 0x68, 0x01, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              20, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0,
                              2, 0, 16, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0x40, 0x01, 0, 0};
  EXPECT_EQ(Data(wave->begin(), wave->begin() + 48), Data(header, header + 48));
  EXPECT_EQ(le32(*wave, 4), 360u);
  EXPECT_EQ(le32(*wave, 44), 320u);
}

TEST(AmrVoiceFile, WaveHeaderCountsFrames) {
  Data header;
  // The header alone, sized for 3000 frames. Each frame is 320 sample bytes, and the RIFF size
  // adds the 40 header bytes that follow the size field (48 - 8).
  appendWaveHeader(header, 3000);
  ASSERT_EQ(header.size(), kWaveHeaderSize);
  EXPECT_EQ(le32(header, 4), 320u * 3000 + 40);
  EXPECT_EQ(le32(header, 44), 320u * 3000);
}

TEST(AmrVoiceFile, NextFramesResyncOnTheFirstTableOfContentsByte) {
  // Second frame of type 0 (13 bytes), then a third frame of the first frame's type.
  const Data amr = concat({amrMagic(), frameOf(kToc122, 32), frameOf(kToc475, 13), frameOf(kToc122, 32)});
  std::array<uint8_t, kAmrMaxFrameSize> frame{};
  size_t size = 0;
  uint8_t toc = 0;
  // Both readers return how many bytes they consumed. The first frame takes 32 and sets the
  // table-of-contents byte that later frames must match.
  ASSERT_EQ(readFirstAmrFrame(amr, 6, frame, size, toc), 32u);
  EXPECT_EQ(toc, kToc122);
  // The 13-byte type-0 frame does not match the first frame's table-of-contents byte and is
  // skipped. So 13 + 32 = 45 bytes are consumed, and the frame read is the third one.
  EXPECT_EQ(readNextAmrFrame(amr, 6 + 32, frame, size, toc), 13u + 32u);
  EXPECT_EQ(frame[0], kToc122);
  // At the end of the data nothing is read and 0 comes back.
  EXPECT_EQ(readNextAmrFrame(amr, amr.size(), frame, size, toc), 0u);

  const auto wave = waveDataFromAmrData(amr);
  ASSERT_TRUE(wave);
  // The decoder drops the skipped frame too, giving 2 frames of 320 bytes.
  EXPECT_EQ(wave->size(), 48u + 2 * 320u);
  EXPECT_EQ(le32(*wave, 44), 640u);
}

TEST(AmrVoiceFile, CutLastFrameIsNotDecoded) {
  // The second frame is one byte short of the 32 its type calls for, so only the first frame's 320
  // bytes are decoded.
  Data amr = concat({amrMagic(), frameOf(kToc122, 32), frameOf(kToc122, 31)});
  const auto wave = waveDataFromAmrData(amr);
  ASSERT_TRUE(wave);
  EXPECT_EQ(le32(*wave, 44), 320u);
}

TEST(AmrVoiceFile, FileWithoutAReadableFirstFrameComesBackAsItIs) {
  // Each input has the magic but no frame the decoder can use, and each comes back byte for byte
  // rather than as nothing.
  const std::vector<Data> cases = {
      amrMagic(),                                      // no frame at all
      concat({amrMagic(), frameOf(0x44, 32)}),         // comfort noise (type 8)
      concat({amrMagic(), frameOf(0x7C, 32)}),         // type 15: no data
      concat({amrMagic(), frameOf(kToc122, 20)}),      // cut short
  };
  for (const auto& amr : cases) {
    const auto out = waveDataFromAmrData(amr);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, amr);
  }
}

// Input with neither the AMR magic nor a 3GP layout gives no result, whether it is empty, a WAVE
// tag or 64 bytes that each equal a table-of-contents byte.
TEST(AmrVoiceFile, InputThatIsNeitherAmrNorThreeGpGivesNothing) {
  EXPECT_FALSE(waveDataFromAmrData({}));
  EXPECT_FALSE(waveDataFromAmrData(platform::dataFromString("RIFF....WAVE")));
  EXPECT_FALSE(waveDataFromAmrData(Data(64, 0x3C)));
}

TEST(AmrVoiceFile, ThreeGpClipIsUnwrappedFromTheBoxAfterFtyp) {
  // Two 32-byte frames inside a 3GP clip whose ftyp box is 28 bytes. Unwrapping gives the magic
  // followed by the box payload.
  const Data frames = concat({frameOf(kToc122, 32), frameOf(kToc122, 32)});
  const Data clip = threeGp(28, frames);
  const auto amr = amrDataFromThreeGpData(clip);
  ASSERT_TRUE(amr);
  EXPECT_EQ(*amr, concat({amrMagic(), frames}));

  // waveDataFromAmrData unwraps 3GP on its own and decodes the same two frames to 640 bytes.
  const auto wave = waveDataFromAmrData(clip);
  ASSERT_TRUE(wave);
  EXPECT_EQ(le32(*wave, 44), 640u);
}

TEST(AmrVoiceFile, ThreeGpNextBoxStartsAtSixteenPlusTheRestInWholeWords) {
  struct Case {
    uint32_t ftypSize;
    size_t boxAt;
  };
  // Each pair is a declared ftyp size and where the frame box must start. Sizes up to 19 start at
  // 16; larger ones start at 16 plus (size - 16) rounded down to a multiple of 4, so 26 gives 16 +
  // 8 = 24.
  const Case cases[] = {{8, 16}, {16, 16}, {19, 16}, {20, 20}, {24, 24}, {26, 24}, {28, 28}};
  const Data payload = frameOf(kToc122, 32);
  for (const auto& c : cases) {
    Data clip;
    putBe32(clip, c.ftypSize);
    putTag(clip, "ftyp");
    // The ftyp bytes are padded to the expected start, not to the declared size, so the box is
    // found only if that rounding rule holds.
    clip.resize(c.boxAt, 0x20);
    putBe32(clip, 8 + 32);
    putTag(clip, "mdat");
    clip.insert(clip.end(), payload.begin(), payload.end());
    clip.resize(80, 0);
    const auto amr = amrDataFromThreeGpData(clip);
    ASSERT_TRUE(amr) << c.ftypSize;
    EXPECT_EQ(*amr, concat({amrMagic(), payload})) << c.ftypSize;
  }
}

TEST(AmrVoiceFile, InputThatIsNotThreeGpComesBackUnchanged) {
  // A 3GP clip is padded to the 50-byte minimum and then cut by one byte; the 49 bytes are
  // returned unchanged. So is a clip whose ftyp tag is altered.
  const Data shortClip = threeGp(28, {});
  const Data tooShort(shortClip.begin(), shortClip.begin() + 49);
  EXPECT_EQ(amrDataFromThreeGpData(tooShort), tooShort);
  Data notFtyp = threeGp(28, frameOf(kToc122, 32));
  notFtyp[4] = 'm';
  EXPECT_EQ(amrDataFromThreeGpData(notFtyp), notFtyp);
}

TEST(AmrVoiceFile, HostileThreeGpClipsGiveNothing) {
  const Data frames = concat({frameOf(kToc122, 32), frameOf(kToc122, 32)});
  struct Case {
    const char* what;
    Data clip;
  };
  Data hugeFtyp = threeGp(28, frames);
  // A declared ftyp size of 0xFFFFFFFF points far past the end of the 100-byte clip.
  hugeFtyp[0] = hugeFtyp[1] = hugeFtyp[2] = hugeFtyp[3] = 0xFF;
  Data ftypAtTheEnd = threeGp(28, frames);
  // The clip is 28 + 8 + 64 = 100 bytes, so setting the size's low byte to 96 leaves only 4 bytes
  // for the next box's 8-byte header.
  ftypAtTheEnd[3] = static_cast<uint8_t>(ftypAtTheEnd.size() - 4);  // next box header cut after 4 bytes
  // A declared frame box size of payload + 9 ends one byte past the clip.
  const Case cases[] = {
      {"ftyp size beyond the clip", hugeFtyp},
      {"frame box header cut", ftypAtTheEnd},
      {"frame box smaller than its header", threeGp(28, frames, 7)},
      {"frame box of size 0", threeGp(28, frames, 0)},
      {"frame box beyond the clip", threeGp(28, frames, static_cast<uint32_t>(frames.size() + 9))},
      {"frame box of 4 GiB", threeGp(28, frames, 0xFFFFFFFF)},
  };
  // Unlike input that is not 3GP at all, a malformed 3GP clip is not passed through: both the
  // unwrapper and the decoder give nothing.
  for (const auto& c : cases) {
    EXPECT_FALSE(amrDataFromThreeGpData(c.clip)) << c.what;
    EXPECT_FALSE(waveDataFromAmrData(c.clip)) << c.what;
  }
}

TEST(AmrVoiceFile, PcmFramesMixDownAsTheLayoutSays) {
  std::array<int16_t, kAmrFrameSamples> out{};
  struct Case {
    int32_t channels, bits;
    std::vector<uint8_t> firstBytes;
    int16_t first;
  };
  // At 16 bits, samples are read little-endian. Two channels are summed and then halved with an
  // arithmetic shift, so 32767 + 1 gives 16384, two -32768s stay -32768, and -1 + 0 stays -1. An
  // 8-bit mono byte 0xFF becomes 0xFF << 7.
  const Case cases[] = {
      {1, 8, {0xFF}, static_cast<int16_t>(0xFF << 7)},
      {2, 8, {0x80, 0x10}, static_cast<int16_t>(0x80 << 7)},
      {1, 16, {0x34, 0x12}, 0x1234},
      {1, 16, {0x00, 0x80}, -32768},
      {2, 16, {0xFF, 0x7F, 0x01, 0x00}, 16384},      // 32767 + 1 does not wrap
      {2, 16, {0x00, 0x80, 0x00, 0x80}, -32768},     // -32768 + -32768
      {2, 16, {0xFF, 0xFF, 0x00, 0x00}, -1},         // -1 + 0, shifted keeping the sign
  };
  for (const auto& c : cases) {
    // A whole frame of zeros with only the first sample set. So out[1] must stay 0, and
    // readPcmFrame must report the frame's full byte count.
    Data frame(pcmFrameBytes(c.channels, c.bits), 0);
    std::copy(c.firstBytes.begin(), c.firstBytes.end(), frame.begin());
    EXPECT_EQ(readPcmFrame(out, frame, c.channels, c.bits), frame.size()) << c.channels << "x" << c.bits;
    EXPECT_EQ(out[0], c.first) << c.channels << "x" << c.bits;
    EXPECT_EQ(out[1], 0);
    // One byte too few reads nothing.
    EXPECT_EQ(readPcmFrame(out, ByteView(frame).first(frame.size() - 1), c.channels, c.bits), 0u);
  }
  // A frame is 320 bytes mono or 640 bytes stereo at 16 bits. Other channel counts and widths give
  // 0, and encoding refuses 24-bit input.
  EXPECT_EQ(pcmFrameBytes(1, 16), 320u);
  EXPECT_EQ(pcmFrameBytes(2, 16), 640u);
  EXPECT_EQ(pcmFrameBytes(3, 16), 0u);
  EXPECT_EQ(pcmFrameBytes(1, 24), 0u);
  EXPECT_FALSE(amrDataFromPcmData(Data(2000, 0), 1, 24));
}

TEST(AmrVoiceFile, PcmBecomesWholeFramesOfTwelvePointTwo) {
  // 500 samples make 1000 bytes: three whole 320-byte frames, with the 40 bytes left over dropped.
  // Each frame becomes a 32-byte frame of type 7.
  const auto amr = amrDataFromPcmData(tone(440, 500), 1, 16);  // 1000 bytes
  ASSERT_TRUE(amr);
  ASSERT_EQ(amr->size(), 6u + 3 * 32u);
  EXPECT_EQ(Data(amr->begin(), amr->begin() + 6), amrMagic());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(((*amr)[6 + 32 * i] >> 3) & 0x0F, 7) << i;

  // 319 bytes fall short of one frame, so the result is the magic alone rather than nothing.
  const auto empty = amrDataFromPcmData(Data(319, 0), 1, 16);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, amrMagic());
}

TEST(AmrVoiceFile, ToneKeepsItsPitchThroughEncodeAndDecode) {
  // 8000 samples fill 50 whole frames, so the decoded data is exactly 16000 bytes after the
  // 48-byte header.
  const size_t samples = 8000;  // one second
  for (const double hertz : {300.0, 440.0, 1000.0}) {
    const auto amr = amrDataFromPcmData(tone(hertz, samples), 1, 16);
    ASSERT_TRUE(amr);
    const auto wave = waveDataFromAmrData(*amr);
    ASSERT_TRUE(wave);
    ASSERT_EQ(wave->size(), 48u + samples * 2);
    // Skip the codec's first frames while it settles, then count sign changes.
    const size_t skip = 5 * kAmrFrameSamples;
    size_t crossings = 0;
    int16_t previous = 0;
    for (size_t i = skip; i < samples; ++i) {
      // Samples are read little-endian from after the 48-byte header.
      const auto s = static_cast<int16_t>((*wave)[48 + 2 * i] | ((*wave)[48 + 2 * i + 1] << 8));
      if (i > skip && ((previous < 0) != (s < 0))) ++crossings;
      previous = s;
    }
    // A tone crosses zero twice per cycle. The count over the samples kept after the skip must be
    // within 5% of that.
    const double expected = 2 * hertz * static_cast<double>(samples - skip) / 8000.0;
    EXPECT_NEAR(static_cast<double>(crossings), expected, expected * 0.05) << hertz;
  }
}

TEST(AmrVoiceFile, WaveReadsBackWithPythonsWaveModule) {
  // 1600 samples fill 10 frames, so the wave module must report 1 channel, 2-byte samples, 8000
  // Hz, 1600 frames and 3200 bytes.
  const auto amr = amrDataFromPcmData(tone(440, 1600), 1, 16);
  ASSERT_TRUE(amr);
  const auto wave = waveDataFromAmrData(*amr);
  ASSERT_TRUE(wave);
  const std::string path = platform::Sandbox::tmpPath() + "/voice.wav";
  writeFile(path, *wave);
  const std::string command =
      "python3 -c \"import sys, wave; w = wave.open(sys.argv[1], 'rb'); "
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), len(w.readframes(w.getnframes())))\" '" +
      path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  // The exit status is checked before the line: a script error or a missing python3 fails here.
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "1 2 8000 1600 3200\n");
}

TEST(AmrVoiceFile, SoxReadsTheAmrFileAsWeDo) {
  // An independent reader of the storage format: sox decodes our AMR file to the samples we decode.
  const auto amr = amrDataFromPcmData(tone(440, 1600), 1, 16);
  ASSERT_TRUE(amr);
  const auto wave = waveDataFromAmrData(*amr);
  ASSERT_TRUE(wave);
  const std::string amrPath = platform::Sandbox::tmpPath() + "/voice.amr";
  const std::string rawPath = platform::Sandbox::tmpPath() + "/voice.raw";
  writeFile(amrPath, *amr);
  // sox writes raw signed 16-bit little-endian mono at 8000 Hz, the same layout as the WAVE data.
  // That is why the bytes can be compared directly after the 48-byte header.
  const std::string command =
      "sox -t amr-nb '" + amrPath + "' -t raw -e signed-integer -b 16 -c 1 -r 8000 -L '" + rawPath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream raw(rawPath, std::ios::binary);
  const Data samples((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(samples, Data(wave->begin() + 48, wave->end()));
}

TEST(AmrVoiceFile, OverlongInputIsRefusedAsAWhole) {
  // kMaxVoiceFrames + 1 whole frames are refused outright. kMaxVoiceFrames frames plus a 319-byte
  // remainder are accepted, because the remainder does not make a frame.
  EXPECT_FALSE(amrDataFromPcmData(Data((kMaxVoiceFrames + 1) * 320, 0), 1, 16));
  ASSERT_TRUE(amrDataFromPcmData(Data(kMaxVoiceFrames * 320 + 319, 0), 1, 16));

  Data amr = amrMagic();
  // 13-byte frames of type 0 with zeroed speech bytes.
  const Data frame = frameOf(kToc475, 13, 0);
  for (size_t i = 0; i < kMaxVoiceFrames + 1; ++i) amr.insert(amr.end(), frame.begin(), frame.end());
  // One frame over the limit gives nothing rather than a truncated decode; with one frame fewer,
  // every frame is decoded.
  EXPECT_FALSE(waveDataFromAmrData(amr));
  amr.resize(amr.size() - 13);
  const auto wave = waveDataFromAmrData(amr);
  ASSERT_TRUE(wave);
  EXPECT_EQ(le32(*wave, 44), kMaxVoiceFrames * 320);
}

TEST(AmrVoiceFile, CafRecordingIsEncodedFromTheDataChunk) {
  const Data pcm = tone(440, 1600);
  // The data chunk begins with a 4-byte edit count. Since the chunk is encoded from its start,
  // those bytes are decoded as two samples along with the tone.
  Data samples = {0, 0, 0, 1};  // the edit count, read as the first two samples
  samples.insert(samples.end(), pcm.begin(), pcm.end());
  const Data file = caf({{"desc", 32, Data(32, 0)}, {"free", 16, Data(16, 0)}, {"data", samples.size(), samples}});
  const auto offset = cafDataChunkOffset(file);
  ASSERT_TRUE(offset);
  // The offset is the start of the data chunk's payload. That is an 8-byte file header, then
  // 12-byte chunk headers before desc (32), free (16) and data: 92 bytes in all.
  EXPECT_EQ(*offset, 8u + 12 + 32 + 12 + 16 + 12);
  const auto amr = amrDataFromCafData(file, 1, 16);
  ASSERT_TRUE(amr);
  EXPECT_EQ(*amr, *amrDataFromPcmData(ByteView(file).subspan(*offset), 1, 16));
  // 4 + 3200 bytes hold 10 whole frames; the last 4 bytes do not make one.
  EXPECT_EQ(amr->size(), 6u + 10 * 32);
  // The desc chunk's size field sits at offset 12, after the file header and the chunk's tag.
  EXPECT_EQ(readBigEndian64(file.data() + 12), 32u);

  // A recorder that did not finish writes the data size as -1 (unknown): the samples run to the end.
  const Data unfinished = caf({{"desc", 32, Data(32, 0)}, {"free", 16, Data(16, 0)}, {"data", ~uint64_t{0}, samples}});
  // The unfinished file gives the same output as the finished one.
  EXPECT_EQ(amrDataFromCafData(unfinished, 1, 16), amr);
}

TEST(AmrVoiceFile, CafLaidOutOtherwiseIsEncodedWhole) {
  const Data pcm = tone(440, 1600);
  // A second chunk other than free, a desc size of 0, or a missing CAF tag each make the offset 0.
  // The whole file, header bytes included, is then encoded as PCM.
  const std::vector<Data> cases = {
      caf({{"desc", 32, Data(32, 0)}, {"kuki", 16, Data(16, 0)}, {"data", pcm.size(), pcm}}),  // second not "free"
      caf({{"desc", 0, {}}, {"free", 16, Data(16, 0)}, {"data", pcm.size(), pcm}}),             // size 0
      concat({platform::dataFromString("RIFF"), pcm}),                                          // not CAF
  };
  for (const auto& file : cases) {
    ASSERT_EQ(cafDataChunkOffset(file), std::optional<size_t>(0));
    const auto amr = amrDataFromCafData(file, 1, 16);
    ASSERT_TRUE(amr);
    EXPECT_EQ(*amr, *amrDataFromPcmData(file, 1, 16));
  }
}

TEST(AmrVoiceFile, HostileOrEmptyCafGivesNothing) {
  const Data pcm = tone(440, 320);
  struct Case {
    const char* what;
    Data file;
  };
  Data cutHeader = caf({{"desc", 32, Data(32, 0)}});
  // Appends a free tag and only two of its eight size bytes.
  cutHeader.insert(cutHeader.end(), {'f', 'r', 'e', 'e', 0, 0});
  // Each case fails: sizes that run past the file or wrap the offset arithmetic, a cut chunk
  // header, no chunks at all, and a data chunk with no bytes after its header. Empty input gives
  // nothing too.
  const Case cases[] = {
      {"desc beyond the file", caf({{"desc", 1u << 30, Data(32, 0)}, {"free", 16, Data(16, 0)}, {"data", 8, pcm}})},
      {"desc of 2^64 - 1", caf({{"desc", ~uint64_t{0}, Data(32, 0)}, {"free", 16, Data(16, 0)}, {"data", 8, pcm}})},
      {"free wrapping the offset", caf({{"desc", 32, Data(32, 0)}, {"free", ~uint64_t{0} - 40, {}}, {"data", 8, pcm}})},
      {"chunk header cut", cutHeader},
      {"no chunks", caf({})},
      {"data without samples", caf({{"desc", 32, Data(32, 0)}, {"free", 16, Data(16, 0)}, {"data", 4, {}}})},
  };
  for (const auto& c : cases) EXPECT_FALSE(amrDataFromCafData(c.file, 1, 16)) << c.what;
  EXPECT_FALSE(amrDataFromCafData({}, 1, 16));
}
