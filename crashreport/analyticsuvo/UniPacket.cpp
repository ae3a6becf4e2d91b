/*
 * Frames the envelope in two steps. encode writes the attributes into sBuffer, then writes the
 * packet behind a 4-byte big-endian length. decode skips that length, reads the packet, then
 * rebuilds the attributes from sBuffer.
 */
#include "crashreport/analyticsuvo/UniPacket.h"

#include <stdexcept>

#include "Brio/tarn/ByteOrder.h"

namespace analyticsuvo {

void UniPacket::encode(std::vector<char>& out) {
  if (sServantName.empty()) throw std::runtime_error("ServantName must not be empty");
  if (sFuncName.empty()) throw std::runtime_error("FuncName must not be empty");
  attributes_.encode(sBuffer);
  analyticstarn::OutputStream stream;
  // Zeroed until the total is known. The stored length includes these 4 bytes, so a 96-byte packet
  // is framed as 100.
  char placeholder[4] = {0, 0, 0, 0};
  stream.writeBytes(placeholder, 4);
  writeTo(stream);
  out.assign(stream.buffer(), stream.buffer() + stream.length());
  tarn::storeBigEndian<uint32_t>(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
}

void UniPacket::decode(const char* buffer, uint32_t length) {
  if (length < 4) throw std::runtime_error("packet length too short");
  analyticstarn::InputStream stream(buffer + 4, length - 4);
  readFrom(stream);
  attributes_.decode(sBuffer);
}

}  // namespace analyticsuvo
