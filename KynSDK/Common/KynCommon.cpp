/*
 * Implements the helpers declared in KynCommon.h, mostly small functions over bytes and text. The
 * integer codecs and ipToString put the most significant byte first, while stringToIp builds its
 * number with the first part in the lowest byte. The carrier and Wi-Fi queries ask the platform
 * layer, the code texts come from HxpTextTables, and makeResultDict puts the SDK code's text and
 * the repaired messages into one dictionary. kynIsValidUtf8 and kynRepairUtf8 walk the text with
 * the shared utf8SequenceLength, and kynDescription formats values recursively for logs such as
 * the Wi-Fi one.
 */
#include "KynSDK/Common/KynCommon.h"

#include "Brio/hxp/HxpTextTables.h"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <utility>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"

namespace {

// Length of the well-formed UTF-8 sequence at the start of the text, 0 when it is not one.
size_t utf8SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t b0 = byte(at);
  if (b0 < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // E0 needs a second byte of at least A0 to rule out overlong forms, and ED at most 9F to rule
    // out the surrogates U+D800..U+DFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // F0 needs at least 90 against overlong forms, and F4 at most 8F to stay within U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes 80..BF, C0, C1 and F5..FF never start a sequence.
    return 0;
  }
  // The sequence's last byte sits at at + need and must lie inside the text; a cut-off sequence
  // counts as invalid.
  if (at + need >= text.size()) return 0;
  for (size_t i = 1; i <= need; ++i) {
    uint8_t b = byte(at + i);
    // Only the first continuation byte gets the narrowed range: C3 A9 gives 2, while for ED A0 80
    // the A0 exceeds 9F and the answer is 0.
    uint8_t l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
  }
  return need + 1;
}

}  // namespace

void putUint16BE(uint16_t value, uint8_t* destination) {
  destination[0] = static_cast<uint8_t>(value >> 8);
  destination[1] = static_cast<uint8_t>(value);
}

uint16_t getUint16BE(const uint8_t* source) {
  // Both bytes widen to int before the shift, so 12 34 gives 0x1234.
  return static_cast<uint16_t>((source[0] << 8) | source[1]);
}

