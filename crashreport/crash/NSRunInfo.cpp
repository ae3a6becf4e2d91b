/*
 * Copies the run-time figures between the wire model and a fixed 28-byte compact form: the two
 * floats as the high 16 bits of each, then the three int64 values big-endian.
 */
#include "crashreport/crash/NSRunInfo.h"

#include <bit>

void NSRunInfo::createUVOModel(exceptionupload::RunInfo& model) const {
  model.battery = battery;
  model.cpu = cpu;
  model.freeMem = freeMem;
  model.freeStorage = freeStorage;
  model.freeSDCard = freeSDCard;
}

void NSRunInfo::initWithUVOModel(const exceptionupload::RunInfo& model) {
  battery = model.battery;
  cpu = model.cpu;
  freeMem = model.freeMem;
  freeStorage = model.freeStorage;
  freeSDCard = model.freeSDCard;
}

platform::Data NSRunInfo::encode() const {
  platform::Data out;
  for (float value : {battery, cpu}) {
    // Only the top two bytes of each float are kept, so decode gives back a close value, not the
    // same one. For example, 0.3f (0x3E99999A) returns as 0x3E990000, about 0.2988.
    uint32_t bits = std::bit_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(bits >> 24));
    out.push_back(static_cast<uint8_t>(bits >> 16));
  }
  for (int64_t value : {freeMem, freeStorage, freeSDCard}) {
    // The cast to uint64 keeps the two's-complement bytes; for example, -1 is written as eight FF
    // bytes.
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
  }
  return out;
}

bool NSRunInfo::decode(platform::ByteView bytes) {
  // 2 × 2 bytes for the floats plus 3 × 8 bytes for the counts make 28. Any other size returns
  // false and changes no field.
  if (bytes.size() != 28) return false;
  size_t offset = 0;
  for (float* value : {&battery, &cpu}) {
    // The low 16 bits of each rebuilt float are zero.
    uint32_t bits = (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16);
    *value = std::bit_cast<float>(bits);
    offset += 2;
  }
  for (int64_t* value : {&freeMem, &freeStorage, &freeSDCard}) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[offset++];
    *value = static_cast<int64_t>(v);
  }
  return true;
}
