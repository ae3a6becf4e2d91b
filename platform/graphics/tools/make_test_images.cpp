// Writes the small pictures that the graphics tests decode, with the encoders of the libraries
// themselves (OpenCV, libwebp, giflib), so that the tests check our decoding against files made
// independently of it. Usage: graphics_make_test_images <output folder>

#include <gif_lib.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An APP1 segment holding a little-endian TIFF with one IFD entry: orientation.
std::vector<uint8_t> exifOrientationSegment(uint16_t orientation) {
  std::vector<uint8_t> tiff = {'I',
                               'I',
                               42,
                               0,
                               8,
                               0,
                               0,
                               0,  // header, IFD at 8
                               1,
                               0,  // one entry
                               0x12,
                               0x01,
                               3,
                               0,
                               1,
                               0,
                               0,
                               0,  // tag 0x0112, SHORT, count 1
                               static_cast<uint8_t>(orientation),
                               0,
                               0,
                               0,  // value
                               0,
                               0,
                               0,
                               0};  // no next IFD
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  size_t len = body.size() + 2;
  std::vector<uint8_t> seg = {0xFF, 0xE1, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF)};
  seg.insert(seg.end(), body.begin(), body.end());
  return seg;
}

// The upright picture of the orientation fixture: 32 × 48, red top half, blue bottom half, a green
// square in the top-left corner.
cv::Mat uprightOrientationPicture() {
  cv::Mat m(48, 32, CV_8UC3, cv::Scalar(0, 0, 255));        // BGR red
  m(cv::Rect(0, 24, 32, 24)).setTo(cv::Scalar(255, 0, 0));  // blue
  m(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(0, 255, 0));     // green
  return m;
}

bool writeJpegs(const std::filesystem::path& dir) {
  // A plain photo-like gradient.
  cv::Mat photo(48, 64, CV_8UC3);
  for (int y = 0; y < photo.rows; ++y) {
    for (int x = 0; x < photo.cols; ++x) {
      photo.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 128);
    }
  }
  std::vector<uint8_t> bytes;
  cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
  if (!writeFile(dir / "photo.jpg", bytes)) return false;

  // Stored a quarter turn counter-clockwise, with EXIF orientation 6 (shown turned clockwise).
  cv::Mat stored;
  cv::rotate(uprightOrientationPicture(), stored, cv::ROTATE_90_COUNTERCLOCKWISE);
  bytes.clear();
  cv::imencode(".jpg", stored, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
  std::vector<uint8_t> seg = exifOrientationSegment(6);
  bytes.insert(bytes.begin() + 2, seg.begin(), seg.end());
  return writeFile(dir / "orientation6.jpg", bytes);
}

bool writePng(const std::filesystem::path& dir) {
  // 4 × 2: opaque red, half-transparent green (alpha 128), transparent blue, opaque white;
  // second row: black at alpha 64, grey 200 at alpha 255, yellow at alpha 1, magenta at alpha 254.
  cv::Mat m(2, 4, CV_8UC4);
  m.at<cv::Vec4b>(0, 0) = {0, 0, 255, 255};
  m.at<cv::Vec4b>(0, 1) = {0, 255, 0, 128};
  m.at<cv::Vec4b>(0, 2) = {255, 0, 0, 0};
  m.at<cv::Vec4b>(0, 3) = {255, 255, 255, 255};
  m.at<cv::Vec4b>(1, 0) = {0, 0, 0, 64};
  m.at<cv::Vec4b>(1, 1) = {200, 200, 200, 255};
  m.at<cv::Vec4b>(1, 2) = {0, 255, 255, 1};
  m.at<cv::Vec4b>(1, 3) = {255, 0, 255, 254};
  std::vector<uint8_t> bytes;
  cv::imencode(".png", m, bytes);
  return writeFile(dir / "rgba.png", bytes);
}

bool writeWebP(const std::filesystem::path& dir) {
  // 2 × 2 lossless: red, green at alpha 128 / blue, transparent.
  const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0};
  uint8_t* out = nullptr;
  size_t size = WebPEncodeLosslessRGBA(rgba, 2, 2, 8, &out);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return writeFile(dir / "lossless.webp", bytes);
}

struct GifWriter {
  std::vector<uint8_t> bytes;
  static int write(GifFileType* gif, const GifByteType* data, int length) {
    auto* w = static_cast<GifWriter*>(gif->UserData);
    w->bytes.insert(w->bytes.end(), data, data + length);
    return length;
  }
};

bool putFrame(GifFileType* gif, int left, int top, int width, int height, bool interlace, int delay, int disposal,
              int transparent, const std::vector<GifPixelType>& pixels) {
  GraphicsControlBlock gcb{disposal, false, delay, transparent};
  GifByteType ext[4];
  size_t len = EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR) return false;
  if (EGifPutImageDesc(gif, left, top, width, height, interlace, nullptr) == GIF_ERROR) return false;
  if (!interlace) {
    for (int y = 0; y < height; ++y) {
      if (EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()) + y * width, width) == GIF_ERROR) return false;
    }
    return true;
  }
  static const int offsets[] = {0, 4, 2, 1}, jumps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = offsets[pass]; y < height; y += jumps[pass]) {
      if (EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()) + y * width, width) == GIF_ERROR) return false;
    }
  }
  return true;
}

bool writeGif(const std::filesystem::path& path, int width, int height,
              const std::function<bool(GifFileType*)>& frames) {
  GifWriter writer;
  int err = 0;
  GifFileType* gif = EGifOpen(&writer, GifWriter::write, &err);
  if (!gif) return false;
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 2, 0, map) != GIF_ERROR && frames(gif);
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
  return ok && writeFile(path, writer.bytes);
}

bool writeGifs(const std::filesystem::path& dir) {
  // Three frames on a 10 × 10 canvas (palette: 0 black, 1 red, 2 green, 3 blue):
  // 1) all red, 0.10 s, kept; 2) a green 4 × 4 square at (2, 2) whose first pixel is transparent,
  // 0.20 s, then cleared to the background; 3) a blue 2 × 2 square at (6, 6), no delay.
  bool ok = writeGif(dir / "animated.gif", 10, 10, [](GifFileType* gif) {
    std::vector<GifPixelType> red(100, 1), green(16, 2), blue(4, 3);
    green[0] = 0;
    return putFrame(gif, 0, 0, 10, 10, false, 10, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, red) &&
           putFrame(gif, 2, 2, 4, 4, false, 20, DISPOSE_BACKGROUND, 0, green) &&
           putFrame(gif, 6, 6, 2, 2, false, 0, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, blue);
  });
  // One interlaced 3 × 9 frame whose row y has palette index y % 4.
  ok = ok && writeGif(dir / "interlaced.gif", 3, 9, [](GifFileType* gif) {
         std::vector<GifPixelType> rows(27);
         for (int y = 0; y < 9; ++y) {
           for (int x = 0; x < 3; ++x) rows[y * 3 + x] = static_cast<GifPixelType>(y % 4);
         }
         return putFrame(gif, 0, 0, 3, 9, true, 0, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, rows);
       });
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  if (!writeJpegs(dir) || !writePng(dir) || !writeWebP(dir) || !writeGifs(dir)) {
    std::fprintf(stderr, "writing the test pictures failed\n");
    return 1;
  }
  return 0;
}
