// Texts from peers: every index, range and match the text helpers give stays inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::Text;
  using platform::TextRange;
  std::string text(reinterpret_cast<const char*>(data), size);
  int64_t n = Text::utf16Length(text);
  for (int64_t i = -1; i <= n + 1; i += 1 + n / 16) {
    if (Text::utf8Offset(text, i) > text.size()) std::abort();
    TextRange c = Text::composedCharacterAt(text, i);
    if (!c.fitsIn(n)) std::abort();
  }
  if (!Text::lastComposedCharacter(text).fitsIn(n)) std::abort();
  std::string cut = Text::replacing(text, {n / 3, n / 3}, "");
  if (Text::utf16Length(cut) > n) std::abort();
  // the first bytes as a pattern, the whole input as the text
  size_t split = size > 0 ? data[0] % (size + 1) : 0;
  auto regex = platform::Regex::create(text.substr(0, split));
  if (regex) {
    regex->setWorkLimit(2);
    for (const auto& m : regex->matches(text)) {
      for (const auto& r : m.ranges) {
        if (r.found() && !r.fitsIn(n)) std::abort();
      }
    }
  }
  return 0;
}
