#include "platform/graphics/ImageScaler.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "platform/foundation/AllocatorSettings.h"
#include "platform/graphics/FrameReserve.h"

namespace platform {

namespace {

// Where one cell of an area average lies along a side of n source pixels averaged into `cells`:
// the first source pixel it touches (covered by `firstWeight`), the pixels wholly inside up to
// `fullEnd`, and pixel `fullEnd` covered by `lastWeight` (0 when the cell ends on a pixel's edge).
// The edges are c * n / cells, the same numbers whichever cells are asked for, so that a cell has
// one value however the part around it is cut.
struct CellSpan {
  int first = 0;
  double firstWeight = 1;
  int fullEnd = 0;
  double lastWeight = 0;
};

CellSpan cellSpan(int c, int n, int cells) {
  const double left = static_cast<double>(c) * n / cells;
  const double right = c + 1 == cells ? n : static_cast<double>(c + 1) * n / cells;
  CellSpan s;
  s.first = std::min(n - 1, static_cast<int>(left));
  s.firstWeight = std::min<double>(s.first + 1, right) - left;
  s.fullEnd = std::clamp(static_cast<int>(right), s.first + 1, n);
  s.lastWeight = s.fullEnd < n ? right - s.fullEnd : 0;
  return s;
}

// Source columns summed at a time: the working memory of the area average below is a few sums of
// this many pixels and one row of the part, whatever the picture's width.
constexpr int kStripColumns = 2048;

// Runs step(k) for k in 0 .. n - 1, in blocks of a fixed length that the compiler turns into vector
// instructions.
template <typename Step>
inline void inBlocks(size_t n, const Step& step) {
  constexpr size_t kBlock = 16;
  size_t k = 0;
  for (; k + kBlock <= n; k += kBlock) {
    for (size_t b = 0; b < kBlock; ++b) step(k + b);
  }
  for (; k < n; ++k) step(k);
}

// Up to this many bytes summed fit 16 bits.
constexpr int kNarrowRows = 65535 / 255;

// sums[k] = the bytes k of rows y0 .. y1 - 1 added up, for k in 0 .. n - 1.
template <typename Sum>
void sumRows(Sum* sums, size_t n, const uint8_t* base, size_t stride, int y0, int y1) {
  std::fill_n(sums, n, Sum{0});
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = base + static_cast<size_t>(y) * stride;
    inBlocks(n, [&](size_t k) { sums[k] = static_cast<Sum>(sums[k] + src[k]); });
  }
}

// Area averaging of the cells `part` of the grid (nw <= w, nh <= h), one row of cells at a time:
// the source rows under the row of cells are summed column by column (rows wholly inside exactly,
// the two cut ones weighted), a strip of columns at a time, and each cell adds up its columns.
void areaReduceCells(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, const PixelBounds& part,
                     uint8_t* out) {
  const int cols = part.x1 - part.x0;
  std::vector<CellSpan> spans(static_cast<size_t>(cols));
  for (int i = 0; i < cols; ++i) spans[static_cast<size_t>(i)] = cellSpan(part.x0 + i, w, nw);
  // The source columns under the part.
  const int xs = spans.front().first;
  const int xe = spans.back().lastWeight > 0 ? spans.back().fullEnd + 1 : spans.back().fullEnd;
  const size_t strip = static_cast<size_t>(kStripColumns) * 4;
  std::vector<uint16_t> narrow(strip);
  std::vector<uint32_t> whole(strip);
  std::vector<float> column(strip);
  std::vector<double> sums(static_cast<size_t>(cols) * 4);
  const double area = (static_cast<double>(w) / nw) * (static_cast<double>(h) / nh);
  for (int j = part.y0; j < part.y1; ++j) {
    const CellSpan rows = cellSpan(j, h, nh);
    std::fill(sums.begin(), sums.end(), 0.0);
    int firstCell = 0;  // the first cell not yet wholly summed
    for (int x0 = xs; x0 < xe; x0 += kStripColumns) {
      const int x1 = std::min(xe, x0 + kStripColumns);
      const size_t n = static_cast<size_t>(x1 - x0) * 4;
      const uint8_t* base = pixels + static_cast<size_t>(x0) * 4;
      const uint8_t* top = base + static_cast<size_t>(rows.first) * stride;
      const float topWeight = static_cast<float>(rows.firstWeight);
      if (rows.fullEnd - rows.first - 1 <= kNarrowRows) {
        sumRows(narrow.data(), n, base, stride, rows.first + 1, rows.fullEnd);
        inBlocks(n, [&](size_t k) { column[k] = static_cast<float>(narrow[k]) + topWeight * top[k]; });
      } else {
        sumRows(whole.data(), n, base, stride, rows.first + 1, rows.fullEnd);
        inBlocks(n, [&](size_t k) { column[k] = static_cast<float>(whole[k]) + topWeight * top[k]; });
      }
      if (rows.lastWeight > 0) {
        const uint8_t* bottom = base + static_cast<size_t>(rows.fullEnd) * stride;
        const float bottomWeight = static_cast<float>(rows.lastWeight);
        inBlocks(n, [&](size_t k) { column[k] += bottomWeight * bottom[k]; });
      }
      // Each cell over these columns adds what lies under it (in double: a cell may span
      // thousands of columns).
      for (int i = firstCell; i < cols && spans[static_cast<size_t>(i)].first < x1; ++i) {
        const CellSpan& s = spans[static_cast<size_t>(i)];
        double* v = sums.data() + static_cast<size_t>(i) * 4;
        auto add = [&](int x, double weight) {
          const float* c = column.data() + static_cast<size_t>(x - x0) * 4;
          for (int k = 0; k < 4; ++k) v[k] += weight * c[k];
        };
        if (s.first >= x0) add(s.first, s.firstWeight);
        const int from = std::max(s.first + 1, x0), to = std::min(s.fullEnd, x1);
        for (int x = from; x < to; ++x) add(x, 1);
        if (s.lastWeight > 0 && s.fullEnd < x1) add(s.fullEnd, s.lastWeight);
        const int end = s.lastWeight > 0 ? s.fullEnd + 1 : s.fullEnd;
        if (end <= x1) firstCell = i + 1;
      }
    }
    uint8_t* dst = out + static_cast<size_t>(j - part.y0) * cols * 4;
    // The sums are never negative: adding a half and cutting rounds them.
    for (size_t k = 0; k < sums.size(); ++k) dst[k] = static_cast<uint8_t>(std::min(sums[k] / area + 0.5, 255.0));
  }
}

// Past this many source columns and rows together, OpenCV's table would pass about 1.5 MiB.
constexpr int64_t kMaxAreaTableSides = 65536;

}  // namespace

