// Drawing a photo much smaller than its pixels where a clip or a small bitmap cuts it, as cells,
// thumbnails and aspect-fill views do, and the whole drawing for comparison:
//   FillThumbnail/1200x900    a 78-point fill thumbnail at a screen scale of 2 (156 × 156 of 208 × 156)
//   AspectFillCover/1200x900  a 320 × 150 aspect-fill view (320 × 240 drawn, its middle kept)
//   FillThumbnail/4000x3000   a 244-point fill thumbnail at 2 (488 × 488 of 651 × 488)
//   WholeDrawing/4000x3000    the whole photo drawn 800 × 600
//   ScrolledFrame/0           a frame of a scrolled grid of fill cells on a fresh screen bitmap
//   *WholeGridFirst, /1       the earlier drawing of the same: the whole picture reduced first
// Then the reduction step alone on the cover's part: the cells of the whole picture's grid that
// the part needs (ReduceCells) against a resize of the part's own pixels (ResizePart, the earlier
// way, whose grid starts at the part's edge), and the whole grid both ways.
//
//   bench_graphics_draw --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageScaler.h"
#include "platform/graphics/tests/FinePicture.h"

namespace {

const std::shared_ptr<platform::Image>& photo(int w) {
  static const auto small = platform::testing_pictures::finePicture(1200, 900);
  static const auto large = platform::testing_pictures::finePicture(4000, 3000);
  return w == 1200 ? small : large;
}

// The picture drawn `drawn` pixels wide and high at (x, y) into a bitmap of w × h.
void draw(benchmark::State& state, const platform::Image& picture, int w, int h, platform::Rect drawn) {
  for (auto _ : state) {
    auto context = platform::GraphicsContext::createImageContext({double(w), double(h)}, false, 1);
    picture.drawInRect(*context, drawn);
    benchmark::DoNotOptimize(context->pixelAt(w / 2, h / 2));
  }
}

void FillThumbnail(benchmark::State& state) {
  const int pw = static_cast<int>(state.range(0)), ph = pw * 3 / 4;
  const double side = pw == 1200 ? 156 : 488;
  const double drawnW = std::round(side * pw / ph * 1000) / 1000;
  draw(state, *photo(pw), static_cast<int>(side), static_cast<int>(side),
       platform::Rect(-std::round((drawnW - side) / 2), 0, drawnW, side));
}

void AspectFillCover(benchmark::State& state) {
  for (auto _ : state) {
    auto context = platform::GraphicsContext::createImageContext({320, 150}, false, 1);
    context->clipToRect(platform::Rect(0, 0, 320, 150));
    photo(1200)->drawInRect(*context, platform::Rect(0, -45, 320, 240));
    benchmark::DoNotOptimize(context->pixelAt(160, 75));
  }
}

// The earlier drawing, for comparison: the whole picture averaged over the drawing's grid of cells
// first (whatever the clip keeps), then the cells drawn.
// `drawn` is in device pixels, `scale` device pixels a point.
void drawWholeGridFirst(platform::GraphicsContext& context, const platform::Image& picture, platform::Rect drawn,
                        double scale = 1) {
  const int w = picture.pixelWidth(), h = picture.pixelHeight();
  const int nw = std::max(1, static_cast<int>(std::lround(drawn.width()))),
            nh = std::max(1, static_cast<int>(std::lround(drawn.height())));
  auto reduced = platform::Image::imageWithPixels(
      nw, nh, platform::ImageScaler::resize(picture.pixels().data(), w, h, picture.bytesPerRow(), nw, nh, true));
  reduced->drawInRect(context, platform::Rect(drawn.minX() / scale, drawn.minY() / scale, drawn.width() / scale,
                                              drawn.height() / scale));
}

void FillThumbnailWholeGridFirst(benchmark::State& state) {
  const int pw = static_cast<int>(state.range(0)), ph = pw * 3 / 4;
  const double side = pw == 1200 ? 156 : 488;
  const double drawnW = std::round(side * pw / ph * 1000) / 1000;
  for (auto _ : state) {
    auto context = platform::GraphicsContext::createImageContext({side, side}, false, 1);
    drawWholeGridFirst(*context, *photo(pw), platform::Rect(-std::round((drawnW - side) / 2), 0, drawnW, side));
    benchmark::DoNotOptimize(context->pixelAt(static_cast<int>(side) / 2, static_cast<int>(side) / 2));
  }
}

void AspectFillCoverWholeGridFirst(benchmark::State& state) {
  for (auto _ : state) {
    auto context = platform::GraphicsContext::createImageContext({320, 150}, false, 1);
    context->clipToRect(platform::Rect(0, 0, 320, 150));
    drawWholeGridFirst(*context, *photo(1200), platform::Rect(0, -45, 320, 240));
    benchmark::DoNotOptimize(context->pixelAt(160, 75));
  }
}

// One frame of a scrolled grid as a screen draws it: a fresh 320 × 568-point bitmap at a screen
// scale of 2, and the six 150-point fill cells of the 1200 × 900 photo that show (each clipped to
// its cell), the grid moved by 1.5 points more at every frame. Argument 1: the earlier drawing.
void ScrolledFrame(benchmark::State& state) {
  const bool wholeGridFirst = state.range(0) != 0;
  const auto& picture = *photo(1200);
  double offset = 0;
  for (auto _ : state) {
    auto context = platform::GraphicsContext::createImageContext({320, 568}, true, 2);
    context->setFillColor(platform::Color::white(1));
    context->fillRect(platform::Rect(0, 0, 320, 568));
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 2; ++column) {
        const platform::Rect cell(8 + column * 156, 8 + row * 156 - offset, 150, 150);
        context->saveGState();
        context->clipToRect(cell);
        const platform::Rect drawn(cell.minX() - 25, cell.minY(), 200, 150);
        if (wholeGridFirst) {
          drawWholeGridFirst(*context, picture, platform::Rect(drawn.minX() * 2, drawn.minY() * 2, 400, 300), 2);
        } else {
          picture.drawInRect(*context, drawn);
        }
        context->restoreGState();
      }
    }
    offset = offset >= 150 ? 0 : offset + 1.5;
    benchmark::DoNotOptimize(context->pixelAt(160, 284));
  }
}

