#pragma once
// Location fields of a photo upload.

#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadPOI : public KSUploadPacket {
 public:
  std::string lbsName, lbsAddress, lbsid, longitude, latitude;
};
