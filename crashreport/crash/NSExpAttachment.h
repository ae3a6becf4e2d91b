#pragma once
// NSExpAttachment: one file attached to a crash record (type 11 for the texts of this SDK).

#include <cstdint>
#include <optional>
#include <string>

#include "crashreport/protocol/Attachment.h"
#include "platform/foundation/Data.h"

class NSExpAttachment {
 public:
  void createUVOModel(exceptionupload::Attachment& model) const;
  void initWithUVOModel(const exceptionupload::Attachment& model);
  // Compact form: type (1 byte), name length (1 byte), name, data length (4 bytes big-endian),
  // data. Names of 256 bytes or more are cut to 255.
  platform::Data encode() const;
  bool decode(platform::ByteView bytes);

  int8_t type = 0;
  std::optional<std::string> fileName;
  std::optional<platform::Data> data;
};
