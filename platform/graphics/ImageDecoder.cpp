#include "platform/graphics/ImageDecoder.h"

#include <gif_lib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/ExifReader.h"
#include "platform/graphics/FrameReserve.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/WebPLossless.h"

namespace platform {

static_assert(DecodeBudget::kDefaultMainThreadBytes == ImageDecoder::kMaxDecodeBytes,
              "the main thread's share holds the largest decode");

namespace {

bool startsWith(ByteView d, const char* sig, size_t n, size_t at = 0) {
  return d.size() >= at + n && std::memcmp(d.data() + at, sig, n) == 0;
}

void premultiply(Data& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<uint8_t>((rgba[i + k] * a + 127) / 255);
  }
}

bool sizeAllowed(int64_t w, int64_t h, std::string& error) {
  if (w <= 0 || h <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  // Divided, not multiplied: two 32-bit sides would overflow the product.
  if (w > ImageDecoder::kMaxPixels || h > ImageDecoder::kMaxPixels / w) {
    error = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
    return false;
  }
  return true;
}

uint32_t be16(ByteView d, size_t at) {
  return (uint32_t{d[at]} << 8) | d[at + 1];
}

uint32_t be32(ByteView d, size_t at) {
  return (be16(d, at) << 16) | be16(d, at + 2);
}

// A JPEG's frame size, reading its markers as libjpeg does: anything up to the next 0xFF is skipped
// (libjpeg warns of the stray bytes and goes on), then fill bytes; FF 00 is no marker.
std::optional<ImageDecoder::PixelSize> jpegDeclaredSize(ByteView d) {
  size_t pos = 2;
  for (;;) {
    while (pos < d.size() && d[pos] != 0xFF) ++pos;
    while (pos < d.size() && d[pos] == 0xFF) ++pos;
    if (pos >= d.size()) return std::nullopt;
    const uint8_t m = d[pos++];
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
    // A second start, the end, or scan data before any frame: libjpeg finds no picture.
    if (m == 0xD8 || m == 0xD9 || m == 0xDA) return std::nullopt;
    if (pos + 2 > d.size()) return std::nullopt;
    const size_t length = be16(d, pos);
    if (length < 2 || pos + length > d.size()) return std::nullopt;
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (length < 7) return std::nullopt;
      return ImageDecoder::PixelSize{be16(d, pos + 5), be16(d, pos + 3)};
    }
    pos += length;
  }
}

// A WebP's canvas size from its first chunk's header fields alone.
std::optional<ImageDecoder::PixelSize> webpDeclaredSize(ByteView d) {
  if (d.size() < 30) return std::nullopt;
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
  };
  if (startsWith(d, "VP8X", 4, 12)) return ImageDecoder::PixelSize{int64_t{le(24, 3)} + 1, int64_t{le(27, 3)} + 1};
  if (startsWith(d, "VP8L", 4, 12)) {
    const uint32_t bits = le(21, 4);
    return ImageDecoder::PixelSize{int64_t{bits & 0x3FFF} + 1, int64_t{(bits >> 14) & 0x3FFF} + 1};
  }
  if (startsWith(d, "VP8 ", 4, 12)) return ImageDecoder::PixelSize{le(26, 2) & 0x3FFF, le(28, 2) & 0x3FFF};
  return std::nullopt;
}

bool decodePngOrJpeg(ByteView data, DecodedImage& out, std::string& error, DecodeBudget::Share& share) {
  const bool png = out.type == "public.png";
  const auto size = ImageDecoder::declaredSize(data);
  if (!size) {
    error = "the picture's header is malformed";
    return false;
  }
  if (!sizeAllowed(size->width, size->height, error)) return false;
  DecodedFrame frame;
  bool ok = png ? PngCodec::decode(data, ImageDecoder::kMaxPixels, out.width, out.height, frame.pixels, error,
                                   ImageDecoder::kMaxHeldBytes, &share)
                : JpegCodec::decode(data, ImageDecoder::kMaxPixels, out.width, out.height, frame.pixels, error,
                                    ImageDecoder::kMaxHeldBytes, &share, ImageDecoder::kMaxCoefficientDecodeBytes);
  if (!ok) return false;
  premultiply(frame.pixels);
  out.frames.push_back(std::move(frame));
  if (!png) out.exifOrientation = ExifReader::jpegOrientation(data).value_or(1);
  return true;
}

