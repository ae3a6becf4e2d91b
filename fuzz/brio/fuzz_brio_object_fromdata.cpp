// The object form's entry point: fromData of version-2 records (every field kind, a recursive
// record) and of the packet envelope.

#include <cstddef>
#include <cstdint>

#include "Brio/BrioObjectV2.h"
#include "Brio/UniPacket.h"
#include "platform/foundation/Log.h"

namespace {

// The nested record: FuzzRecord holds one at field 11, and the packet's "leaf" attribute is read
// as one.
class FuzzLeafRecord : public BrioObjectV2 {
 public:
  int32_t number = 0;
  std::optional<std::string> text;
  BRIO_OBJECT(FuzzLeafRecord, BrioObjectV2, "Fuzz.LeafRecord", BRIO_FIELD(0, o, number), BRIO_FIELD(1, o, text))
};

class FuzzRecord : public BrioObjectV2 {
 public:
  int8_t c = 0;
  int16_t s = 0;
  int64_t q = 0;
  uint32_t u = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  std::string name;
  std::optional<platform::Data> bytes;
  platform::Value list;
  platform::Value map;
  std::shared_ptr<FuzzLeafRecord> leaf;
  platform::Value children;
  platform::Value number;
  // Fields 0 to 13, with name the only one marked r; list, map and children take the type strings
  // given with BRIO_FIELD_EXT, and children names FuzzRecord, so nesting depth comes from the
  // input.
  BRIO_OBJECT(FuzzRecord, BrioObjectV2, "Fuzz.Record", BRIO_FIELD(0, o, c), BRIO_FIELD(1, o, s), BRIO_FIELD(2, o, q),
              BRIO_FIELD(3, o, u), BRIO_FIELD(4, o, d), BRIO_FIELD(5, o, f), BRIO_FIELD(6, o, b),
              BRIO_FIELD(7, r, name), BRIO_FIELD(8, o, bytes), BRIO_FIELD_EXT(9, o, list, "VVONSNumber"),
              BRIO_FIELD_EXT(10, o, map, "M09ONSStringONSData"), BRIO_FIELD(11, o, leaf),
              BRIO_FIELD_EXT(12, o, children, "VOFuzzRecord"), BRIO_FIELD_OF(13, o, number, "NSNumber"))
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return true;
  }();
  (void)quiet;
  platform::Data bytes(data, data + size);
  // A record that parses is written out and described again, so the writer and the description run
  // on whatever the reader accepted.
  if (auto record = FuzzRecord::objectFromData(bytes)) {
    (void)record->toData();
    (void)record->description();
  }
  // The same bytes are read as a packet envelope, and its "leaf" attribute as a FuzzLeafRecord.
  if (auto packet = UniPacket::objectFromData(bytes)) {
    (void)packet->toData();
    (void)packet->description();
    (void)UniAttribute::objectWithName<FuzzLeafRecord>("leaf", *packet->attributes());
  }
  return 0;
}
