#include "platform/graphics/WebPLossless.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/graphics/ImageDecoder.h"

namespace platform {

namespace {

// Bits are read from the low end of each byte first. Reading past the end marks the stream as
// ended: what was read is then worth nothing.
class WebPLosslessBits {
 public:
  explicit WebPLosslessBits(ByteView data) : data_(data) {}
  uint32_t read(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= uint32_t{bit()} << i;
    return v;
  }
  uint32_t bit() {
    if (pos_ >= data_.size() * 8) {
      ended_ = true;
      return 0;
    }
    const uint32_t b = (data_[pos_ >> 3] >> (pos_ & 7)) & 1u;
    ++pos_;
    return b;
  }
  bool ended() const { return ended_; }

 private:
  ByteView data_;
  size_t pos_ = 0;
  bool ended_ = false;
};

constexpr int kWebPLosslessMaxCodeLength = 15;

// A canonical prefix code, decoded a bit at a time (counts of each length and the symbols in code
// order). A code of one symbol takes no bits. Like libwebp, a code must be complete.
class WebPLosslessCode {
 public:
  bool build(const std::vector<uint8_t>& lengths) {
    count_.fill(0);
    symbols_.clear();
    for (uint8_t len : lengths) ++count_[len];
    count_[0] = 0;
    for (int len = 1; len <= kWebPLosslessMaxCodeLength; ++len) {
      for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == len) symbols_.push_back(static_cast<int>(s));
      }
    }
    if (symbols_.empty()) return false;
    if (symbols_.size() == 1) return true;
    int64_t left = 1;
    for (int len = 1; len <= kWebPLosslessMaxCodeLength; ++len) {
      left = (left << 1) - count_[len];
      if (left < 0) return false;
    }
    return left == 0;
  }
  // The next symbol, or -1 when the stream ends.
  int decode(WebPLosslessBits& bits) const {
    if (symbols_.size() == 1) return symbols_[0];
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kWebPLosslessMaxCodeLength; ++len) {
      code |= static_cast<int>(bits.bit());
      if (bits.ended()) return -1;
      const int count = count_[len];
      if (code - count < first) return symbols_[static_cast<size_t>(index + code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int, kWebPLosslessMaxCodeLength + 1> count_{};
  std::vector<int> symbols_;
};

// One prefix code of `alphabet` symbols as the stream gives it: two symbols at most given
// directly, or lengths coded by a code of code lengths.
bool webpLosslessReadCode(WebPLosslessBits& bits, int alphabet, WebPLosslessCode& code) {
  std::vector<uint8_t> lengths(static_cast<size_t>(alphabet), 0);
  if (bits.read(1)) {
    const int symbols = static_cast<int>(bits.read(1)) + 1;
    const int first = static_cast<int>(bits.read(bits.read(1) ? 8 : 1));
    if (first < alphabet) lengths[static_cast<size_t>(first)] = 1;
    if (symbols == 2) {
      const int second = static_cast<int>(bits.read(8));
      if (second < alphabet) lengths[static_cast<size_t>(second)] = 1;
    }
  } else {
    static constexpr int kOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<uint8_t> lengthLengths(19, 0);
    const int given = static_cast<int>(bits.read(4)) + 4;
    for (int i = 0; i < given; ++i) lengthLengths[static_cast<size_t>(kOrder[i])] = static_cast<uint8_t>(bits.read(3));
    WebPLosslessCode lengthCode;
    if (bits.ended() || !lengthCode.build(lengthLengths)) return false;
    int most = alphabet;
    if (bits.read(1)) {
      const int width = 2 + 2 * static_cast<int>(bits.read(3));
      most = 2 + static_cast<int>(bits.read(width));
      if (most > alphabet) return false;
    }
    int symbol = 0;
    uint8_t previous = 8;
    while (symbol < alphabet && most-- > 0) {
      const int len = lengthCode.decode(bits);
      if (len < 0) return false;
      if (len < 16) {
        lengths[static_cast<size_t>(symbol++)] = static_cast<uint8_t>(len);
        if (len != 0) previous = static_cast<uint8_t>(len);
        continue;
      }
      static constexpr int kExtraBits[3] = {2, 3, 7}, kRepeatOffsets[3] = {3, 3, 11};
      const int repeat = static_cast<int>(bits.read(kExtraBits[len - 16])) + kRepeatOffsets[len - 16];
      if (symbol + repeat > alphabet) return false;
      const uint8_t value = len == 16 ? previous : 0;
      for (int i = 0; i < repeat; ++i) lengths[static_cast<size_t>(symbol++)] = value;
    }
  }
  return !bits.ended() && code.build(lengths);
}

// The five codes of one group: green with the lengths of copies and the colour cache's entries,
// red, blue, alpha, and the distances of copies.
bool webpLosslessReadGroup(WebPLosslessBits& bits, int cacheBits, std::array<WebPLosslessCode, 5>& group) {
  const int alphabets[5] = {256 + 24 + (cacheBits > 0 ? 1 << cacheBits : 0), 256, 256, 256, 40};
  for (int i = 0; i < 5; ++i) {
    if (!webpLosslessReadCode(bits, alphabets[i], group[static_cast<size_t>(i)])) return false;
  }
  return true;
}

int64_t webpLosslessSubSample(int64_t size, int bits) {
  return (size + (int64_t{1} << bits) - 1) >> bits;
}

// The length or distance of a copy from its prefix symbol and extra bits.
int64_t webpLosslessCopyValue(int symbol, WebPLosslessBits& bits) {
  if (symbol < 4) return symbol + 1;
  const int extra = (symbol - 2) >> 1;
  const int64_t offset = int64_t{2 + (symbol & 1)} << extra;
  return offset + bits.read(extra) + 1;
}

// An image of `pixels` pixels coded with one group and no transforms (a transform's or the
// entropy image): its codes are read and its pixels walked. A copy or a colour cache entry only
// repeats pixels already decoded (the cache starts at zero), so the largest group any pixel names
// is the largest a literal names. Nothing is stored per pixel.
bool webpLosslessWalkImage(WebPLosslessBits& bits, int64_t pixels, int64_t* largestGroup) {
  int cacheBits = 0;
  if (bits.read(1)) {
    cacheBits = static_cast<int>(bits.read(4));
    if (cacheBits < 1 || cacheBits > 11) return false;
  }
  std::array<WebPLosslessCode, 5> group;
  if (!webpLosslessReadGroup(bits, cacheBits, group)) return false;
  const int cacheEnd = 280 + (cacheBits > 0 ? 1 << cacheBits : 0);
  for (int64_t pos = 0; pos < pixels;) {
    const int green = group[0].decode(bits);
    if (green < 0) return false;
    if (green < 256) {
      const int red = group[1].decode(bits);
      if (red < 0 || group[2].decode(bits) < 0 || group[3].decode(bits) < 0) return false;
      if (largestGroup) *largestGroup = std::max<int64_t>(*largestGroup, (red << 8) | green);
      ++pos;
    } else if (green < 280) {
      const int64_t length = webpLosslessCopyValue(green - 256, bits);
      const int distance = group[4].decode(bits);
      if (distance < 0) return false;
      webpLosslessCopyValue(distance, bits);
      if (length > pixels - pos) return false;
      pos += length;
    } else if (green < cacheEnd) {
      ++pos;
    } else {
      return false;
    }
    if (bits.ended()) return false;
  }
  return true;
}

// The tables libwebp keeps for one group, by the colour cache's size (prefix-code entries of four
// bytes: the five codes' first-level tables and the second-level tables they may need), and the
// group's own record with its packed table.
constexpr int64_t kWebPLosslessTableEntries[12] = {2954, 2956, 2958, 2962, 2970, 2986,
                                                   3018, 3082, 3210, 3466, 3978, 5002};
constexpr int64_t kWebPLosslessGroupRecordBytes = 640;

}  // namespace

std::optional<WebPLossless::Layout> WebPLossless::readLayout(ByteView stream, bool withHeader, int width, int height) {
  WebPLosslessBits bits(stream);
  Layout layout;
  if (withHeader) {
    if (bits.read(8) != 0x2F) return std::nullopt;
    width = static_cast<int>(bits.read(14)) + 1;
    height = static_cast<int>(bits.read(14)) + 1;
    bits.read(1);  // alpha is used
    if (bits.read(3) != 0) return std::nullopt;
  }
  // The images walked are at most a sixteenth of the pixels (plus a palette): bounded by the
  // decoder's own bound on pixels.
  if (width <= 0 || height <= 0 || int64_t{width} * height > ImageDecoder::kMaxPixels) return std::nullopt;
  layout.width = width;
  layout.height = height;
  // Transforms, each at most once; a palette of few colours packs several pixels into one.
  int64_t xsize = width;
  const int64_t ysize = height;
  unsigned seen = 0;
  int64_t held = 0;
  while (bits.read(1)) {
    const unsigned type = bits.read(2);
    if (bits.ended() || (seen & (1u << type))) return std::nullopt;
    seen |= 1u << type;
    if (type == 0 || type == 1) {
      const int blockBits = static_cast<int>(bits.read(3)) + 2;
      const int64_t pixels = webpLosslessSubSample(xsize, blockBits) * webpLosslessSubSample(ysize, blockBits);
      held += pixels * 4;
      if (!webpLosslessWalkImage(bits, pixels, nullptr)) return std::nullopt;
    } else if (type == 3) {
      const int colors = static_cast<int>(bits.read(8)) + 1;
      held += 256 * 4 * 2;
      if (!webpLosslessWalkImage(bits, colors, nullptr)) return std::nullopt;
      const int packBits = colors > 16 ? 0 : colors > 4 ? 1 : colors > 2 ? 2 : 3;
      xsize = webpLosslessSubSample(xsize, packBits);
    }
  }
  if (bits.read(1)) {
    layout.colorCacheBits = static_cast<int>(bits.read(4));
    if (layout.colorCacheBits < 1 || layout.colorCacheBits > 11) return std::nullopt;
    held += (int64_t{4} << layout.colorCacheBits);
  }
  int64_t largest = 0;
  if (bits.read(1)) {
    const int blockBits = static_cast<int>(bits.read(3)) + 2;
    const int64_t pixels = webpLosslessSubSample(xsize, blockBits) * webpLosslessSubSample(ysize, blockBits);
    if (!webpLosslessWalkImage(bits, pixels, &largest)) return std::nullopt;
    // The entropy image, and libwebp's map of the groups it uses.
    held += pixels * 4 + (largest + 1) * 4;
  }
  if (bits.ended()) return std::nullopt;
  layout.groups = largest + 1;
  held += layout.groups * (kWebPLosslessTableEntries[layout.colorCacheBits] * 4 + kWebPLosslessGroupRecordBytes);
  layout.heldBytes = held;
  return layout;
}

std::optional<WebPLossless::Layout> WebPLossless::readFileLayout(ByteView file, bool& malformed) {
  malformed = false;
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | file[at + static_cast<size_t>(i)];
    return v;
  };
  auto chunkIs = [&](size_t at, const char* name) {
    return at + 8 <= file.size() && std::memcmp(file.data() + at, name, 4) == 0;
  };
  if (file.size() < 20) return std::nullopt;
  // A lone lossless chunk, or the chunks of an extended file (its canvas size first).
  size_t at = 12;
  int canvasWidth = 0, canvasHeight = 0;
  if (chunkIs(at, "VP8X")) {
    if (file.size() < 30) return std::nullopt;
    canvasWidth = static_cast<int>(le(24, 3)) + 1;
    canvasHeight = static_cast<int>(le(27, 3)) + 1;
  }
  // Without an extended header, libwebp reads what follows the container's header as the
  // picture's stream when it is no chunk of a picture: a bare lossless stream is charged too.
  if (!chunkIs(at, "VP8X") && !chunkIs(at, "VP8 ") && !chunkIs(at, "VP8L")) {
    if (file[at] != 0x2F) return std::nullopt;
    auto layout = readLayout(file.subspan(at), true);
    malformed = !layout;
    return layout;
  }
  // libwebp reads the last alpha chunk before a lossy picture's data, and none beside a lossless
  // picture.
  std::optional<Layout> alpha;
  bool alphaMalformed = false;
  while (at + 8 <= file.size()) {
    const size_t size = le(at + 4, 4);
    const size_t body = at + 8;
    if (size > file.size() - body) {
      malformed = true;
      return std::nullopt;
    }
    const ByteView payload = file.subspan(body, size);
    if (chunkIs(at, "VP8L")) {
      auto layout = readLayout(payload, true);
      malformed = !layout;
      return layout;
    }
    if (chunkIs(at, "ALPH")) {
      // The first byte tells how the plane is compressed: 1 is a lossless stream of its own size.
      // Unless the plane is a palette of indices alone, libwebp decodes it through a whole 32-bit
      // copy and its row caches, beside an 8-bit plane of its own (the caller counts the plane
      // and an 8-bit copy).
      alpha.reset();
      alphaMalformed = false;
      if (size >= 1 && (payload[0] & 3) == 1) {
        alpha = readLayout(payload.subspan(1), false, canvasWidth, canvasHeight);
        alphaMalformed = !alpha;
        if (alpha) alpha->heldBytes += int64_t{canvasWidth} * canvasHeight * 4 + int64_t{canvasWidth} * 17 * 4;
      }
    }
    if (chunkIs(at, "VP8 ")) {
      malformed = alphaMalformed;
      return alpha;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace platform