bool decodeWebP(ByteView data, DecodedImage& out, std::string& error, DecodeBudget::Share& share) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) {
    error = "the WebP header is malformed";
    return false;
  }
  if (features.has_animation) {
    error = "animated WebP pictures are not supported";
    return false;
  }
  if (!sizeAllowed(features.width, features.height, error)) return false;
  // The pixels, and libwebp's own: a few rows of macroblocks for a lossy picture, with a whole
  // alpha plane and its decoder's; a lossless picture is decoded whole into its own colours first.
  const int64_t w = features.width, h = features.height;
  int64_t held = w * h * 4 + w * 128 + 64 * 1024;
  if (features.format != 1) {
    held += w * h * 4 + w * 17 * 4;
  } else if (features.has_alpha) {
    held += w * h * 2;
  }
  // A lossless stream (the picture, or a lossy picture's alpha plane) makes libwebp build the
  // prefix codes of every group its entropy image names before the first pixel: read from the
  // stream, not guessed from the size.
  bool malformed = false;
  if (const auto layout = WebPLossless::readFileLayout(data, malformed)) held += layout->heldBytes;
  if (malformed) {
    error = "the WebP picture cannot be decoded";
    return false;
  }
  if (held > ImageDecoder::kMaxHeldBytes) {
    error = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
    return false;
  }
  share.take(held);
  out.width = features.width;
  out.height = features.height;
  DecodedFrame frame;
  frame.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  if (!WebPDecodeRGBAInto(data.data(), data.size(), frame.pixels.data(), frame.pixels.size(), out.width * 4)) {
    error = "the WebP picture cannot be decoded";
    return false;
  }
  premultiply(frame.pixels);
  out.frames.push_back(std::move(frame));
  return true;
}

