#pragma once
// Small files that decode to very large pictures: the pictures a peer or a server can send to make
// the decoder spend memory. Shared by the tests of the decoder and of the views that read GIFs.

#include <cstdint>

#include "platform/foundation/Compression.h"
#include "platform/foundation/Data.h"

namespace platform::outside {

inline void put16(Data& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32be(Data& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A GIF of a `width` × `height` screen with `frames` frames of one black pixel each at the top
// left: 20 bytes plus 15 a frame on file, a whole screen a frame once decoded.
inline Data gifOfTinyFrames(uint32_t width, uint32_t height, int frames) {
  Data gif = {'G', 'I', 'F', '8', '9', 'a'};
  put16(gif, width);
  put16(gif, height);
  gif.insert(gif.end(), {0x80, 0, 0});              // a global table of two colours
  gif.insert(gif.end(), {0, 0, 0, 255, 255, 255});  // black, white
  for (int i = 0; i < frames; ++i) {
    gif.push_back(0x2C);  // frame at (0, 0), 1 × 1, no local table
    put16(gif, 0), put16(gif, 0), put16(gif, 1), put16(gif, 1);
    gif.push_back(0);
    // Code size 2; 3-bit codes clear, 0, end packed from the low bit.
    gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

inline uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void pngChunk(Data& out, const char* type, const Data& body) {
  put32be(out, static_cast<uint32_t>(body.size()));
  Data typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32be(out, crc32(typed.data(), typed.size()));
}

// A black 1-bit grey PNG: a few KB on file, width × height × 4 bytes decoded.
inline Data blackPng(uint32_t width, uint32_t height) {
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, no interlace
  pngChunk(png, "IHDR", ihdr);
  const Data raw((1 + (width + 7) / 8) * size_t{height}, 0);
  pngChunk(png, "IDAT", *Compression::deflate(raw, CompressionFormat::kZlib, 9));
  pngChunk(png, "IEND", {});
  return png;
}

}  // namespace platform::outside
