#pragma once
// Step 1: the phone number and client facts; asks for an SMS code.
// Body: phone number, byte 4, OS version, app name, app version (each behind a 1-byte length),
// country, language, picture type, u32 appid, u32 client address, IMEI and ICCID (1-byte lengths).

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x1 : public RegisterCmd {
 public:
  RegisterCmd_0x1() { setWCmd(1); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

 protected:
  void takeVerifyRst(uint32_t value) override { setDwVerifyRst(value); }

  ORVO_PROPERTY(std::string, phoneNo, setPhoneNo);
  ORVO_PROPERTY(std::string, osVer, setOsVer);
  ORVO_PROPERTY(std::string, appName, setAppName);
  ORVO_PROPERTY(std::string, appVer, setAppVer);
  ORVO_PROPERTY(uint8_t, cCountry, setCCountry);
  ORVO_PROPERTY(uint8_t, cLang, setCLang);
  ORVO_PROPERTY(uint8_t, cSigType, setCSigType);
  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
  ORVO_PROPERTY(uint32_t, dwClientIp, setDwClientIp);
  ORVO_PROPERTY(std::string, imei, setImei);
  ORVO_PROPERTY(std::string, iccid, setIccid);
  ORVO_PROPERTY(uint32_t, dwVerifyRst, setDwVerifyRst);
};
