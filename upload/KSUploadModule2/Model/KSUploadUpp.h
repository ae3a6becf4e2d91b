/*
 * Declares the package upload kind with file type 4, format 0 and appid name "upp", plus the appid
 * that its description carries.
 */
#pragma once
// The application-package kind (file type 4).

#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadUpp : public KSUploadPacket {
 public:
  KSUploadUpp() { fileType = 4; fileFmt = 0; }
  std::string appidName() const override { return "upp"; }
  platform::Data generateDescription() override;
  std::string appid;
};
