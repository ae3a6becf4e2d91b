#include "platform/graphics/JpegCodec.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// libjpeg reports errors through error_exit, which must not return: it longjmps back. Everything
// that must outlive a jump lives in this state, owned by the caller of the function that calls
// setjmp; that function itself holds only plain values.
struct JpegCodecState {
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  bool tooLarge = false;   // refused by its size: `message` is the whole reason
  bool delivered = false;  // every row was read; only the end of the data is left
  int64_t maxPixels = 0;
  int64_t maxHeldBytes = INT64_MAX;
  int64_t maxCoefficientHeldBytes = 0;
  DecodeBudget::Share* share = nullptr;
  int width = 0, height = 0;
  int lastScan = 0;        // the scan whose blocks were last counted
  int64_t scanBlocks = 0;  // blocks the scans so far walk
  Data* rgba = nullptr;
  unsigned char* encoded = nullptr;  // malloc'd by libjpeg's memory destination
  unsigned long encodedSize = 0;
};

// The error manager is the state's first member's address, so the state is found from it.
JpegCodecState& jpegCodecStateOf(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegCodecState*>(reinterpret_cast<char*>(cinfo->err) - offsetof(JpegCodecState, errors));
}

void jpegCodecErrorExit(j_common_ptr cinfo) {
  JpegCodecState& s = jpegCodecStateOf(cinfo);
  (*cinfo->err->format_message)(cinfo, s.message);
  std::longjmp(s.jump, 1);
}

void jpegCodecOutputMessage(j_common_ptr) {}

void jpegCodecProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  JpegCodecState& s = jpegCodecStateOf(cinfo);
  if (d->input_scan_number > JpegCodec::kMaxScans) {
    std::snprintf(s.message, sizeof s.message, "more than %d scans", JpegCodec::kMaxScans);
    std::longjmp(s.jump, 1);
  }
  // Each scan is counted once, when it is first seen, by the blocks of the components it holds.
  if (d->input_scan_number == s.lastScan || d->comps_in_scan <= 0) return;
  s.lastScan = d->input_scan_number;
  int64_t pictureBlocks = 0;
  for (int i = 0; i < d->num_components; ++i)
    pictureBlocks += int64_t{d->comp_info[i].width_in_blocks} * d->comp_info[i].height_in_blocks;
  for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info* comp = d->cur_comp_info[i];
    if (comp) s.scanBlocks += int64_t{comp->width_in_blocks} * comp->height_in_blocks;
  }
  if (s.scanBlocks > JpegCodec::kMaxScanBlocksPerBlock * pictureBlocks) {
    std::snprintf(s.message, sizeof s.message, "its scans walk the picture more than %lld times",
                  static_cast<long long>(JpegCodec::kMaxScanBlocksPerBlock));
    std::longjmp(s.jump, 1);
  }
}

// libjpeg's buffers for a picture (beside the pixels it hands out): the whole-picture coefficients
// when it has several scans, and a few rows of each component around the output's width.
struct JpegCodecHeld {
  int64_t coefficients = 0;
  int64_t perOutputColumn = 0;
  int64_t fixed = 256 * 1024;
};

JpegCodecHeld jpegCodecHeld(const jpeg_decompress_struct& cinfo) {
  JpegCodecHeld held;
  // read_header stops at the first scan, so its components tell whether more scans follow.
  if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components) {
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
      const jpeg_component_info& c = cinfo.comp_info[ci];
      const int64_t across = (int64_t{c.width_in_blocks} + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
      const int64_t down = (int64_t{c.height_in_blocks} + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
      held.coefficients += across * down * static_cast<int64_t>(sizeof(JBLOCK));
    }
  }
  // Context rows, upsampling and colour conversion: a few rows of at most 16 lines a component.
  held.perOutputColumn = 64 * int64_t{cinfo.num_components};
  return held;
}

int64_t jpegCodecHeldBytes(const JpegCodecHeld& held, const jpeg_decompress_struct& cinfo) {
  return int64_t{cinfo.output_width} * cinfo.output_height * 4 + held.coefficients +
         held.perOutputColumn * cinfo.output_width + held.fixed;
}

