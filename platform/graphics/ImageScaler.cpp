#include "platform/graphics/ImageScaler.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace platform {

namespace {

// Area averaging with working memory of two rows of the result. OpenCV's area reduction keeps a
// table of 24 bytes a source column and row (24 MiB for a picture a million pixels wide), so a
// very wide or tall picture is reduced here instead.
void areaReduceInRows(const uint8_t* pixels, int w, int h, size_t stride, uint8_t* out, int nw, int nh) {
  const double sx = static_cast<double>(w) / nw, sy = static_cast<double>(h) / nh;
  std::vector<float> row(static_cast<size_t>(nw) * 4), sum(static_cast<size_t>(nw) * 4);
  // One source row spread over the result's columns, each source pixel split where a column ends.
  auto spread = [&](const uint8_t* src) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = src + static_cast<size_t>(x) * 4;
      const int c = std::min(nw - 1, static_cast<int>(x / sx));
      const double edge = (c + 1) * sx;
      const float inside = c == nw - 1 || x + 1 <= edge ? 1.0f : static_cast<float>(edge - x);
      float* a = row.data() + static_cast<size_t>(c) * 4;
      for (int k = 0; k < 4; ++k) a[k] += inside * p[k];
      if (inside < 1.0f) {
        float* b = a + 4;
        for (int k = 0; k < 4; ++k) b[k] += (1.0f - inside) * p[k];
      }
    }
  };
  const float area = static_cast<float>(sx * sy);
  for (int j = 0; j < nh; ++j) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const double top = j * sy, bottom = j + 1 == nh ? h : (j + 1) * sy;
    for (int y = static_cast<int>(top); y < h && y < bottom; ++y) {
      const float weight = static_cast<float>(std::min<double>(y + 1, bottom) - std::max<double>(y, top));
      if (weight <= 0) continue;
      spread(pixels + static_cast<size_t>(y) * stride);
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += weight * row[i];
    }
    uint8_t* dst = out + static_cast<size_t>(j) * nw * 4;
    for (size_t i = 0; i < sum.size(); ++i) dst[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i] / area), 0L, 255L));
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

void ImageScaler::resizeInto(const uint8_t* pixels, int w, int h, size_t stride, uint8_t* out, int nw, int nh,
                             bool highQuality) {
  if (highQuality && nw <= w && nh <= h && int64_t{w} + h > kMaxAreaTableSides) {
    areaReduceInRows(pixels, w, h, stride, out, nw, nh);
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
