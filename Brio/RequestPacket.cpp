/*
 * Builds a request packet with default field values and moves it field by field to and from a
 * stream at tags 1 to 10. __pack writes the fields in ascending tag order. __unpack reads them
 * back under the same tag-to-field mapping, so the two must change together.
 */
#include "Brio/RequestPacket.h"

#include <cmath>

#include "Brio/BrioPair.h"
#include "platform/foundation/Clock.h"

namespace {
int32_t secondsSinceReferenceDate() {
  // Truncates toward zero and clamps to the 32-bit range, because casting an out-of-range double
  // to int32_t is undefined. For example, 700000000.9 gives 700000000.
  double seconds = std::trunc(platform::Clock::timeIntervalSinceReferenceDate());
  if (seconds >= 2147483647.0) return INT32_MAX;
  if (seconds <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}
}  // namespace

RequestPacket::RequestPacket()
    : iVersion_(static_cast<int16_t>(2)),
      cPacketType_(static_cast<int16_t>(0)),
      iMessageType_(static_cast<int32_t>(0)),
      iRequestId_(secondsSinceReferenceDate()),
      sServantName_(""),
      sFuncName_(""),
      sBuffer_(platform::Data{}),
      iTimeout_(static_cast<int32_t>(0)),
      context_(platform::Value::emptyDictionary()),
      status_(platform::Value::emptyDictionary()) {}

void RequestPacket::__pack(BrioOutputStream& stream) {
  // Every field is written as required, so a field holding a null value raises "required == NO"
  // rather than being left out.
  stream.writeNumber(iVersion_, 1, true);
  stream.writeNumber(cPacketType_, 2, true);
  stream.writeNumber(iMessageType_, 3, true);
  stream.writeNumber(iRequestId_, 4, true);
  stream.writeString(sServantName_, 5, true);
  stream.writeString(sFuncName_, 6, true);
  stream.writeData(sBuffer_, 7, true);
  stream.writeNumber(iTimeout_, 8, true);
  stream.writeDictionary(context_, 9, true);
  stream.writeDictionary(status_, 10, true);
}

void RequestPacket::__unpack(BrioInputStream& stream) {
  // Describes context and status as dictionaries from string to string, which readDictionary needs
  // in order to type their keys and values.
  auto strings = BrioPair::pairWithValue(BrioClass::stringClass(), BrioClass::stringClass());
  iVersion_ = stream.readNumber(1, true);
  cPacketType_ = stream.readNumber(2, true);
  iMessageType_ = stream.readNumber(3, true);
  iRequestId_ = stream.readNumber(4, true);
  auto servant = stream.readString(5, true);
  // An absent string becomes a null Value. The function name and byte buffer below are handled the
  // same way.
  sServantName_ = servant ? platform::Value(*servant) : platform::Value();
  auto function = stream.readString(6, true);
  sFuncName_ = function ? platform::Value(*function) : platform::Value();
  auto buffer = stream.readData(7, true);
  sBuffer_ = buffer ? platform::Value(*buffer) : platform::Value();
  iTimeout_ = stream.readNumber(8, true);
  context_ = stream.readDictionary(9, true, strings);
  status_ = stream.readDictionary(10, true, strings);
}
