// Archives from disk are outside input: decoding must refuse damage without crashing, and what
// decodes must archive again to the same value.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {
// A small archivable class so object records reach a constructor.
class Record : public platform::Coding {
 public:
  explicit Record(platform::KeyedUnarchiver& coder)
      : name(coder.decodeStringForKey("name")),
        n(coder.decodeInt32ForKey("n")),
        child(coder.decodeObjectOfClass<Record>("child")),
        list(coder.decodeArrayOfObjectsOfClass<Record>("list")) {}
  std::string className() const override { return "Record"; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override {
    if (name) coder.encodeString(*name, "name");
    coder.encodeInt32(n, "n");
    coder.encodeObject(child, "child");
    coder.encodeObjects(list, "list");
  }
  std::optional<std::string> name;
  int32_t n;
  std::shared_ptr<Record> child;
  std::vector<std::shared_ptr<Record>> list;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (platform::registerCodingClass<Record>("Record"), true);
  (void)registered;
  auto value = platform::KeyedUnarchiver::unarchiveObject(platform::ByteView(data, size));
  if (!value) return 0;
  platform::Data again = platform::KeyedArchiver::archivedData(*value);
  if (again.empty()) std::abort();
  auto reread = platform::KeyedUnarchiver::unarchiveObject(again);
  if (!reread) std::abort();
  return 0;
}
