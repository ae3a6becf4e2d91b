/*
 * Checks the pixel operations: tone tables from buildToneLut applied by applyToneLut, per-channel
 * curve tables from buildCurveLut and applyCurvesRGB, and the fit and fill rectangle helpers.
 * Tables are compared either whole, as hex dumps and SHA-256 digests looked up by name through
 * expectedHex, or entry by entry against listed values. Each test builds its own tables and
 * buffers, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "app/photos/imaging/PixelOps.h"
#include "app/photos/tests/ExpectedTables.h"

namespace photos {
namespace {

using testing::expectedHex;
using testing::hexOf;
using testing::sha256Hex;

// Returns a zeroed kToneLutSize-byte table filled by buildToneLut with the four settings in the
// given order, by value so that two tables can be compared with ==.
std::vector<uint8_t> tone(int b, int c, int k, int l) {
  std::vector<uint8_t> t(kToneLutSize, 0);
  buildToneLut(t.data(), b, c, k, l);
  return t;
}

// Each case pairs out-of-range settings with the table of clamped ones: the first setting ends at
// -100 and 100, the second and fourth at -100 and 240, so 300 gives the same bytes as 100.
TEST(ToneLut, ValuesPastTheirRangeGiveTheTableOfTheRangesEnd) {
  struct Case {
    std::array<int, 4> asked;
    std::array<int, 4> same;
  } cases[] = {
      {{INT_MAX, 0, 0, 0}, {100, 0, 0, 0}},
      {{INT_MIN, 0, 0, 0}, {-100, 0, 0, 0}},
      {{300, 20, 0, 0}, {100, 20, 0, 0}},
      {{0, INT_MAX, 0, 0}, {0, 240, 0, 0}},
      {{0, INT_MIN, 0, 0}, {0, -100, 0, 0}},
      {{0, 0, 0, INT_MAX}, {0, 0, 0, 240}},
      {{0, 0, 0, INT_MIN}, {0, 0, 0, -100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked[0]) + " " + std::to_string(c.asked[1]) + " " + std::to_string(c.asked[3]));
    EXPECT_EQ(tone(c.asked[0], c.asked[1], c.asked[2], c.asked[3]), tone(c.same[0], c.same[1], c.same[2], c.same[3]));
  }
  // A colour shift of any size builds a table (the arithmetic is wide enough).
  EXPECT_EQ(tone(0, 0, INT_MIN, 0).size(), kToneLutSize);
}

TEST(ToneLut, MatchesTheIndependentComputationByteForByte) {
  const std::array<std::array<int, 4>, 13> cases{{{0, 0, 0, 0},
                                                 {10, 30, 0, 0},
                                                 {0, 25, -3, 0},
                                                 {100, 0, 0, 0},
                                                 {0, 100, 0, 0},
                                                 {0, -100, 0, 0},
                                                 {0, 0, 0, 10},
                                                 {5, 20, 0, 40},
                                                 {-5, 15, 0, 0},
                                                 {0, 0, 0, -20},
                                                 {0, 25, -3, 61},
                                                 {-10, 15, 0, 0},
                                                 {0, 0, 0, 60}}};
  for (const auto& p : cases) {
    // Names follow tone_ and the four settings joined by underscores, so {0, 25, -3, 0} looks up
    // tone_0_25_-3_0 and tone_0_25_-3_0_sha256.
    std::string name = "tone_" + std::to_string(p[0]) + "_" + std::to_string(p[1]) + "_" + std::to_string(p[2]) +
                       "_" + std::to_string(p[3]);
    auto t = tone(p[0], p[1], p[2], p[3]);
    // Only the three 256-entry channel tables are compared as hex; the luminance blocks from byte
    // 768 on are covered by the digest of the whole table.
    EXPECT_EQ(hexOf(t.data(), 768), expectedHex(name)) << name;
    EXPECT_EQ(sha256Hex(t.data(), t.size()), expectedHex(name + "_sha256")) << name;
  }
}

TEST(ToneLut, KnownValues) {
  struct Case {
    int b, c, k;
    int in;
    int red, green, blue;
  };
  // Red is read at in, green at 256 + in and blue at 512 + in. The neutral table is not exact (129
  // gives 128, 255 gives 254), and a first setting of 100 lifts even 0 to 254.
  const Case cases[] = {
      {0, 0, 0, 128, 128, 128, 128}, {0, 0, 0, 129, 128, 128, 128},   {0, 0, 0, 255, 254, 254, 254},
      {0, 0, 0, 0, 0, 0, 0},         {10, 30, 0, 0, 5, 5, 5},         {10, 30, 0, 64, 81, 81, 81},
      {10, 30, 0, 128, 157, 157, 157}, {10, 30, 0, 192, 234, 234, 234}, {10, 30, 0, 255, 255, 255, 255},
      {0, 25, -3, 128, 133, 123, 139}, {100, 0, 0, 0, 254, 254, 254},   {100, 0, 0, 200, 254, 254, 254},
  };
  for (const auto& c : cases) {
    auto t = tone(c.b, c.c, c.k, 0);
    EXPECT_EQ(t[c.in], c.red) << c.b << "," << c.c << "," << c.k << " in " << c.in;
    EXPECT_EQ(t[256 + c.in], c.green) << c.b << "," << c.c << "," << c.k << " in " << c.in;
    EXPECT_EQ(t[512 + c.in], c.blue) << c.b << "," << c.c << "," << c.k << " in " << c.in;
  }
  // 0.9999987 is tan of 45 degrees with pi taken as 3.14159, the same approximation the degree
  // checks below use.
  EXPECT_FLOAT_EQ(toneSlope(0), 0.9999987f);
  EXPECT_NEAR(toneSlope(100), std::tan(63 * 3.14159 / 180), 1e-5);  // 63 degrees
  EXPECT_NEAR(toneSlope(-100), std::tan(1 * 3.14159 / 180), 1e-6);  // 1 degree
  EXPECT_NEAR(toneSlope(30), 1.19175f, 1e-5);
}

TEST(ToneLut, LuminanceBlocksOfWhiteAndBlack) {
  // Blocks start at byte 768 and each holds three 256-entry channel tables, so block 63's green
  // entry for 255 sits at 768 + 768 * 63 + 256 + 255.
  auto t = tone(0, 0, 0, 40);
  // A block of its own for each: marked so that the pixel shows which block it went through.
  t[768 + 768 * 63 + 255] = 11;
  t[768 + 768 * 63 + 256 + 255] = 12;
  t[768 + 768 * 63 + 512 + 255] = 13;
  // Black goes through block 0 at entry 0, white through block 63 at entry 255; alpha (255 and
  // 200) passes unchanged.
  t[768 + 0 + 0] = 21;
  t[768 + 256 + 0] = 22;
  t[768 + 512 + 0] = 23;
  uint8_t px[8] = {255, 255, 255, 255, 0, 0, 0, 200};
  // Source and destination are one buffer: two pixels, one row, stride 8.
  applyToneLut(px, px, 2, 1, 8, t.data(), 40);
  EXPECT_EQ((std::array<int, 8>{px[0], px[1], px[2], px[3], px[4], px[5], px[6], px[7]}),
            (std::array<int, 8>{11, 12, 13, 255, 21, 22, 23, 200}));

  // Without the flag the plain tables apply and the blocks are not read.
  uint8_t grey[4] = {129, 200, 255, 77};
  uint8_t out[4] = {};
  // With 0 as the last argument the grey pixel gets the 129 to 128 and 255 to 254 that the neutral
  // table gives in KnownValues, and alpha 77 passes through.
  applyToneLut(grey, out, 1, 1, 4, t.data(), 0);
  EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{128, 199, 254, 77}));
}

TEST(CurveLut, MatchesTheIndependentComputation) {
  struct Case {
    const char* name;
    std::vector<uint8_t> x, y;
  };
  const Case cases[] = {
      {"curve_identity", {0, 255}, {0, 255}},
      {"curve_lomo", {0, 50, 101, 145, 198, 255}, {0, 30, 101, 166, 221, 255}},
      {"curve_short", {0, 100}, {0, 150}},        // ends below 255: the last segment goes on, clamped
      {"curve_late_start", {20, 255}, {40, 255}},  // starts above 0: the first segment goes back
      {"curve_diana_red", {0, 30, 94, 221, 255}, {17, 15, 72, 231, 231}},
  };
  for (const auto& c : cases) {
    uint8_t table[256];
    // buildCurveLut answers 1 on success; ASSERT stops the case so an unfilled table is never
    // compared.
    ASSERT_EQ(buildCurveLut(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), table), 1) << c.name;
    EXPECT_EQ(hexOf(table, 256), expectedHex(c.name)) << c.name;
  }
}

TEST(CurveLut, RefusesListsThatDoNotRiseOrAreTooShort) {
  struct Case {
    const char* what;
    std::vector<uint8_t> x, y;
  };
  const Case cases[] = {
      {"one point", {0}, {0}},
      {"repeated x (would divide by zero)", {0, 100, 100, 255}, {0, 50, 60, 255}},
      {"falling x", {0, 200, 100, 255}, {0, 10, 20, 255}},
  };
  for (const auto& c : cases) {
    uint8_t table[256];
    // Filled with 0xAB so that a refused call is seen to leave the table untouched.
    std::fill(std::begin(table), std::end(table), 0xAB);
    EXPECT_EQ(buildCurveLut(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), table), -1) << c.what;
    EXPECT_EQ(table[17], 0xAB) << c.what;
  }
  // A refused curve leaves every pixel as it was.
  const uint8_t id[2] = {0, 255};
  const uint8_t bad[2] = {9, 9};
  uint8_t px[4] = {10, 20, 30, 40};
  // Arguments are pixels, width, height, stride, then count, x and y points for the red, green and
  // blue curves; the blue curve repeats x = 9 and the call answers -1.
  EXPECT_EQ(applyCurvesRGB(px, 1, 1, 4, 2, id, id, 2, id, id, 2, bad, id), -1);
  EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array<int, 4>{10, 20, 30, 40}));
}

TEST(CurveLut, AppliesEachChannelAndLeavesAlpha) {
  const uint8_t x[2] = {0, 255}, inv[2] = {255, 0}, id[2] = {0, 255};
  uint8_t px[8] = {10, 20, 30, 40, 200, 100, 0, 255};
  // Red and blue take the falling curve (10 to 245, 200 to 55, 30 to 225, 0 to 255), green the
  // identity; applyCurvesRGB answers 0 on success, unlike buildCurveLut's 1.
  ASSERT_EQ(applyCurvesRGB(px, 2, 1, 4, 2, x, inv, 2, x, id, 2, x, inv), 0);
  EXPECT_EQ((std::array<int, 8>{px[0], px[1], px[2], px[3], px[4], px[5], px[6], px[7]}),
            (std::array<int, 8>{245, 20, 225, 40, 55, 100, 255, 255}));
}

TEST(RectFitting, FitAndFill) {
  using platform::Rect;
  struct Case {
    float w, h;
    Rect box, fit, fill;
  };
  // Fit scales the picture to lie inside the box and centres it; fill scales it to cover the box
  // and centres the overflow. 200 × 100 in a 100 box fits at 100 × 50 with y 25 and fills at 200 ×
  // 100 with x -50; for 3 × 2 the fill is 15 × 10 with x -2.5 becoming -3.
  const Case cases[] = {
      {200, 100, Rect(0, 0, 100, 100), Rect(0, 25, 100, 50), Rect(-50, 0, 200, 100)},
      {100, 200, Rect(0, 0, 100, 100), Rect(25, 0, 50, 100), Rect(0, -50, 100, 200)},
      {50, 50, Rect(10, 20, 100, 100), Rect(10, 20, 100, 100), Rect(10, 20, 100, 100)},
      {3, 2, Rect(0, 0, 10, 10), Rect(0, 2, 10, 7), Rect(-3, 0, 15, 10)},  // 1.666.. and 6.666.. round
      {0, 100, Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},      // a zero side: the box
      {100, 100, Rect(1, 2, 0, 4), Rect(1, 2, 0, 4), Rect(1, 2, 0, 4)},
  };
  for (const auto& c : cases) {
    Rect fit = fitRectInBox(c.w, c.h, c.box), fill = fillRectOverBox(c.w, c.h, c.box);
    // Compared exactly as doubles, so results must already be whole numbers.
    EXPECT_EQ((std::array<double, 4>{fit.origin.x, fit.origin.y, fit.size.width, fit.size.height}),
              (std::array<double, 4>{c.fit.origin.x, c.fit.origin.y, c.fit.size.width, c.fit.size.height}))
        << c.w << "x" << c.h;
    EXPECT_EQ((std::array<double, 4>{fill.origin.x, fill.origin.y, fill.size.width, fill.size.height}),
              (std::array<double, 4>{c.fill.origin.x, c.fill.origin.y, c.fill.size.width, c.fill.size.height}))
        << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace photos
