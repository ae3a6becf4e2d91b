// A picture drawn much smaller than its pixels and cut (by a clip, or by the edges of a bitmap
// smaller than the drawing, as thumbnails are drawn): the part kept is the same pixels as the
// whole drawing cut afterwards, moving the drawing by whole pixels moves what is kept by the same
// pixels, and where cells land on pixels each pixel is the exact average of the picture's area
// under it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageScaler.h"
#include "platform/graphics/Rasterizer.h"
#include "platform/graphics/tests/FinePicture.h"

namespace platform {
namespace {

using testing_pictures::channelDifference;
using testing_pictures::finePicture;

// The average of the picture's pixels under cell (i, j) of an nw × nh grid over the whole picture.
GraphicsContext::Pixel exactAverage(const Image& picture, int nw, int nh, int i, int j) {
  const int w = picture.pixelWidth(), h = picture.pixelHeight();
  const double x0 = static_cast<double>(i) * w / nw, x1 = static_cast<double>(i + 1) * w / nw;
  const double y0 = static_cast<double>(j) * h / nh, y1 = static_cast<double>(j + 1) * h / nh;
  double sum[4] = {};
  for (int y = static_cast<int>(y0); y < h && y < y1; ++y) {
    const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(x0); x < w && x < x1; ++x) {
      const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      const GraphicsContext::Pixel p = picture.pixelAt(x, y);
      sum[0] += wx * wy * p.r, sum[1] += wx * wy * p.g, sum[2] += wx * wy * p.b, sum[3] += wx * wy * p.a;
    }
  }
  const double area = (x1 - x0) * (y1 - y0);
  auto byte = [&](double v) { return static_cast<uint8_t>(std::lround(v / area)); };
  return {byte(sum[0]), byte(sum[1]), byte(sum[2]), byte(sum[3])};
}

std::string show(GraphicsContext::Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
         std::to_string(p.a) + ")";
}

struct Cut {
  const char* what;
  int pictureW, pictureH;
  double drawnW, drawnH;  // the picture's size as drawn (pixels of a scale-1 context)
  Point origin;           // where its top-left corner lands
  PixelBounds kept;       // the part kept
  bool byBitmap;          // kept by a bitmap of the part's size (as thumbnails are), not by a clip
  int moveX, moveY;       // a move by whole pixels, to compare with the unmoved drawing
};

// The drawing at `origin` as kept, placed in a canvas of `w` × `h` (transparent where not kept).
std::shared_ptr<GraphicsContext> drawCut(const Image& picture, const Cut& c, Point origin, int w, int h) {
  auto canvas = GraphicsContext::createImageContext({double(w), double(h)}, false, 1);
  const int kw = c.kept.x1 - c.kept.x0, kh = c.kept.y1 - c.kept.y0;
  if (!c.byBitmap) {
    canvas->clipToRect(Rect(c.kept.x0, c.kept.y0, kw, kh));
    picture.drawInRect(*canvas, Rect(origin.x, origin.y, c.drawnW, c.drawnH));
    return canvas;
  }
  auto part = GraphicsContext::createImageContext({double(kw), double(kh)}, false, 1);
  picture.drawInRect(*part, Rect(origin.x - c.kept.x0, origin.y - c.kept.y0, c.drawnW, c.drawnH));
  const auto kept = part->makeImage();
  canvas->setInterpolationQuality(InterpolationQuality::None);
  kept->drawInRect(*canvas, Rect(c.kept.x0, c.kept.y0, kw, kh));
  return canvas;
}

TEST(ReducedDrawingTest, APartCutFromAReducedDrawingIsTheWholeDrawingCutAndMovesWithIt) {
  const Cut cuts[] = {
      {"0.3, cut inside", 400, 300, 120, 90, {3, 5}, {20, 17, 90, 67}, false, 1, 2},
      {"0.2, cut across the picture's top and right edges", 400, 300, 80, 60, {7, 3}, {41, 0, 101, 40}, false, 3, 1},
      {"0.45, cut inside", 400, 300, 180, 135, {11, 9}, {50, 33, 151, 110}, false, 5, 4},
      {"0.3 at a place between pixels", 400, 300, 120, 90, {3.37, 5.61}, {20, 17, 90, 67}, false, 2, 1},
      {"0.6 across, 0.3 down", 400, 300, 240, 90, {1, 3}, {30, 20, 180, 60}, false, 1, 1},
      {"0.2, cut by the bitmap", 400, 300, 80, 60, {5, 2}, {20, 10, 65, 47}, true, 1, 3},
      // A 78-point fill thumbnail of a 1200 × 900 photo at a screen scale of 2: the photo drawn
      // 208 × 156, its centre 156 × 156 kept.
      {"the fill thumbnail of a 1200 x 900 photo", 1200, 900, 208, 156, {0, 0}, {26, 0, 182, 156}, true, 1, 0},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    const auto picture = finePicture(c.pictureW, c.pictureH);
    // A canvas that holds the whole drawing, moved or not, and the part kept.
    const int w = std::max(static_cast<int>(std::ceil(c.origin.x + c.drawnW)) + c.moveX + 2, c.kept.x1);
    const int h = std::max(static_cast<int>(std::ceil(c.origin.y + c.drawnH)) + c.moveY + 2, c.kept.y1);
    auto wholeDrawing = GraphicsContext::createImageContext({double(w), double(h)}, false, 1);
    picture->drawInRect(*wholeDrawing, Rect(c.origin.x, c.origin.y, c.drawnW, c.drawnH));
    const auto cut = drawCut(*picture, c, c.origin, w, h);
    const auto movedDrawing = drawCut(*picture, c, {c.origin.x + c.moveX, c.origin.y + c.moveY}, w, h);
    // Cells land on pixels when the picture is reduced on both sides (below half its pixels) and
    // drawn at whole pixels to a whole number of them.
    const int nw = static_cast<int>(c.drawnW), nh = static_cast<int>(c.drawnH);
    const bool onPixels = c.origin.x == std::floor(c.origin.x) && c.origin.y == std::floor(c.origin.y) &&
                          nw == c.drawnW && nh == c.drawnH && 2 * nw < c.pictureW && 2 * nh < c.pictureH;
    // The worst difference of each comparison, and the first pixel that differs by more than 2.
    struct Worst {
      int difference = 0;
      std::string first;
      void note(int x, int y, GraphicsContext::Pixel got, GraphicsContext::Pixel expected) {
        const int d = channelDifference(got, expected);
        difference = std::max(difference, d);
        if (d > 2 && first.empty()) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + show(got) + " against " + show(expected);
        }
      }
    } whole, moved, average;
    int outside = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (x < c.kept.x0 || x >= c.kept.x1 || y < c.kept.y0 || y >= c.kept.y1) {
          if (cut->pixelAt(x, y).a != 0) ++outside;
          continue;
        }
        whole.note(x, y, cut->pixelAt(x, y), wholeDrawing->pixelAt(x, y));
        const int mx = x + c.moveX, my = y + c.moveY;
        if (mx < c.kept.x1 && my < c.kept.y1) {
          moved.note(x, y, movedDrawing->pixelAt(mx, my), cut->pixelAt(x, y));
        }
        const int i = x - static_cast<int>(c.origin.x), j = y - static_cast<int>(c.origin.y);
        if (onPixels && i >= 0 && j >= 0 && i < nw && j < nh) {
          average.note(x, y, cut->pixelAt(x, y), exactAverage(*picture, nw, nh, i, j));
        }
      }
    }
    EXPECT_LE(whole.difference, 2) << "against the whole drawing cut, first at " << whole.first;
    EXPECT_LE(moved.difference, 2) << "moved by (" << c.moveX << ", " << c.moveY << ") against unmoved, first at "
                                   << moved.first;
    EXPECT_LE(average.difference, 2) << "against the exact area average, first at " << average.first;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the part kept";
  }
}

