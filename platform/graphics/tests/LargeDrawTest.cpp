// Large image draws and fills composite through tables of resulting bytes; they must store the
// very bytes that small draws, which composite pixel by pixel, store. Each large draw is compared
// with the same draw made in strips small enough to go pixel by pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {
namespace {

// Pictures of 520 × 520 pixels (270,400, above the size that takes a table) against strips of
// 100 rows (52,000 pixels, pixel by pixel); fills of 64 × 64 (4,096) against single rows.
constexpr int kImageSide = 520, kImageStrip = 100;
constexpr int kFillSide = 64, kFillStrip = 1;

// Every pair of source and destination bytes meets in the red and the green component; some
// pixels are transparent black, some translucent (premultiplied), the rest opaque.
uint8_t component(int i, int c, bool source) {
  const int lo = i % 256, hi = (i / 256) % 256;
  if (c == 0) return static_cast<uint8_t>(source ? lo : hi);
  if (c == 1) return static_cast<uint8_t>(source ? hi : lo);
  return static_cast<uint8_t>((i * 37 + (source ? 11 : 101)) % 256);
}

void pattern(uint8_t* px, int side, size_t stride, bool source, bool opaqueOnly) {
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int i = y * side + x;
      uint8_t* p = px + y * stride + x * 4;
      for (int c = 0; c < 3; ++c) p[c] = component(i, c, source);
      p[3] = 255;
      if (opaqueOnly) continue;
      const int kind = (i / 7) % 11;
      if (kind == 0) {
        std::memset(p, 0, 4);
      } else if (kind == 1) {
        p[3] = static_cast<uint8_t>(i % 255);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * p[3] / 255);
      }
    }
  }
}

std::shared_ptr<Image> sourcePicture() {
  Data px(static_cast<size_t>(kImageSide) * kImageSide * 4);
  pattern(px.data(), kImageSide, kImageSide * 4, true, false);
  return Image::imageWithPixels(kImageSide, kImageSide, std::move(px));
}

// A context holding the destination pattern: a bitmap (lower-left origin) or an opaque image
// context (top-left origin, pictures drawn upside down in memory).
std::shared_ptr<GraphicsContext> destination(int side, bool opaqueContext) {
  auto c = opaqueContext ? GraphicsContext::createImageContext({double(side), double(side)}, true, 1)
                         : GraphicsContext::createBitmap(side, side);
  static std::map<std::pair<int, bool>, std::vector<uint8_t>> made;
  auto& bytes = made[{side, opaqueContext}];
  if (bytes.empty()) {
    bytes.resize(c->bytesPerRow() * side);
    pattern(bytes.data(), side, c->bytesPerRow(), false, opaqueContext);
  }
  std::memcpy(c->data(), bytes.data(), bytes.size());
  return c;
}

struct Draw {
  BlendMode mode;
  double alpha;
  bool roundClip;  // a clip mask, with partly covered pixels on its edge
};

void prepare(GraphicsContext& c, int side, const Draw& d) {
  c.setBlendMode(d.mode);
  c.setAlpha(d.alpha);
  c.setFillColor(Color::rgba(0.2, 0.6, 0.9, 0.8));
  if (d.roundClip) {
    c.addEllipseInRect(Rect(3.5, 2.25, side - 10, side - 4));
    c.clip();
  }
}

// Draws once over the whole context, and in strips through integral clip rectangles.
template <typename Paint>
void expectSameBytes(int side, bool opaqueContext, const Draw& d, int stripRows, const Paint& paint,
                     const std::string& what) {
  auto whole = destination(side, opaqueContext), strips = destination(side, opaqueContext);
  prepare(*whole, side, d);
  paint(*whole);
  prepare(*strips, side, d);
  for (int y = 0; y < side; y += stripRows) {
    strips->saveGState();
    // In the image context user space is flipped, which a strip of whole rows ignores.
    strips->clipToRect(Rect(0, y, side, stripRows));
    paint(*strips);
    strips->restoreGState();
  }
  const size_t bytes = whole->bytesPerRow() * side;
  const uint8_t *a = whole->data(), *b = strips->data();
  size_t first = 0;
  while (first < bytes && a[first] == b[first]) ++first;
  EXPECT_EQ(first, bytes) << what << ", mode " << static_cast<int>(d.mode) << ", alpha " << d.alpha
                          << (d.roundClip ? ", round clip" : "") << (opaqueContext ? ", opaque context" : "")
                          << ": byte " << first << " is " << int(a[first]) << ", pixel by pixel "
                          << int(b[first]);
}

auto drawPicture(const Image& picture, double x, double y) {
  return [&picture, x, y](GraphicsContext& c) { c.drawImage(Rect(x, y, kImageSide, kImageSide), picture); };
}

void fillAll(GraphicsContext& c) {
  c.fillRect(Rect(0, 0, kFillSide, kFillSide));
}

TEST(LargeDrawTest, EveryModeStoresTheBytesOfPixelByPixelCompositing) {
  const auto picture = sourcePicture();
  for (int m = 0; m <= static_cast<int>(BlendMode::PlusLighter); ++m) {
    const BlendMode mode = *blendModeFromValue(m);
    // Opaque contexts (alpha forced to one) with a translucent draw only.
    for (auto [alpha, opaqueContext] : {std::pair{1.0, false}, std::pair{0.3, false}, std::pair{0.3, true}}) {
      {
        const Draw d{mode, alpha, false};
        expectSameBytes(kImageSide, opaqueContext, d, kImageStrip, drawPicture(*picture, 0, 0), "image");
        expectSameBytes(kFillSide, opaqueContext, d, kFillStrip, fillAll, "fill");
      }
    }
  }
}

TEST(LargeDrawTest, ClipMasksAndOffsetPicturesStoreTheSameBytes) {
  const auto picture = sourcePicture();
  for (BlendMode mode : {BlendMode::Normal, BlendMode::Screen, BlendMode::SoftLight, BlendMode::Copy}) {
    const Draw clipped{mode, 0.6, true};
    expectSameBytes(kImageSide, false, clipped, kImageStrip, drawPicture(*picture, 0, 0), "image");
    expectSameBytes(kFillSide, false, clipped, kFillStrip, fillAll, "fill");
    // Shifted by whole pixels, partly outside the context.
    expectSameBytes(kImageSide, false, Draw{mode, 1, false}, kImageStrip, drawPicture(*picture, -13, 29),
                    "shifted image");
  }
}

}  // namespace
}  // namespace platform
