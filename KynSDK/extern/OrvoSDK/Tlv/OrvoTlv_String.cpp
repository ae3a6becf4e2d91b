/*
 * Stores the entire value as text. decode reads reader.length() bytes into sString, and
 * encodeValue writes those bytes back as they are.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_String::encodeValue(platform::Data& out) {
  orvoAppendBytes(out, platform::dataFromString(sString()));
}

int32_t OrvoTlv_String::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader reader;
  if (!reader.begin(cursor, left)) return -1;
  std::string text;
  reader.text(text, reader.length());
  setSString(std::move(text));
  reader.finish(cursor);
  return 0;
}