// The picture's average over the whole grid of cells, made first and then drawn: the drawing a
// reduced picture had before parts were reduced alone, whatever the clip.
void drawWholeGridFirst(GraphicsContext& canvas, const Image& picture, const Rect& rect, double scale) {
  const int w = picture.pixelWidth(), h = picture.pixelHeight();
  const Size upright = picture.size();
  const AffineTransform toUser = picture.orientationTransform().concat(
      AffineTransform{rect.width() / upright.width, 0, 0, rect.height() / upright.height, rect.minX(), rect.minY()});
  const double su = std::hypot(toUser.a, toUser.b) * scale, sv = std::hypot(toUser.c, toUser.d) * scale;
  const int nw = su < 0.5 ? std::max(1, static_cast<int>(std::lround(w * su))) : w;
  const int nh = sv < 0.5 ? std::max(1, static_cast<int>(std::lround(h * sv))) : h;
  auto reduced = Image::imageWithPixels(
      nw, nh, ImageScaler::resize(picture.pixels().data(), w, h, picture.bytesPerRow(), nw, nh, true));
  canvas.drawImage(*reduced, AffineTransform::scale(double(w) / nw, double(h) / nh).concat(toUser));
}

// The fine picture with an alpha that changes from pixel to pixel (premultiplied).
std::shared_ptr<Image> translucentPicture(int w, int h) {
  const auto fine = finePicture(w, h);
  Data pixels(fine->pixels().begin(), fine->pixels().end());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      const int a = (x * 7 + y * 13) % 256;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * a / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  return Image::imageWithPixels(w, h, std::move(pixels));
}