bool jpegCodecDecodeInto(jpeg_decompress_struct& cinfo, JpegCodecState& s, ByteView data) {
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &s.progress;
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  const JDIMENSION w = cinfo.image_width, h = cinfo.image_height;
  // Each side is 16 bits, so the product fits.
  if (w == 0 || h == 0 || static_cast<int64_t>(w) * h > s.maxPixels) {
    std::snprintf(s.message, sizeof s.message, "the picture is too large (%u x %u pixels)", static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    s.tooLarge = true;
    return false;
  }
  // Four components are CMYK (or YCCK, which libjpeg turns into CMYK); the rest become RGBA.
  const bool cmyk = cinfo.num_components == 4;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // The largest scale in eighths whose decode fits; for a picture whose coefficients leave no room
  // for any scale, the larger bound of such pictures, if there is one.
  const JpegCodecHeld held = jpegCodecHeld(cinfo);
  int64_t heldBytes = 0;
  bool fits = false;
  for (const int64_t bound : {s.maxHeldBytes, held.coefficients > 0 ? s.maxCoefficientHeldBytes : 0}) {
    for (unsigned eighths = 8; !fits && eighths >= 1 && bound > 0; --eighths) {
      cinfo.scale_num = eighths;
      cinfo.scale_denom = 8;
      jpeg_calc_output_dimensions(&cinfo);
      heldBytes = jpegCodecHeldBytes(held, cinfo);
      fits = heldBytes <= bound;
    }
    if (fits) break;
  }
  if (!fits) {
    std::snprintf(s.message, sizeof s.message, "the picture is too large (%u x %u pixels)", static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    s.tooLarge = true;
    return false;
  }
  if (s.share) s.share->take(heldBytes);
  // libjpeg keeps its whole-picture buffers in memory up to this, and fails past it.
  cinfo.mem->max_memory_to_use = static_cast<long>(heldBytes);
  jpeg_start_decompress(&cinfo);
  const JDIMENSION ow = cinfo.output_width, oh = cinfo.output_height;
  if (ow == 0 || oh == 0 || cinfo.output_components != 4) {
    std::snprintf(s.message, sizeof s.message, "unexpected output layout");
    return false;
  }
  s.width = static_cast<int>(ow);
  s.height = static_cast<int>(oh);
  const size_t rowBytes = static_cast<size_t>(ow) * 4;
  s.rgba->assign(rowBytes * oh, 0);
  while (cinfo.output_scanline < oh) {
    JSAMPROW row = s.rgba->data() + cinfo.output_scanline * rowBytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      std::snprintf(s.message, sizeof s.message, "the rows stop early");
      return false;
    }
  }
  if (cmyk) {
    // As stored (not Adobe's inverted form): each ink is scaled by black.
    for (size_t i = 0; i < s.rgba->size(); i += 4) {
      uint8_t* p = s.rgba->data() + i;
      int c = p[0], m = p[1], y = p[2], k = p[3];
      p[0] = static_cast<uint8_t>(k - ((255 - c) * k >> 8));
      p[1] = static_cast<uint8_t>(k - ((255 - m) * k >> 8));
      p[2] = static_cast<uint8_t>(k - ((255 - y) * k >> 8));
      p[3] = 255;
    }
  }
  s.delivered = true;
  jpeg_finish_decompress(&cinfo);
  return true;
}

bool jpegCodecEncodeInto(jpeg_compress_struct& cinfo, JpegCodecState& s, const uint8_t* rgbx, int quality) {
  if (setjmp(s.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &s.encoded, &s.encodedSize);
  cinfo.image_width = static_cast<JDIMENSION>(s.width);
  cinfo.image_height = static_cast<JDIMENSION>(s.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(s.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(rgbx + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

void jpegCodecInstallErrors(JpegCodecState& s) {
  jpeg_std_error(&s.errors);
  s.errors.error_exit = jpegCodecErrorExit;
  s.errors.output_message = jpegCodecOutputMessage;
  s.progress.progress_monitor = jpegCodecProgress;
}

}  // namespace

bool JpegCodec::decode(ByteView data, int64_t maxPixels, int& width, int& height, Data& rgba, std::string& error,
                       int64_t maxHeldBytes, DecodeBudget::Share* share, int64_t maxCoefficientHeldBytes) {
  if (data.empty()) {
    error = "the picture cannot be decoded: no data";
    return false;
  }
  JpegCodecState s;
  s.maxPixels = maxPixels;
  s.maxHeldBytes = maxHeldBytes;
  s.maxCoefficientHeldBytes = maxCoefficientHeldBytes;
  s.share = share;
  s.rgba = &rgba;
  jpegCodecInstallErrors(s);
  jpeg_decompress_struct cinfo{};
  cinfo.err = &s.errors;
  struct Release {
    jpeg_decompress_struct& cinfo;
    ~Release() { jpeg_destroy_decompress(&cinfo); }
  } release{cinfo};
  // A broken tail after the last row costs no pixels: the picture stands.
  if (!jpegCodecDecodeInto(cinfo, s, data) && !s.delivered) {
    rgba.clear();
    error = s.tooLarge ? s.message : std::string("the picture cannot be decoded: ") + s.message;
    return false;
  }
  width = s.width;
  height = s.height;
  return true;
}

std::optional<Data> JpegCodec::encode(const uint8_t* rgbx, int width, int height, int quality) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return std::nullopt;
  JpegCodecState s;
  s.width = width;
  s.height = height;
  jpegCodecInstallErrors(s);
  jpeg_compress_struct cinfo{};
  cinfo.err = &s.errors;
  struct Release {
    jpeg_compress_struct& cinfo;
    JpegCodecState& s;
    ~Release() {
      jpeg_destroy_compress(&cinfo);
      std::free(s.encoded);
    }
  } release{cinfo, s};
  if (!jpegCodecEncodeInto(cinfo, s, rgbx, quality)) return std::nullopt;
  return Data(s.encoded, s.encoded + s.encodedSize);
}

}  // namespace platform
