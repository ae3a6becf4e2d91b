#include "platform/graphics/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

namespace {

// libpng reports errors by longjmp. Everything that must outlive a jump lives in this state, owned
// by the caller of the function that calls setjmp; that function itself holds only plain values.
struct PngCodecState {
  ByteView in;
  size_t pos = 0;
  int64_t maxPixels = 0;
  int64_t maxHeldBytes = INT64_MAX;
  DecodeBudget::Share* share = nullptr;
  int width = 0, height = 0;
  Data* rgba = nullptr;
  Data out;
  char message[200] = {};
  bool tooLarge = false;  // refused by its size: `message` is the whole reason
  uint64_t rowsLeft = 0;   // rows of data (all passes) not yet inflated
  bool delivered = false;  // every row is in `rgba`: nothing more is read
};

// Rows of data a picture's passes hold together: its height, or for an interlaced picture the
// rows of each of the seven passes that has pixels.
uint64_t pngCodecDataRows(png_uint_32 w, png_uint_32 h, bool interlaced) {
  if (!interlaced) return h;
  static const unsigned xStart[] = {0, 4, 0, 2, 0, 1, 0}, yStart[] = {0, 0, 4, 0, 2, 0, 1},
                        yStep[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t rows = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (w > xStart[pass] && h > yStart[pass]) rows += (h - yStart[pass] + yStep[pass] - 1) / yStep[pass];
  }
  return rows;
}

// Called by libpng for each row once its data is inflated and before the row is handed over;
// after the last one, reading stops (see pngCodecRead).
void pngCodecRowInflated(png_structp png, png_row_infop, png_bytep) {
  auto* s = static_cast<PngCodecState*>(png_get_error_ptr(png));
  if (s->rowsLeft > 0) --s->rowsLeft;
}

void pngCodecError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngCodecState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void pngCodecWarning(png_structp, png_const_charp) {}

void pngCodecRead(png_structp png, png_bytep buffer, size_t length) {
  auto* s = static_cast<PngCodecState*>(png_get_io_ptr(png));
  // The last row is inflated and handed over before libpng reads on: whatever it would read now
  // (data after the last row, however much it inflates to, and the chunks after it) is not needed.
  if (s->rgba && s->height > 0 && s->rowsLeft == 0) {
    s->delivered = true;
    png_longjmp(png, 1);
  }
  if (length > s->in.size() - s->pos) png_error(png, "the data ends early");
  std::memcpy(buffer, s->in.data() + s->pos, length);
  s->pos += length;
}

void pngCodecWrite(png_structp png, png_bytep buffer, size_t length) {
  auto* s = static_cast<PngCodecState*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    s->out.insert(s->out.end(), buffer, buffer + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void pngCodecFlush(png_structp) {}

bool pngCodecDecodeInto(png_structp png, png_infop info, PngCodecState& s) {
  if (setjmp(png_jmpbuf(png))) return s.delivered;
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  // libpng keeps each side below 2^31, so the products fit.
  if (w == 0 || h == 0 || static_cast<int64_t>(w) * h > s.maxPixels || PngCodec::heldBytes(w, h) > s.maxHeldBytes) {
    std::snprintf(s.message, sizeof s.message, "the picture is too large (%u x %u pixels)", static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    s.tooLarge = true;
    return false;
  }
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  // A tRNS chunk marks transparent palette entries, or the one transparent grey or RGB value.
  if ((colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY) &&
      png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_bytep trans = nullptr;
    int count = 0;
    png_color_16p values = nullptr;
    png_get_tRNS(png, info, &trans, &count, &values);
    alpha = colorType == PNG_COLOR_TYPE_PALETTE ? count > 0 : values != nullptr;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // 16-bit samples are rounded to 8 bits row by row, so the picture is never held at 16 bits.
  if (depth == 16) png_set_scale_16(png);
  if (alpha) {
    png_set_tRNS_to_alpha(png);
  } else {
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_set_read_user_transform_fn(png, pngCodecRowInflated);
  png_read_update_info(png, info);
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");

  if (s.share) s.share->take(PngCodec::heldBytes(w, h));
  s.rowsLeft = pngCodecDataRows(w, h, interlace != PNG_INTERLACE_NONE);
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  s.rgba->assign(static_cast<size_t>(w) * h * 4, 0);
  // Row by row into the picture (an interlaced one pass by pass), with no table of row pointers.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, s.rgba->data() + y * rowBytes, nullptr);
  }
  return true;
}

bool pngCodecEncodeInto(png_structp png, png_infop info, PngCodecState& s, const uint8_t* rgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &s, pngCodecWrite, pngCodecFlush);
  // Quick over small: the Sub filter, the fastest zlib level and run-length matching.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(s.width) * 4;
  for (int y = 0; y < s.height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, info);
  return true;
}

}  // namespace

int64_t PngCodec::heldBytes(int64_t width, int64_t height) {
  // libpng keeps the current and the previous row at the widest depth a row takes on the way
  // (eight bytes a pixel at most), and inflates through its own fixed buffers.
  return width * height * 4 + 2 * (width * 8 + 64) + 64 * 1024;
}

bool PngCodec::decode(ByteView data, int64_t maxPixels, int& width, int& height, Data& rgba, std::string& error,
                      int64_t maxHeldBytes, DecodeBudget::Share* share) {
  PngCodecState s;
  s.in = data;
  s.maxPixels = maxPixels;
  s.maxHeldBytes = maxHeldBytes;
  s.share = share;
  s.rgba = &rgba;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngCodecError, pngCodecWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp png;
    png_infop info;
    ~Release() {
      if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
  } release{png, info};
  if (!info) {
    error = "the picture cannot be decoded: out of memory";
    return false;
  }
  png_set_read_fn(png, &s, pngCodecRead);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // The decode uses the header, the palette, tRNS and the image data only. Every other chunk
  // (text, compressed text, colour profiles, suggested palettes, chunks libpng does not know) is
  // skipped as it comes, read for its checksum only: nothing is inflated or kept before the rows,
  // however many such chunks a file holds.
  static constexpr png_byte kUnused[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, static_cast<int>(sizeof kUnused / 5));
  png_set_chunk_cache_max(png, kMaxKeptChunks);
  if (!pngCodecDecodeInto(png, info, s)) {
    rgba.clear();
    error = s.tooLarge ? s.message : std::string("the picture cannot be decoded: ") + s.message;
    return false;
  }
  width = s.width;
  height = s.height;
  return true;
}

std::optional<Data> PngCodec::encode(const uint8_t* rgba, int width, int height) {
  if (width < 1 || height < 1) return std::nullopt;
  PngCodecState s;
  s.width = width;
  s.height = height;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, pngCodecError, pngCodecWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp png;
    png_infop info;
    ~Release() {
      if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
  } release{png, info};
  if (!info || !pngCodecEncodeInto(png, info, s, rgba)) return std::nullopt;
  return std::move(s.out);
}

}  // namespace platform
