#pragma once
// The voice kind (file type 2, format 2).

#include <cstdint>
#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadSound : public KSUploadPacket {
 public:
  KSUploadSound() { fileType = 2; fileFmt = 2; }
  std::string appidName() const override { return "kestrel_sound"; }
  platform::Data generateDescription() override;
  int32_t soundFmt = 1;
  int32_t voiceLen = 0;
  std::string clientIP, ServerIP;  // kept, not sent
};
