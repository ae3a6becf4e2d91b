#pragma once
// Verify (0x13): is this QR code valid, and which application asks? The request carries the
// code's key, the account's TGT ticket, the device GUID and the reply TLV tags asked for; a
// successful reply carries the ticket time, the application name and the asked TLVs.

#include <map>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd.h"

class QRCodeCmd_0x3 : public QRCodeCmd {
 public:
  static constexpr uint16_t kCmd = 0x13;
  static constexpr size_t kMaxReqTlv = 64;

  QRCodeCmd_0x3();
  // Asks the reply to carry a tag; false (nothing added) once 64 tags are asked for.
  bool addReqTlv(uint16_t tag);
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  uint16_t wTlvNum() const { return static_cast<uint16_t>(awTlvFieled_.size()); }
  const std::map<uint16_t, platform::Data>& rspTlvDataDic() const { return rspTlvDataDic_; }

 private:
  std::vector<uint16_t> awTlvFieled_;
  std::map<uint16_t, platform::Data> rspTlvDataDic_;

  ORVO_PROPERTY(platform::Data, guid, setGuid);
  ORVO_PROPERTY(uint8_t, cPlatForm, setCPlatForm);
  ORVO_PROPERTY(uint16_t, wAppVersion, setWAppVersion);
  ORVO_PROPERTY(uint8_t, cLoginSigType, setCLoginSigType);
};
