/*
 * Converts between bytes and text: raw copies, hex, and Base64 through OpenSSL's block encoder and
 * decoder. The decoders return nullopt rather than partial bytes on malformed input.
 */
#include "platform/foundation/Data.h"

#include <openssl/evp.h>

namespace platform {

Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }

std::string stringFromData(ByteView data) { return std::string(data.begin(), data.end()); }

std::string hexString(ByteView data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    // High nibble first: the byte 0xA5 becomes "a5".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Data> dataFromHex(std::string_view hex) {
  // An odd length cannot pair into bytes, so "abc" is rejected before any digit is read.
  if (hex.size() % 2 != 0) return std::nullopt;
  Data out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]);
    int lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string base64Encode(ByteView data) {
  if (data.empty()) return {};
  // Base64 needs four characters per three bytes, rounded up: 5 bytes take 4*((5+2)/3) = 8
  // characters.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                          static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<Data> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
    clean.push_back(c);
  }
  // Input made only of whitespace decodes to no bytes rather than failing.
  if (clean.empty()) return Data{};
  if (clean.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (clean.back() == '=') pad++;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') pad++;
  // '=' may only appear as trailing padding.
  if (clean.find('=') < clean.size() - pad) return std::nullopt;
  // Room for three bytes per four characters, padding included.
  Data out(clean.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so the pad is dropped afterwards: 8
  // characters ending in one '=' give 6, then 5.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace platform