struct GifReader {
  ByteView data;
  size_t pos = 0;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(std::max(length, 0)), r->data.size() - r->pos);
  std::memcpy(buffer, r->data.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// The part of a frame that lies on the canvas.
struct GifArea {
  int left = 0, top = 0, width = 0, height = 0;
  int64_t bytes() const { return int64_t{width} * height * 4; }
};

GifArea gifAreaOnCanvas(const GifImageDesc& desc, int cw, int ch) {
  GifArea a;
  a.left = std::clamp(desc.Left, 0, cw);
  a.top = std::clamp(desc.Top, 0, ch);
  a.width = std::clamp(desc.Left + desc.Width, 0, cw) - a.left;
  a.height = std::clamp(desc.Top + desc.Height, 0, ch) - a.top;
  return a;
}

// Copies `area` of the canvas out (into a packed block) or back in.
void gifCopyArea(Data& canvas, int cw, const GifArea& area, Data& block, bool out) {
  const size_t rowBytes = static_cast<size_t>(area.width) * 4;
  if (out) block.assign(rowBytes * area.height, 0);
  for (int y = 0; y < area.height; ++y) {
    uint8_t* c = canvas.data() + (static_cast<size_t>(area.top + y) * cw + area.left) * 4;
    uint8_t* b = block.data() + y * rowBytes;
    if (out) {
      std::memcpy(b, c, rowBytes);
    } else {
      std::memcpy(c, b, rowBytes);
    }
  }
}

// The fewest bytes a GIF frame takes on file: its descriptor, code size and end of data.
constexpr size_t kGifMinFrameBytes = 12;
// GIF lines are at most 65535 codes.
constexpr int64_t kGifLineBytes = 65536;

// Frames are drawn on a canvas that becomes the frame kept; the next frame's canvas is a copy of
// it with the last frame's disposal applied, made only once that frame fits. What the decode
// holds is the frames kept, the area a "restore previous" frame covered (kept until the next
// frame starts) and one line of codes: the frames after the first, with that area, stay within
// `maxDecodedBytes`.
bool decodeGif(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool firstFrameOnly,
               DecodeBudget::Share& share) {
  GifReader reader{data};
  int status = 0;
  GifFileType* gif = DGifOpen(&reader, readGif, &status);
  if (!gif) {
    const char* why = GifErrorString(status);
    error = std::string("the GIF header is malformed: ") + (why ? why : "unknown error");
    return false;
  }
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};

  if (!sizeAllowed(gif->SWidth, gif->SHeight, error)) return false;
  const int cw = gif->SWidth, ch = gif->SHeight;
  const int64_t frameBytes = int64_t{cw} * ch * 4;
  // The most the frames and a kept area can come to, by the frames the file has room for.
  int64_t most = frameBytes;
  if (!firstFrameOnly) {
    const int64_t frames = static_cast<int64_t>(std::min(ImageDecoder::kMaxFrames, data.size() / kGifMinFrameBytes + 1));
    most = std::max(frameBytes, std::min(maxDecodedBytes, (frames + 1) * frameBytes));
  }
  share.take(most + kGifLineBytes);

  Data canvas, saved;  // `saved`: the area under the last frame, when it is to be restored
  GifArea lastArea;
  int lastDisposal = DISPOSAL_UNSPECIFIED;
  std::vector<GifPixelType> line;
  int64_t spent = 0;  // decoded bytes charged to the frames kept
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  auto fail = [&](const char* what) {
    const char* why = GifErrorString(gif->Error);
    error = std::string(what) + ": " + (why ? why : "unknown error");
    return false;
  };

  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail("the GIF data is malformed");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("a GIF extension is malformed");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("a GIF extension is malformed");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail("a GIF frame header is malformed");
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 ||
        static_cast<int64_t>(desc.Width) * desc.Height > ImageDecoder::kMaxPixels) {
      error = "a GIF frame has an impossible size";
      return false;
    }
    const GifArea area = gifAreaOnCanvas(desc, cw, ch);
    // A frame costs its canvas, or the pixels it decodes when they are more; a later frame that
    // restores what it covers also holds that area until the next frame starts. The first frame
    // is always kept (what lies under it is the empty canvas, so nothing is kept to restore); a
    // later one that passes the budget or the frame count ends the animation.
    const int64_t cost = std::max(frameBytes, static_cast<int64_t>(desc.Width) * desc.Height * 4);
    const bool restores = gcb.DisposalMode == DISPOSE_PREVIOUS && !firstFrameOnly && !out.frames.empty();
    const int64_t keeps = restores ? area.bytes() : 0;
    if (!out.frames.empty() &&
        (out.frames.size() >= ImageDecoder::kMaxFrames ||
         spent + cost + std::max(static_cast<int64_t>(saved.size()), keeps) > maxDecodedBytes)) {
      out.cut = true;
      break;
    }
    spent += cost;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) {
      error = "a GIF frame has no colour table";
      return false;
    }
    // Frames take the buffers of earlier animations' frames when there are some.
    canvas = FrameReserve::take(static_cast<size_t>(frameBytes));
    if (out.frames.empty()) {
      canvas.assign(static_cast<size_t>(frameBytes), 0);
    } else {
      // The last frame with its disposal applied.
      const Data& last = out.frames.back().pixels;
      canvas.assign(last.begin(), last.end());
      if (lastDisposal == DISPOSE_PREVIOUS && !saved.empty()) {
        gifCopyArea(canvas, cw, lastArea, saved, false);
      } else if (lastDisposal == DISPOSE_BACKGROUND || lastDisposal == DISPOSE_PREVIOUS) {
        for (int y = 0; y < lastArea.height; ++y) {
          std::memset(canvas.data() + (static_cast<size_t>(lastArea.top + y) * cw + lastArea.left) * 4, 0,
                      static_cast<size_t>(lastArea.width) * 4);
        }
      }
      Data().swap(saved);
    }
    if (restores) gifCopyArea(canvas, cw, area, saved, true);
    lastArea = area;
    lastDisposal = gcb.DisposalMode;

    // Each line is drawn as it is read (an interlaced frame's lines come pass by pass).
    line.resize(static_cast<size_t>(desc.Width));
    auto drawLine = [&](int y) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
      const int cy = desc.Top + y;
      if (cy < 0 || cy >= ch) return true;
      for (int x = 0; x < desc.Width; ++x) {
        const int cx = desc.Left + x;
        if (cx < 0 || cx >= cw) continue;
        const int index = line[static_cast<size_t>(x)];
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        uint8_t* p = canvas.data() + (static_cast<size_t>(cy) * cw + cx) * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
      return true;
    };
    if (desc.Interlace) {
      static const int offsets[] = {0, 4, 2, 1}, jumps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < desc.Height; y += jumps[pass]) {
          if (!drawLine(y)) return fail("a GIF frame is truncated or malformed");
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (!drawLine(y)) return fail("a GIF frame is truncated or malformed");
      }
    }
    // The canvas becomes the frame; a still picture reads no further.
    out.frames.push_back({std::move(canvas), gcb.DelayTime / 100.0, true});
    canvas = Data();
    if (firstFrameOnly) break;
    gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (out.frames.empty()) {
    error = "the GIF has no frames";
    return false;
  }
  out.width = cw;
  out.height = ch;
  return true;
}

}  // namespace

