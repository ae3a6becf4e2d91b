#include "platform/graphics/ImageDecoder.h"

#include <gif_lib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/ExifReader.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace platform {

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

// Width and height from the header, before anything is decoded.
bool pngHeaderSize(ByteView d, int64_t& w, int64_t& h) {
  if (d.size() < 24 || !startsWith(d, "IHDR", 4, 12)) return false;
  auto be32 = [&](size_t at) {
    return (int64_t(d[at]) << 24) | (int64_t(d[at + 1]) << 16) | (int64_t(d[at + 2]) << 8) | int64_t(d[at + 3]);
  };
  w = be32(16), h = be32(20);
  return true;
}

bool jpegHeaderSize(ByteView d, int64_t& w, int64_t& h) {
  size_t pos = 2;
  while (pos + 4 <= d.size()) {
    if (d[pos] != 0xFF) return false;
    uint8_t m = d[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;
    size_t len = (size_t(d[pos + 2]) << 8) | d[pos + 3];
    if (len < 2 || pos + 2 + len > d.size()) return false;
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (len < 7) return false;
      h = (int64_t(d[pos + 5]) << 8) | d[pos + 6];
      w = (int64_t(d[pos + 7]) << 8) | d[pos + 8];
      return true;
    }
    pos += 2 + len;
  }
  return false;
}

bool decodePngOrJpeg(ByteView data, DecodedImage& out, std::string& error) {
  const bool png = out.type == "public.png";
  int64_t w = 0, h = 0;
  bool known = png ? pngHeaderSize(data, w, h) : jpegHeaderSize(data, w, h);
  if (!known) {
    error = "the picture's header is malformed";
    return false;
  }
  if (!sizeAllowed(w, h, error)) return false;
  DecodedFrame frame;
  bool ok = png ? PngCodec::decode(data, ImageDecoder::kMaxPixels, out.width, out.height, frame.pixels, error)
                : JpegCodec::decode(data, ImageDecoder::kMaxPixels, out.width, out.height, frame.pixels, error);
  if (!ok) return false;
  premultiply(frame.pixels);
  out.frames.push_back(std::move(frame));
  if (!png) out.exifOrientation = ExifReader::jpegOrientation(data).value_or(1);
  return true;
}

bool decodeWebP(ByteView data, DecodedImage& out, std::string& error) {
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

bool decodeGif(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool firstFrameOnly) {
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
  const size_t frameBytes = static_cast<size_t>(cw) * ch * 4;
  Data canvas(frameBytes, 0), saved;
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
    // A frame costs its canvas, or the pixels it decodes when they are more. The first frame is
    // always kept; a later one that passes the budget or the frame count ends the animation.
    const int64_t cost = std::max(static_cast<int64_t>(frameBytes), static_cast<int64_t>(desc.Width) * desc.Height * 4);
    if (!out.frames.empty() && (out.frames.size() >= ImageDecoder::kMaxFrames || spent + cost > maxDecodedBytes)) {
      out.cut = true;
      break;
    }
    spent += cost;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) {
      error = "a GIF frame has no colour table";
      return false;
    }
    std::vector<GifPixelType> raster(static_cast<size_t>(desc.Width) * desc.Height);
    if (desc.Interlace) {
      static const int offsets[] = {0, 4, 2, 1}, jumps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < desc.Height; y += jumps[pass]) {
          if (DGifGetLine(gif, raster.data() + static_cast<size_t>(y) * desc.Width, desc.Width) == GIF_ERROR) {
            return fail("a GIF frame is truncated or malformed");
          }
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (DGifGetLine(gif, raster.data() + static_cast<size_t>(y) * desc.Width, desc.Width) == GIF_ERROR) {
          return fail("a GIF frame is truncated or malformed");
        }
      }
    }
    if (gcb.DisposalMode == DISPOSE_PREVIOUS && !firstFrameOnly) saved = canvas;
    for (int y = 0; y < desc.Height; ++y) {
      int cy = desc.Top + y;
      if (cy < 0 || cy >= ch) continue;
      for (int x = 0; x < desc.Width; ++x) {
        int cx = desc.Left + x;
        if (cx < 0 || cx >= cw) continue;
        int index = raster[static_cast<size_t>(y) * desc.Width + x];
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        uint8_t* p = canvas.data() + (static_cast<size_t>(cy) * cw + cx) * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    }
    if (firstFrameOnly) {
      // A still picture: the canvas is the frame, and the rest of the file is not read.
      out.frames.push_back({std::move(canvas), gcb.DelayTime / 100.0});
      break;
    }
    out.frames.push_back({canvas, gcb.DelayTime / 100.0});
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(0, desc.Top); y < std::min(ch, desc.Top + desc.Height); ++y) {
        for (int x = std::max(0, desc.Left); x < std::min(cw, desc.Left + desc.Width); ++x) {
          std::memset(canvas.data() + (static_cast<size_t>(y) * cw + x) * 4, 0, 4);
        }
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = saved;
    }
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
  bool ok;
  if (out.type == "com.compuserve.gif") {
    ok = decodeGif(data, out, error, maxDecodedBytes, firstFrameOnly);
  } else if (out.type == "org.webmproject.webp") {
    ok = decodeWebP(data, out, error);
  } else {
    ok = decodePngOrJpeg(data, out, error);
  }
  if (!ok) {
    out.frames.clear();
    out.cut = false;
  }
  return ok;
}

}  // namespace platform
