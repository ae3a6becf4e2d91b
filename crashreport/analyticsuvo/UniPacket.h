#pragma once
// analyticsuvo::UniPacket: the crash-report SDK's packet envelope. A request packet whose buffer
// holds an attribute set, encoded behind a 4-byte big-endian length that counts itself.

#include <cstdint>
#include <string>
#include <vector>

#include "Brio/uvo/UniAttribute.h"
#include "crashreport/analyticstarn/RequestPacket.h"

namespace analyticsuvo {

template <typename Writer = analyticstarn::BufferWriter, typename Reader = analyticstarn::BufferReader>
using UniAttribute = uvo::UniAttribute<Writer, Reader>;

class UniPacket : public analyticstarn::RequestPacket {
 public:
  // Version 2, packet and message type 0, request id 0, time-out 0, no names, empty maps.
  UniPacket() = default;

  // Writes the attribute set into the buffer, then the length and the packet's fields into out.
  // Raises std::runtime_error when the servant or function name is empty.
  void encode(std::vector<char>& out);
  // Reads the packet's fields from the 5th byte on (the length's value is not checked) and then
  // the attribute set from the buffer, replacing the one held. Raises std::runtime_error for
  // fewer than 4 bytes and the runtime's decode exceptions for malformed bytes.
  void decode(const char* buffer, uint32_t length);

  template <typename T>
  void put(const std::string& name, const T& value) {
    attributes_.put(name, value);
  }
  template <typename T>
  void get(const std::string& name, T& value) const {
    attributes_.get(name, value);
  }
  UniAttribute<>& attributes() { return attributes_; }
  const UniAttribute<>& attributes() const { return attributes_; }

 private:
  UniAttribute<> attributes_;
};

}  // namespace analyticsuvo