std::string ImageDecoder::sniffType(ByteView d) {
  if (startsWith(d, "\xFF\xD8\xFF", 3)) return "public.jpeg";
  if (startsWith(d, "\x89PNG\r\n\x1A\n", 8)) return "public.png";
  if (startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6)) return "com.compuserve.gif";
  if (startsWith(d, "RIFF", 4) && startsWith(d, "WEBP", 4, 8)) return "org.webmproject.webp";
  return "";
}

std::optional<ImageDecoder::PixelSize> ImageDecoder::declaredSize(ByteView d) {
  const std::string type = sniffType(d);
  if (type == "public.png") {
    if (d.size() < 24 || !startsWith(d, "IHDR", 4, 12)) return std::nullopt;
    return PixelSize{be32(d, 16), be32(d, 20)};
  }
  if (type == "com.compuserve.gif") {
    if (d.size() < 10) return std::nullopt;
    return PixelSize{d[6] | (d[7] << 8), d[8] | (d[9] << 8)};
  }
  if (type == "org.webmproject.webp") return webpDeclaredSize(d);
  if (type == "public.jpeg") return jpegDeclaredSize(d);
  return std::nullopt;
}

bool ImageDecoder::decode(ByteView data, DecodedImage& out, std::string& error) {
  return decodeWithin(data, out, error, kMaxAnimationBytes, false);
}

bool ImageDecoder::decodeFirstFrame(ByteView data, DecodedImage& out, std::string& error) {
  return decodeWithin(data, out, error, kMaxAnimationBytes, true);
}

bool ImageDecoder::decode(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool& cut) {
  bool ok = decodeWithin(data, out, error, std::min(maxDecodedBytes, kMaxAnimationBytes), false);
  cut = out.cut;
  return ok;
}

bool ImageDecoder::decodeWithin(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes,
                                bool firstFrameOnly) {
  out = DecodedImage{};
  out.type = sniffType(data);
  if (out.type.empty()) {
    error = data.empty() ? "no data" : "not a JPEG, PNG, GIF or WebP picture";
    return false;
  }
  if (data.size() > static_cast<size_t>(INT32_MAX)) {
    error = "the data is too large";
    return false;
  }
  // This decode's part of the process-wide budget, taken by the codec once it knows from the
  // header what it will hold.
  DecodeBudget::Share share;
  bool ok;
  if (out.type == "com.compuserve.gif") {
    ok = decodeGif(data, out, error, maxDecodedBytes, firstFrameOnly, share);
  } else if (out.type == "org.webmproject.webp") {
    ok = decodeWebP(data, out, error, share);
  } else {
    ok = decodePngOrJpeg(data, out, error, share);
  }
  if (!ok) {
    out.frames.clear();
    out.cut = false;
  }
  return ok;
}

}  // namespace platform
