// Property lists from files are outside input: reading refuses damage, deep nesting and cycles
// without crashing; what reads can be written in both formats.
#include <cstdint>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = platform::PropertyList::read(platform::ByteView(data, size));
  if (!value) return 0;
  (void)platform::PropertyList::write(*value, platform::PropertyList::Format::XML);
  (void)platform::PropertyList::write(*value, platform::PropertyList::Format::Binary);
  return 0;
}
