// URLs from pages, pushes and configuration: what parses composes to a text that parses to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = platform::URL::parse(text);
  if (!url) return 0;
  auto again = platform::URL::parse(url->string());
  if (!again || !(*again == *url)) std::abort();
  (void)url->queryItems();
  (void)url->pathComponents();
  (void)url->filePath();
  (void)url->hostIsIn({"twyn.test", ".cdn.twyn.test", "127.0.0.1:8080", "[::1]:80", "::1"});
  (void)url->isSecureOrLoopback();
  return 0;
}