void putUint32BE(uint32_t value, uint8_t* destination) {
  // i = 0 takes bits 24..31, so 0x0A000001 becomes 0A 00 00 01.
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t getUint32BE(const uint8_t* source) {
  return (static_cast<uint32_t>(source[0]) << 24) | (static_cast<uint32_t>(source[1]) << 16) |
         (static_cast<uint32_t>(source[2]) << 8) | static_cast<uint32_t>(source[3]);
}

void putUint64BE(uint64_t value, uint8_t* destination) {
  for (int i = 0; i < 8; ++i) destination[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

std::string ipToString(uint32_t address) {
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

uint32_t stringToIp(const std::string& text) {
  // Four decimal numbers joined by dots; missing parts count as 0.
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t index = 0;
  for (char c : text) {
    if (c == '.') {
      if (++index >= 4) break;
    } else if (c >= '0' && c <= '9') {
      parts[index] = parts[index] * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return parts[0] + parts[1] * 256u + parts[2] * 65536u + parts[3] * 16777216u;
}

bool isValidIpAddress(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  // Each part: 25[0-5] | 2[0-4][0-9] | [01]?[0-9][0-9]?
  const std::string& s = *text;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t len = pos - start;
    // A part with no digits or more than three is rejected; two digits can be at most 99.
    if (len == 0 || len > 3) return false;
    // Three digits pass with a leading 0 or 1 ("010", "199"). A leading 2 has its value checked,
    // so "256" fails, and 3..9 fail at once.
    if (len == 3) {
      char first = s[start];
      if (first == '2') {
        int value = (s[start] - '0') * 100 + (s[start + 1] - '0') * 10 + (s[start + 2] - '0');
        if (value > 255) return false;
      } else if (first != '0' && first != '1') {
        return false;
      }
    }
    if (part < 3) {
      if (pos >= s.size() || s[pos] != '.') return false;
      ++pos;
    }
  }
  return pos == s.size();
}

std::optional<std::string> getMncInfo() {
  auto name = platform::Carrier::carrierName();
  auto country = platform::Carrier::mobileCountryCode();
  auto network = platform::Carrier::mobileNetworkCode();
  // An empty carrier name gives "nomnc" even when both codes are present.
  if (!name || name->empty() || !country || !network) return std::string("nomnc");
  return *country + *network;
}

std::optional<std::string> fetchWifiBSSID() {
  // The platform has one captive-network interface; it has information while a BSSID is known.
  auto bssid = platform::Reachability::wifiBSSID();
  // No BSSID returns at once, without a log.
  if (!bssid) return std::nullopt;
  platform::Value info = platform::Value::emptyDictionary();
  info.set("BSSID", *bssid);
  KYN_LOG(2, "current wifi info: {} => {}", "en0", kynDescription(info));
  // An empty BSSID is logged and reported as none.
  if (!bssid->empty()) return bssid;
  KYN_LOG(0, "BSSID length is 0");
  return std::nullopt;
}

// The tables themselves live with the wire structures.
std::string getErrorDesc(int32_t code) { return HxpTextTables::errorText(code); }
std::string getApnName(int32_t apn) { return HxpTextTables::operatorName(apn); }
std::string getSendResultName(int32_t code) { return HxpTextTables::sendResultName(code); }
std::string getSocketErrorName(int32_t code) { return HxpTextTables::socketErrorName(code); }
std::string getAddressSourceName(int32_t code) { return HxpTextTables::addressSourceName(code); }

// Both messages go through kynRepairUtf8, so the dictionary carries only well-formed UTF-8
// whatever bytes arrive.
platform::Value makeResultDict(int32_t sdkCode, int32_t kynCode, std::string_view kynMessage, int32_t bizCode,
                               std::string_view bizMessage) {
  platform::Value result = platform::Value::emptyDictionary();
  result.set("sdkcode", platform::Value(sdkCode));
  result.set("sdkdesc", platform::Value(getErrorDesc(sdkCode)));
  result.set("kyncode", platform::Value(kynCode));
  result.set("kyndesc", platform::Value(kynRepairUtf8(kynMessage)));
  result.set("bizcode", platform::Value(bizCode));
  result.set("bizdesc", platform::Value(kynRepairUtf8(bizMessage)));
  return result;
}

int32_t setBitFlag(uint32_t* flags, int32_t bit) {
  // The range check keeps the shift below 32, where shifting a 32-bit value is undefined.
  if (!flags || bit < 0 || bit > 31) return 0;
  *flags |= (1u << bit);
  return 1;
}

int32_t httpGetLen(const uint8_t* buffer, size_t length, int32_t* bodyLength, int32_t* totalLength) {
  TWYN_LOG_DEBUG("entry : httpGetLen");
  // The reply must start with "HTTP" and hold a complete head ending in a blank line.
  if (!buffer || length < 4 || std::memcmp(buffer, "HTTP", 4) != 0) return -1;
  std::string_view text(reinterpret_cast<const char*>(buffer), length);
  size_t headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) return -1;
  size_t field = text.find("Content-Length:");
  // The field must start inside the head, and the match is case-sensitive.
  if (field == std::string_view::npos || field >= headEnd) return -1;
  size_t pos = field + std::strlen("Content-Length:");
  while (pos < text.size() && !(text[pos] >= '0' && text[pos] <= '9')) ++pos;
  if (pos >= text.size()) return -1;
  int64_t value = 0;
  int digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // At most nine digits keep the value below 10^9 and thus within int32.
    if (++digits > 9) return -1;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // The body follows the head and its four-byte blank line: a blank line at 38 with a length of
  // 120 gives 38 + 4 + 120 = 162.
  int64_t total = static_cast<int64_t>(headEnd) + 4 + value;
  if (total > INT32_MAX) return -1;
  if (bodyLength) *bodyLength = static_cast<int32_t>(value);
  if (totalLength) *totalLength = static_cast<int32_t>(total);
  return 0;
}

bool kynIsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string kynRepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SequenceLength(text, i);
    if (n == 0) {
      // Each invalid start costs one byte and one U+FFFD, so C3 41 becomes U+FFFD followed by "A".
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string kynDescription(const platform::Value& value) {
  switch (value.type()) {
    case platform::Value::Type::Null:
      return "(null)";
    case platform::Value::Type::String:
    case platform::Value::Type::Number:
    case platform::Value::Type::Bool:
      // A value that answers isBool prints as 1 or 0; other strings and numbers use their own
      // description.
      return value.isBool() ? (value.boolValue() ? "1" : "0") : value.description();
    case platform::Value::Type::Data:
      return "<" + platform::hexString(value.data()) + ">";
    case platform::Value::Type::Date:
      return fmt::format("{:.3f}", value.date().timeIntervalSince1970());
    case platform::Value::Type::Object:
      // An object prints as its class name in angle brackets, and a null object as (null).
      return value.object() ? "<" + value.object()->className() + ">" : "(null)";
    case platform::Value::Type::Array: {
      std::string out = "(";
      bool first = true;
      for (const auto& v : value.array()) {
        // Arrays read as "(1, a)" and dictionaries as "{k = v; k2 = v2}", each element described
        // recursively.
        out += first ? "" : ", ";
        out += kynDescription(v);
        first = false;
      }
      return out + ")";
    }
    case platform::Value::Type::Dictionary: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : value.dictionary()) {
        out += first ? "" : "; ";
        out += kynDescription(k) + " = " + kynDescription(v);
        first = false;
      }
      return out + "}";
    }
  }
  // Reached only for a type outside the listed cases, giving empty text.
  return {};
}