Data ImageScaler::resize(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, bool highQuality) {
  Data out(static_cast<size_t>(nw) * nh * 4);
  resizeInto(pixels, w, h, stride, out.data(), nw, nh, highQuality);
  return out;
}

Data ImageScaler::reduceCells(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh,
                              const PixelBounds& part) {
  if (w <= 0 || h <= 0 || nw <= 0 || nh <= 0 || nw > w || nh > h || part.isEmpty() || part.x0 < 0 || part.y0 < 0 ||
      part.x1 > nw || part.y1 > nh) {
    return {};
  }
  const size_t bytes = static_cast<size_t>(part.x1 - part.x0) * (part.y1 - part.y0) * 4;
  // A drawing's working copy: the buffer of an earlier one when the reserve keeps one.
  Data out = bytes >= AllocatorSettings::kMapThresholdBytes ? FrameReserve::take(bytes) : Data();
  out.resize(bytes);
  areaReduceCells(pixels, w, h, stride, nw, nh, part, out.data());
  return out;
}

void ImageScaler::resizeInto(const uint8_t* pixels, int w, int h, size_t stride, uint8_t* out, int nw, int nh,
                             bool highQuality) {
  if (highQuality && nw <= w && nh <= h && int64_t{w} + h > kMaxAreaTableSides) {
    areaReduceCells(pixels, w, h, stride, nw, nh, PixelBounds{0, 0, nw, nh}, out);
    return;
  }
  cv::Mat src(h, w, CV_8UC4, const_cast<uint8_t*>(pixels), stride);
  cv::Mat dst(nh, nw, CV_8UC4, out);
  int interpolation = cv::INTER_LINEAR;
  if (highQuality) interpolation = (nw <= w && nh <= h) ? cv::INTER_AREA : cv::INTER_CUBIC;
  cv::resize(src, dst, cv::Size(nw, nh), 0, 0, interpolation);
  if (interpolation == cv::INTER_CUBIC) {
    // Bicubic overshoot must not leave a colour above its alpha.
    const size_t bytes = static_cast<size_t>(nw) * nh * 4;
    for (size_t i = 0; i < bytes; i += 4) {
      uint8_t a = out[i + 3];
      out[i] = std::min(out[i], a), out[i + 1] = std::min(out[i + 1], a), out[i + 2] = std::min(out[i + 2], a);
    }
  }
}

}  // namespace platform
