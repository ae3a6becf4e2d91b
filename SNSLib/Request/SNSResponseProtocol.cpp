#include "SNSLib/Request/SNSResponseProtocol.h"

#include <iconv.h>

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

// Drops the illegal sequences with iconv ("//IGNORE"), into a buffer as large as the input.
// Absent when the conversion fails for another reason (a sequence cut off at the end).
std::optional<std::string> repairUtf8(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8//IGNORE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::vector<char> in(text.begin(), text.end());
  std::vector<char> out(text.size() + 1);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  const int err = errno;
  iconv_close(cd);
  // glibc reports EILSEQ after it skipped what it ignored; the conversion still went through
  // when all input was taken.
  if (rc == static_cast<size_t>(-1) && !(err == EILSEQ && inLeft == 0)) return std::nullopt;
  return std::string(out.data(), out.size() - outLeft);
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
  if (!repaired || !isValidUtf8(*repaired)) {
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
