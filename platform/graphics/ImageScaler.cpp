#include "platform/graphics/ImageScaler.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace platform {

Data ImageScaler::resize(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, bool highQuality) {
  Data out(static_cast<size_t>(nw) * nh * 4);
  cv::Mat src(h, w, CV_8UC4, const_cast<uint8_t*>(pixels), stride);
  cv::Mat dst(nh, nw, CV_8UC4, out.data());
  int interpolation = cv::INTER_LINEAR;
  if (highQuality) interpolation = (nw <= w && nh <= h) ? cv::INTER_AREA : cv::INTER_CUBIC;
  cv::resize(src, dst, cv::Size(nw, nh), 0, 0, interpolation);
  if (interpolation == cv::INTER_CUBIC) {
    // Bicubic overshoot must not leave a colour above its alpha.
    for (size_t i = 0; i < out.size(); i += 4) {
      uint8_t a = out[i + 3];
      out[i] = std::min(out[i], a), out[i + 1] = std::min(out[i + 1], a), out[i + 2] = std::min(out[i + 2], a);
    }
  }
  return out;
}

}  // namespace platform
