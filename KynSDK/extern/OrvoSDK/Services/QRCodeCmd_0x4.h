#pragma once
// Confirm (0x14): lets the application that showed the QR code log in. The request carries the
// code's key, the account's TGT ticket and the caller's TLVs; a successful reply carries the
// ticket time and the application name.

#include <map>
#include <optional>

#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd.h"

class QRCodeCmd_0x4 : public QRCodeCmd {
 public:
  static constexpr uint16_t kCmd = 0x14;

  QRCodeCmd_0x4();
  // Puts one request TLV (a present tag is replaced); absent bytes add nothing.
  void setTlv(uint16_t tag, const std::optional<platform::Data>& data);
  // Replaces the request TLVs by the given ones; absent: nothing changes.
  void setTlvDic(const std::optional<std::map<uint16_t, platform::Data>>& tlvs);
  const std::map<uint16_t, platform::Data>& reqTlvDataDic() const { return reqTlvDataDic_; }

  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

 private:
  std::map<uint16_t, platform::Data> reqTlvDataDic_;

  ORVO_PROPERTY(uint8_t, cLoginSigType, setCLoginSigType);
};
