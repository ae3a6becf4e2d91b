// Attribute sets from outside bytes: the template form's decode with its lookups, and the object
// form's fromAttributeData.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "Brio/UniAttribute.h"
#include "Brio/uvo/UniAttribute.h"
#include "fuzz/brio/FuzzStructs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uvo::UniAttribute<> set;
  try {
    // A failed decode is ignored; whatever set._data holds afterwards is still walked.
    set.decode(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  } catch (const std::exception&) {
  }
  // Each name is read as a string, an int and a FuzzNode, with the node in its own try so a failed
  // scalar read does not skip it.
  for (const auto& [name, types] : set._data) {
    try {
      (void)set.getString(name);
      int i = 0;
      set.get(name, i);
    } catch (const std::exception&) {
    }
    try {
      FuzzNode node;
      set.get(name, node);
    } catch (const std::exception&) {
    }
  }
  std::vector<char> encoded;
  set.encode(encoded);

  try {
    // The object form reads the same bytes; any exception from it or its lookups ends that half
    // quietly.
    auto attributes = UniAttribute::fromAttributeData(platform::Data(data, data + size));
    for (const auto& [name, types] : attributes->brio_uniAttributes().dictionary()) {
      try {
        (void)UniAttribute::intValueWithName(name.string(), *attributes);
        (void)UniAttribute::stringWithName(name.string(), *attributes);
      } catch (const std::exception&) {
      }
    }
    (void)attributes->attributeData();
  } catch (const std::exception&) {
  }
  return 0;
}
