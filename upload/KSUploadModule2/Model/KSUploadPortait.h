#pragma once
// The portrait kind: its description is always {0, 0}.

#include <cstdint>
#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadPortait : public KSUploadPacket {
 public:
  std::string appidName() const override { return "kestrel_head"; }
  platform::Data generateDescription() override;
  int32_t portaitType = 0, subid = 0;
};
