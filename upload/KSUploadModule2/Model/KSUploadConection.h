#pragma once
// The keep-alive packet: no description.

#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

// Keep-alive packet: no description.
class KSUploadConection : public KSUploadPacket {
 public:
  std::string appidName() const override { return "kestrel_connection"; }
};
