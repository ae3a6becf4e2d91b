/*
 * Thin adapters that wrap caller buffers as OpenCV matrices without copying, so each OpenCV call
 * reads and writes the caller's memory directly. Every buffer is assumed packed (rows of width ×
 * channels bytes) except the source of resizeAreaRgba, which takes an explicit stride. Callers
 * must size each destination exactly as the operation produces it.
 */
#include "app/photos/imaging/CvOps.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/graphics/ImageScaler.h"

namespace photos::cvops {

namespace {

// A matrix header over the caller's memory, owning nothing; the const_cast only serves the
// constructor, and const inputs are only ever passed as sources.
cv::Mat wrap(const uint8_t* p, int w, int h, int type) {
  return cv::Mat(h, w, type, const_cast<uint8_t*>(p));
}

}  // namespace

void rgbaToGrey(const uint8_t* rgba, int w, int h, uint8_t* grey) {
  // Because out already has the size and type of the result, OpenCV writes into the caller's
  // buffer instead of allocating; a mismatched size would send the result to fresh memory and
  // leave the buffer untouched.
  cv::Mat out = wrap(grey, w, h, CV_8UC1);
  cv::cvtColor(wrap(rgba, w, h, CV_8UC4), out, cv::COLOR_RGBA2GRAY);
}

void greyToRgba(const uint8_t* grey, int w, int h, uint8_t* rgba) {
  cv::Mat out = wrap(rgba, w, h, CV_8UC4);
  cv::cvtColor(wrap(grey, w, h, CV_8UC1), out, cv::COLOR_GRAY2RGBA);
}

void invert(uint8_t* bytes, int w, int h) {
  cv::Mat m = wrap(bytes, w, h, CV_8UC1);
  cv::bitwise_not(m, m);
}

void boxBlur(const uint8_t* src, uint8_t* dst, int w, int h, int aperture) {
  cv::Mat out = wrap(dst, w, h, CV_8UC1);
  cv::blur(wrap(src, w, h, CV_8UC1), out, cv::Size(aperture, aperture), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

void boxBlurRgba(const uint8_t* src, uint8_t* dst, int w, int h, int aperture) {
  cv::Mat out = wrap(dst, w, h, CV_8UC4);
  cv::blur(wrap(src, w, h, CV_8UC4), out, cv::Size(aperture, aperture), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

void gaussianBlurRgba(const uint8_t* src, uint8_t* dst, int w, int h, int aperture) {
  cv::Mat out = wrap(dst, w, h, CV_8UC4);
  cv::GaussianBlur(wrap(src, w, h, CV_8UC4), out, cv::Size(aperture, aperture), 0, 0, cv::BORDER_REPLICATE);
}

void splitChannel(const uint8_t* rgba, int w, int h, int channel, uint8_t* out) {
  cv::Mat dst = wrap(out, w, h, CV_8UC1);
  const int fromTo[2] = {channel, 0};
  // One pair in fromTo: input channel `channel` to output channel 0.
  cv::mixChannels(&static_cast<const cv::Mat&>(wrap(rgba, w, h, CV_8UC4)), 1, &dst, 1, fromTo, 1);
}

// Three routes. Equal size copies, turning a strided source into packed rows; a reduction in both
// axes goes through ImageScaler, as for 4000 × 3000 to 1000 × 750; an enlargement in either axis,
// as for 100 × 100 to 200 × 50, falls to cv::resize.
void resizeAreaRgba(const uint8_t* src, int w, int h, size_t stride, uint8_t* dst, int nw, int nh) {
  const cv::Mat in(h, w, CV_8UC4, const_cast<uint8_t*>(src), stride);
  cv::Mat out = wrap(dst, nw, nh, CV_8UC4);
  if (nw == w && nh == h) {
    in.copyTo(out);
    return;
  }
  if (nw <= w && nh <= h) {
    // Reduced with working memory that follows the result, however wide or tall the picture.
    platform::ImageScaler::resizeInto(src, w, h, stride, dst, nw, nh, true);
    return;
  }
  cv::resize(in, out, cv::Size(nw, nh), 0, 0, cv::INTER_AREA);
}

void reorientRgba(const uint8_t* src, int w, int h, uint8_t* dst, Reorient how) {
  const cv::Mat in = wrap(src, w, h, CV_8UC4);
  const bool exchanged = how == Reorient::Clockwise || how == Reorient::Anticlockwise || how == Reorient::Transpose ||
                         how == Reorient::Transverse;
  // Quarter turns and the diagonal flips swap the sides, so 4 × 3 clockwise yields a buffer 3 wide
  // and 4 tall.
  cv::Mat out = exchanged ? wrap(dst, h, w, CV_8UC4) : wrap(dst, w, h, CV_8UC4);
  switch (how) {
    case Reorient::None:
      in.copyTo(out);
      break;
    case Reorient::Clockwise:
      cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case Reorient::HalfTurn:
      cv::rotate(in, out, cv::ROTATE_180);
      break;
    case Reorient::Anticlockwise:
      cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case Reorient::MirrorX:
      cv::flip(in, out, 1);
      break;
    case Reorient::MirrorY:
      cv::flip(in, out, 0);
      break;
    case Reorient::Transpose:
      cv::transpose(in, out);
      break;
    case Reorient::Transverse: {
      // A half turn of the transpose mirrors over the other diagonal; the transpose goes to its
      // own matrix so that the rotation can write into dst.
      cv::Mat t;
      cv::transpose(in, t);
      cv::rotate(t, out, cv::ROTATE_180);
      break;
    }
  }
}

}  // namespace photos::cvops
