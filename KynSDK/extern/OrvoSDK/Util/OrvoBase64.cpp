/*
 * Encodes bytes three at a time into four symbols of the standard alphabet, padding a short tail
 * with '='. Decodes the key-text alphabet one symbol at a time, carrying the unfinished byte from
 * one symbol to the next. Both write into a caller buffer whose room arrives in *capacity, which
 * each replaces with the length produced.
 */
#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a key-text symbol, -1 for the pad, -2 for a byte that is skipped.
int urlSymbolValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '*' || c == ' ') return 62;
  if (c == '-') return 63;
  if (c == '_') return -1;
  return -2;
}

}  // namespace

void orvo_base64_encode(const uint8_t* source, int32_t length, char* destination, int32_t* capacity) {
  if (!capacity) return;
  if (length < 0 || !destination || (length > 0 && !source)) {
    *capacity = 0;
    return;
  }
  // The room is whole groups of four plus the terminator, worked in 64 bits so a length near
  // INT32_MAX cannot overflow. A length of 4 needs 4 x 2 + 1 = 9.
  int64_t needed = 4 * ((int64_t{length} + 2) / 3) + 1;
  if (*capacity < needed) {
    *capacity = 0;
    return;
  }
  int32_t out = 0;
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (uint32_t{source[i]} << 16) | (uint32_t{source[i + 1]} << 8) | source[i + 2];
    destination[out++] = kAlphabet[(v >> 18) & 63];
    destination[out++] = kAlphabet[(v >> 12) & 63];
    destination[out++] = kAlphabet[(v >> 6) & 63];
    destination[out++] = kAlphabet[v & 63];
  }
  // One or two bytes are left over. The single byte 0x4D gives indexes 19 and 16, so the text is
  // "TQ==".
  if (i < length) {
    uint32_t v = uint32_t{source[i]} << 16;
    bool two = i + 1 < length;
    if (two) v |= uint32_t{source[i + 1]} << 8;
    destination[out++] = kAlphabet[(v >> 18) & 63];
    destination[out++] = kAlphabet[(v >> 12) & 63];
    destination[out++] = two ? kAlphabet[(v >> 6) & 63] : '=';
    destination[out++] = '=';
  }
  destination[out] = '\0';
  *capacity = out;
}

int32_t base64_decode_url(const char* source, int32_t length, uint8_t* destination, int32_t* capacity) {
  if (!capacity || !destination || length < 0 || (length > 0 && !source)) return -1;
  // Four symbols yield at most three bytes, so length + 1 always holds the output and its
  // terminator.
  if (int64_t{*capacity} < int64_t{length} + 1) return -1;
  int32_t count = 0;     // whole bytes completed
  uint32_t symbols = 0;  // symbols taken so far
  uint8_t pending = 0;   // the partial byte under construction
  for (int32_t k = 0; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(source[k]);
    if (c == 0) break;
    int v = urlSymbolValue(c);
    if (v == -2) continue;
    if (v == -1) {
      // A pad after zero or one symbol of a group, where no byte of that group is complete yet, is
      // an error.
      if (symbols % 4 < 2) return -1;
      break;  // the pending partial byte is dropped
    }
    // The symbol's place in its group decides the split: 6 bits kept, then 2 bits added and 4
    // kept, then 4 and 2, then 6 and none. For "TQ", 19 << 2 = 0x4C, and then 0x4C | 16 >> 4 =
    // 0x4D.
    switch (symbols % 4) {
      case 0:
        pending = static_cast<uint8_t>(v << 2);
        break;
      case 1:
        destination[count++] = static_cast<uint8_t>(pending | (v >> 4));
        pending = static_cast<uint8_t>(v << 4);
        break;
      case 2:
        destination[count++] = static_cast<uint8_t>(pending | (v >> 2));
        pending = static_cast<uint8_t>(v << 6);
        break;
      case 3:
        destination[count++] = static_cast<uint8_t>(pending | v);
        pending = 0;
        break;
    }
    ++symbols;
  }
  destination[count] = 0;
  *capacity = count;
  return 0;
}
