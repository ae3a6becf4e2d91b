#include "SNSLib/Request/SNSResponseProtocol.h"

#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8.h"

namespace {

bool isValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    char32_t cp = 0;
    const size_t n = platform::Utf8::decodeOne(text, at, cp);
    if (n == 0 || cp == platform::Utf8::kReplacement) {
      // A literal U+FFFD is valid text; tell it from a decoding failure by its bytes.
      if (n == 3 && text.compare(at, 3, "\xEF\xBF\xBD") == 0) {
        at += n;
        continue;
      }
      return false;
    }
    at += n;
  }
  return true;
}

bool snsResponseIsReplacementAt(std::string_view text, size_t at, size_t n) {
  return n == 3 && text.compare(at, 3, "\xEF\xBF\xBD") == 0;
}

// A multi-byte sequence whose lead is sound but which the end of the body cuts off.
bool snsResponseCutOffAtEnd(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t need = (lead >= 0xC2 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : (lead >= 0xF0 && lead <= 0xF4) ? 4 : 0;
  if (need == 0 || text.size() - at >= need) return false;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || c > 0xBF) return false;
  }
  return true;
}

// Drops every byte that does not belong to a well-formed sequence (code points above U+10FFFF,
// surrogates, overlong forms, the bytes C0, C1 and F5 to FF, stray continuation bytes). Absent
// when the body ends inside a sequence.
std::optional<std::string> repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t cp = 0;
    const size_t n = platform::Utf8::decodeOne(text, at, cp);
    const bool bad = n == 0 || (cp == platform::Utf8::kReplacement && !snsResponseIsReplacementAt(text, at, n));
    if (bad && snsResponseCutOffAtEnd(text, at)) return std::nullopt;
    if (!bad) out.append(text, at, n);
    at += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace

void SNSResponseProtocol::storeRawData(std::optional<platform::Data> data) {
  rawData_ = std::move(data);
  cachedJsonData_.reset();
}

void SNSResponseProtocol::setRawData(std::optional<platform::Data> data) {
  storeRawData(std::move(data));
}

std::optional<std::string> SNSResponseProtocol::rawDataString() const {
  if (!rawData_ || rawData_->empty()) return std::string();
  std::string_view text(reinterpret_cast<const char*>(rawData_->data()), rawData_->size());
  if (isValidUtf8(text)) return std::string(text);
  auto repaired = repairUtf8(text);
  if (!repaired) {
    TWYN_LOG_ERROR("ERROR: iconv error!");
    return std::nullopt;
  }
  return repaired;
}

platform::Value SNSResponseProtocol::jsonData() {
  if (cachedJsonData_) return *cachedJsonData_;
  auto text = rawDataString();
  if (!text || text->empty()) return platform::Value();
  ++parseCount_;
  auto parsed = platform::Json::parse(*text);
  if (!parsed) return platform::Value();
  cachedJsonData_ = *parsed;
  return *parsed;
}
