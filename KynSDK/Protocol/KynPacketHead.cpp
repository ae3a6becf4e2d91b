/*
 * Reads and writes the packet head. read parses fields step by step, checks each span against the
 * bytes held before reading it, and reports the first problem it finds. packet and writeInto lay
 * the head over a buffer whose body is already in place, and take totalLength from the buffer
 * size.
 */
#include "KynSDK/Protocol/KynPacketHead.h"

#include <cstring>

#include "KynSDK/Common/KynCommon.h"

size_t KynPacketHead::headLengthFor(uint8_t version, size_t ticketLength) {
  size_t length = kFixedLength + ticketLength;
  // Example: version 3 with a 10-byte ticket gives 28 + 10 + 4 + 4 = 46 bytes; version 1 with the
  // same ticket gives 38.
  if (version >= 2) length += 4;
  if (version >= 3) length += 4;
  return length;
}

KynPacketHead::Error KynPacketHead::read(platform::ByteView packet) {
  const uint8_t* p = packet.data();
  const size_t size = packet.size();
  // Under five bytes nothing is judged; from five bytes on, a wrong magic is reported before any
  // missing head bytes.
  if (size < 5) return Error::TooShort;
  if (std::memcmp(p, kMagic, 4) != 0) return Error::BadMagic;
  if (size < 8) return Error::HeadIncomplete;
  totalLength = getUint32BE(p + 4);
  if (size < 14) return Error::HeadIncomplete;
  version = p[8];
  enc = p[9];
  flag = getUint32BE(p + 10);
  if (size < kFixedLength) return Error::HeadIncomplete;
  appId = getUint32BE(p + 14);
  // The uin is two big-endian words, high word first.
  uin = (static_cast<uint64_t>(getUint32BE(p + 18)) << 32) | getUint32BE(p + 22);
  const size_t ticketLength = getUint16BE(p + kTicketLengthOffset);
  // The head length depends on the version byte and the ticket length just read, so it is only
  // known at this point.
  const size_t head = headLengthFor(version, ticketLength);
  if (size < head) return Error::HeadIncomplete;
  ticket.assign(p + kFixedLength, p + kFixedLength + ticketLength);
  size_t at = kFixedLength + ticketLength;
  originLength = 0;
  seqNo = 0;
  if (version >= 2) {
    originLength = getUint32BE(p + at);
    at += 4;
  }
  if (version >= 3) seqNo = getUint32BE(p + at);
  // The length checks come last, so a caller still sees every head field when one of them fails.
  if (totalLength < head) return Error::BadTotalLength;
  if (totalLength > size) return Error::Truncated;
  if (originLength > kKynMaxInflatedLength) return Error::OriginTooLarge;
  return Error::None;
}

const char* KynPacketHead::errorText(Error error) {
  switch (error) {
    case Error::None:
      return "ok";
    case Error::TooShort:
      return "packet too short";
    case Error::BadMagic:
      return "Invalid Kyn packet.";
    case Error::HeadIncomplete:
      return "packet ends inside its head";
    case Error::BadTotalLength:
      return "the header length error!";
    case Error::Truncated:
      return "total length beyond the bytes received";
    case Error::OriginTooLarge:
      return "uncompressed length over the limit";
  }
  return "";
}

platform::Data KynPacketHead::packet(platform::ByteView body) {
  const size_t head = headLength();
  platform::Data out(head + body.size());
  if (!body.empty()) std::memcpy(out.data() + head, body.data(), body.size());
  writeInto(out);
  return out;
}

void KynPacketHead::writeInto(platform::Data& packet) {
  // Tickets over 65535 bytes are cut to fit the 16-bit length field, and the head then holds only
  // the first 65535.
  const size_t ticketLength = ticket.size() > 0xFFFF ? 0xFFFF : ticket.size();
  const size_t head = headLengthFor(version, ticketLength);
  // A buffer shorter than the head is grown, and the total length is whatever the buffer holds
  // afterwards, body included.
  if (packet.size() < head) packet.resize(head);
  totalLength = static_cast<uint32_t>(packet.size());
  uint8_t* p = packet.data();
  std::memcpy(p, kMagic, 4);
  putUint32BE(totalLength, p + 4);
  p[8] = version;
  p[9] = enc;
  putUint32BE(flag, p + 10);
  putUint32BE(appId, p + 14);
  putUint64BE(uin, p + 18);
  putUint16BE(static_cast<uint16_t>(ticketLength), p + kTicketLengthOffset);
  if (ticketLength) std::memcpy(p + kFixedLength, ticket.data(), ticketLength);
  size_t at = kFixedLength + ticketLength;
  if (version >= 2) {
    putUint32BE(originLength, p + at);
    at += 4;
  }
  if (version >= 3) putUint32BE(seqNo, p + at);
}
