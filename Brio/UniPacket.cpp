/*
 * Serializes a request packet whose buffer field carries an attribute set, framed by a leading
 * four-byte big-endian length. The put and get methods all work on the UniAttribute held in
 * attributes_. __pack encodes that set into sBuffer_ just before RequestPacket writes its fields,
 * so every put made before packing is sent. __unpack reverses this, rebuilding attributes_ from
 * sBuffer_ after the base fields are read. description prints the header fields and the attributes
 * for logging.
 */
#include "Brio/UniPacket.h"

#include <fmt/format.h>

#include "Brio/BrioError.h"
#include "Brio/tarn/ByteOrder.h"

namespace {

// Renders a value for description. Dictionaries become one "key = value;" line per entry, each
// indented four spaces whatever its depth, and data goes through BrioStream::dataDescription.
std::string text(const platform::Value& value) {
  switch (value.type()) {
    case platform::Value::Type::Null:
      return "(null)";
    case platform::Value::Type::Data:
      return BrioStream::dataDescription(value.data());
    case platform::Value::Type::Dictionary: {
      std::string out = "{";
      for (const auto& [key, element] : value.dictionary()) out += "\n    " + text(key) + " = " + text(element) + ";";
      return out + "\n}";
    }
    default:
      return value.description();
  }
}

}  // namespace

// attributes_ is set here so the put and get methods can dereference it from the first call.
UniPacket::UniPacket() : attributes_(UniAttribute::object()) {}

void UniPacket::putDataAttr(const std::string& name, const platform::Value& value) {
  UniAttribute::setInAttributes(value, *attributes_, name);
}

void UniPacket::putObjectAttr(const std::string& name, const platform::Value& value) {
  UniAttribute::setInAttributes(value, *attributes_, name);
}

void UniPacket::putObjectAttr(const std::string& name, const std::string& type, const platform::Value& value) {
  UniAttribute::setInAttributes(value, *attributes_, name, type);
}

std::shared_ptr<BrioObject> UniPacket::getObjectAttr(const std::string& name, const BrioClass& cls) const {
  return UniAttribute::objectWithName(name, std::nullopt, *attributes_, cls);
}

std::optional<std::string> UniPacket::objectKeyWithName(const std::string& name) const {
  return attributes_->typeNameWithName(name);
}

std::string UniPacket::description() const {
  return fmt::format(
      "\n--------------- UniPacket ---------------\nversion     : {}\npacket-type : {}\nmessage-type: {}\n"
      "request-id  : {}\nservant-name: {}\nfunc-name   : {}\nbuffer      : {}\ntimeout     : {}\ncontext     : {}\n"
      "status      : {}\n----------------- Attributes --------------\n{}\n",
      text(iVersion_), text(cPacketType_), text(iMessageType_), text(iRequestId_), text(sServantName_),
      text(sFuncName_), text(sBuffer_), text(iTimeout_), text(context_), text(status_),
      text(attributes_->brio_uniAttributes()));
}

void UniPacket::__pack(BrioOutputStream& stream) {
  sBuffer_ = platform::Value(attributes_->attributeData());
  // The start offset is kept so the placeholder can be overwritten once RequestPacket has written
  // its fields.
  int32_t start = stream.cursor();
  stream.fillWithZero(4);
  RequestPacket::__pack(stream);
  // Patches the placeholder with the cursor position, which counts the four length bytes. It
  // equals the packet's length only when the packet starts the stream: with start 0 and 96 bytes
  // of fields, 100 is stored.
  tarn::storeBigEndian<uint32_t>(stream.mutableBuffer() + start, static_cast<uint32_t>(stream.cursor()));
}

void UniPacket::__unpack(BrioInputStream& stream) {
  uint32_t size = static_cast<uint32_t>(stream.readInt4());
  // The length must match the whole input, so a packet followed by other bytes is refused.
  if (static_cast<int64_t>(stream.streamSize()) != static_cast<int64_t>(size)) {
    throw BrioError("UniPacket::__unpack, 118: assert(stream.streamSize == size) fail!", "UvoSerializableException");
  }
  RequestPacket::__unpack(stream);
  // attributes_ is replaced rather than merged, so attributes put before unpacking are dropped.
  attributes_ = UniAttribute::fromAttributeData(sBuffer_.isData() ? std::optional<platform::Data>(sBuffer_.data())
                                                                  : std::nullopt);
}
