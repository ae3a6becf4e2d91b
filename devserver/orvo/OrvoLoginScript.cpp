/*
 * Builds the bytes of one encoded TLV for a script, either from a TLV object's own encoding
 * (nothing for a null pointer) or as tag, two-byte length and raw value.
 */
#include "devserver/orvo/OrvoLoginScript.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

platform::Data OrvoLoginScript::encoded(const std::shared_ptr<OrvoTlv>& orvoLoginScriptTlv) {
  platform::Data out;
  if (orvoLoginScriptTlv) orvoLoginScriptTlv->encode(out);
  return out;
}

platform::Data OrvoLoginScript::encoded(uint16_t tag, platform::ByteView value) {
  platform::Data out;
  orvoAppendU16(out, tag);
  orvoAppendU16(out, static_cast<uint16_t>(value.size()));
  orvoAppendBytes(out, value);
  return out;
}
