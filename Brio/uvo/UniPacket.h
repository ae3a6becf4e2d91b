#pragma once
// uvo::UniPacket: the template form's packet envelope, used by the upload and crash-report SDKs. A
// request packet whose buffer holds an attribute set, encoded behind a 4-byte big-endian length
// that counts itself.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"
#include "Brio/tarn/ByteOrder.h"
#include "Brio/uvo/RequestPacket.h"
#include "Brio/uvo/UniAttribute.h"

namespace uvo {

template <typename Writer = tarn::BufferWriter, typename Reader = tarn::BufferReader>
class UniPacket : public RequestPacket {
 public:
  // Version 2, packet and message type 0, request id 0, time-out 0, no names, empty maps.
  UniPacket() = default;

  // Writes the attribute set into the buffer, then the length and the packet's fields into out.
  // Raises std::runtime_error when the servant or function name is empty.
  void encode(std::vector<char>& out) {
    if (sServantName.empty()) throw std::runtime_error("ServantName must not be empty");
    if (sFuncName.empty()) throw std::runtime_error("FuncName must not be empty");
    attributes_.encode(sBuffer);
    tarn::BrioOutputStream<Writer> stream;
    const char placeholder[4] = {0, 0, 0, 0};
    stream.writeBytes(placeholder, 4);
    writeTo(stream);
    out.assign(stream.buffer(), stream.buffer() + stream.length());
    tarn::storeBigEndian<uint32_t>(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
  }

  // Reads the packet's fields from the 5th byte on (the length's value is not checked) and then the
  // attribute set from the buffer, replacing the one held. Raises std::runtime_error for fewer than
  // 4 bytes and the runtime's decode exceptions for malformed bytes.
  void decode(const char* buffer, uint32_t length) {
    if (length < 4) throw std::runtime_error("packet length too short");
    tarn::BrioInputStream<Reader> stream(buffer + 4, length - 4);
    readFrom(stream);
    attributes_.decode(sBuffer);
  }

  template <typename T>
  void put(const std::string& name, const T& value) {
    attributes_.put(name, value);
  }
  template <typename T>
  void get(const std::string& name, T& value) const {
    attributes_.get(name, value);
  }
  UniAttribute<Writer, Reader>& attributes() { return attributes_; }
  const UniAttribute<Writer, Reader>& attributes() const { return attributes_; }

 private:
  UniAttribute<Writer, Reader> attributes_;
};

}  // namespace uvo
