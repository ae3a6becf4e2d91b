#pragma once
// The error record handed to the app with a failed login (copied from reply TLV 0x146).

#include <cstdint>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"

class OrvoErrInfo {
  ORVO_PROPERTY(uint16_t, wErrorCode, setWErrorCode);
  ORVO_PROPERTY(std::string, sErrorTitle, setSErrorTitle);
  ORVO_PROPERTY(std::string, sErrorMsg, setSErrorMsg);
  ORVO_PROPERTY(uint16_t, wErrorAddType, setWErrorAddType);
  ORVO_PROPERTY(std::string, sErrorAdd, setSErrorAdd);
};