TEST(ReducedDrawingTest, TurnedPicturesOnScaledScreensUnderNestedClipsAreTheWholeDrawingClipped) {
  struct Case {
    const char* what;
    int pictureW, pictureH;
    bool translucent;
    ImageOrientation orientation;
    double scale;       // device pixels a point
    Rect drawn;         // points
    Rect clip, inner;   // points; `inner` clipped within `clip` when not empty
  };
  const Case cases[] = {
      {"EXIF 8 at 3x, cut between pixels", 400, 300, true, ImageOrientation::Left, 3, {3.704, 4.141, 30, 40},
       {11.505, 13.118, 8.065, 10.646}, {}},
      {"EXIF 6 at 1x, nested clips", 400, 300, true, ImageOrientation::Right, 1, {2.281, 3.407, 60, 80},
       {6, 56, 56, 42}, {16, 57, 6, 8}},
      {"EXIF 5 at 2x, 0.2", 400, 300, false, ImageOrientation::LeftMirrored, 2, {1.25, 0.5, 30, 40},
       {4.3, 7.9, 20.1, 25.6}, {5, 6, 12.75, 30}},
      {"EXIF 3 at 1x, 0.45, cut on every edge", 400, 300, false, ImageOrientation::Down, 1, {0.4, 0.6, 180, 135},
       {0.3, 0.7, 179.2, 134.1}, {}},
      {"EXIF 2 at 2x, a wide strip reduced both ways", 3000, 20, true, ImageOrientation::UpMirrored, 2,
       {0.75, 1.5, 150, 1}, {20.25, 0, 60.5, 4}, {}},
      {"EXIF 7 at 3x, 0.05", 1200, 900, false, ImageOrientation::RightMirrored, 3, {1.1, 2.2, 15, 20},
       {5.05, 3.3, 7.7, 12.4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stored = c.translucent ? translucentPicture(c.pictureW, c.pictureH) : finePicture(c.pictureW, c.pictureH);
    const auto picture = Image::imageWithImage(*stored, 1, c.orientation);
    const Size canvasSize{std::ceil(c.drawn.maxX()) + 4, std::ceil(c.drawn.maxY()) + 2};
    const double shift = 1 / c.scale;  // one device pixel
    auto clip = [&](GraphicsContext& canvas) {
      canvas.clipToRect(c.clip);
      if (!c.inner.isEmpty()) canvas.clipToRect(c.inner);
    };
    auto drawn = [&](const Rect& at, bool clipped, bool wholeGridFirst) {
      auto canvas = GraphicsContext::createImageContext(canvasSize, false, c.scale);
      if (clipped) clip(*canvas);
      if (wholeGridFirst) {
        drawWholeGridFirst(*canvas, *picture, at, c.scale);
      } else {
        picture->drawInRect(*canvas, at);
      }
      return canvas;
    };
    const auto cut = drawn(c.drawn, true, false);
    const auto earlier = drawn(c.drawn, true, true);
    const auto moved = drawn(c.drawn.offsetBy(shift, 0), true, false);
    // The whole drawing, clipped afterwards by the same clips.
    const auto whole = drawn(c.drawn, false, false)->makeImage();
    auto wholeClipped = GraphicsContext::createImageContext(canvasSize, false, c.scale);
    clip(*wholeClipped);
    wholeClipped->setInterpolationQuality(InterpolationQuality::None);
    whole->drawInRect(*wholeClipped, Rect(0, 0, canvasSize.width, canvasSize.height));
    // Device pixels wholly within the clips, where the moved drawing is compared.
    const Rect inside = c.inner.isEmpty() ? c.clip : c.clip.intersection(c.inner);
    const int x0 = static_cast<int>(std::ceil(inside.minX() * c.scale)),
              x1 = static_cast<int>(std::floor(inside.maxX() * c.scale));
    const int y0 = static_cast<int>(std::ceil(inside.minY() * c.scale)),
              y1 = static_cast<int>(std::floor(inside.maxY() * c.scale));
    int worstWhole = 0, worstEarlier = 0, worstMoved = 0, drawnInside = 0;
    for (int y = 0; y < cut->height(); ++y) {
      for (int x = 0; x < cut->width(); ++x) {
        const auto p = cut->pixelAt(x, y);
        worstWhole = std::max(worstWhole, channelDifference(p, wholeClipped->pixelAt(x, y)));
        worstEarlier = std::max(worstEarlier, channelDifference(p, earlier->pixelAt(x, y)));
        if (x >= x0 && x + 1 < x1 && y >= y0 && y < y1) {
          worstMoved = std::max(worstMoved, channelDifference(p, moved->pixelAt(x + 1, y)));
          if (p.a != 0) ++drawnInside;
        }
      }
    }
    EXPECT_GT(drawnInside, 0) << "nothing of the picture within the clips";
    EXPECT_LE(worstWhole, 2) << "against the whole drawing clipped";
    EXPECT_LE(worstEarlier, 2) << "against the whole grid reduced first";
    EXPECT_LE(worstMoved, 2) << "moved by a device pixel under the same clips";
  }
}

}  // namespace
}  // namespace platform