void WholeDrawing(benchmark::State& state) {
  draw(state, *photo(4000), 800, 600, platform::Rect(0, 0, 800, 600));
}

// The reduction step alone: 1200 × 900 over the cover's 320 × 240 grid (cells 3.75 pixels wide),
// or 4000 × 3000 over an 800 × 600 one (5 pixels), either the part the cover's clip needs (rows
// 43-197 of 240, or the same share of 600) or the whole grid.
struct Reduction {
  const platform::Image& picture;
  int nw, nh;
  platform::PixelBounds cells;  // the cells worked out
  int y0, y1;                   // the source rows the earlier drawing cut out for them
};

Reduction reduction(const benchmark::State& state) {
  const bool small = state.range(0) == 1200, whole = state.range(1) != 0;
  const auto& p = *photo(static_cast<int>(state.range(0)));
  const int nw = small ? 320 : 800, nh = small ? 240 : 600;
  if (whole) return {p, nw, nh, {0, 0, nw, nh}, 0, p.pixelHeight()};
  const int c0 = nh * 43 / 240, c1 = nh * 197 / 240;
  return {p, nw, nh, {0, c0, nw, c1}, c0 * p.pixelHeight() / nh, c1 * p.pixelHeight() / nh};
}

void ReduceCells(benchmark::State& state) {
  const Reduction r = reduction(state);
  const auto& p = r.picture;
  for (auto _ : state) {
    auto out = platform::ImageScaler::reduceCells(p.pixels().data(), p.pixelWidth(), p.pixelHeight(), p.bytesPerRow(),
                                                  r.nw, r.nh, r.cells);
    benchmark::DoNotOptimize(out.data());
  }
}

void ResizePart(benchmark::State& state) {
  const Reduction r = reduction(state);
  const auto& p = r.picture;
  for (auto _ : state) {
    auto out = platform::ImageScaler::resize(p.pixels().data() + static_cast<size_t>(r.y0) * p.bytesPerRow(),
                                             p.pixelWidth(), r.y1 - r.y0, p.bytesPerRow(), r.nw,
                                             r.cells.y1 - r.cells.y0, true);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(FillThumbnail)->Arg(1200)->Arg(4000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AspectFillCover)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FillThumbnailWholeGridFirst)->Arg(1200)->Arg(4000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AspectFillCoverWholeGridFirst)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ScrolledFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WholeDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReduceCells)->ArgsProduct({{1200, 4000}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ResizePart)->ArgsProduct({{1200, 4000}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
