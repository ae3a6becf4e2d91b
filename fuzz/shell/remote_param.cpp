// The remote-control parameter: any text gives a parameter or none without failing; a parameter
// keeps its source text, and its url stays within the bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/home/THServerRemoteParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto param = THServerRemoteParam::paramWithString(text);
  if (!param) return 0;
  if (param->sourceParam != text) __builtin_trap();
  if (param->url && param->url->size() > THServerRemoteParam::kMaxUrlBytes) __builtin_trap();
  return 0;
}
