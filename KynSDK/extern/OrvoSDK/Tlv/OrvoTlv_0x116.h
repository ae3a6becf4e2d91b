#pragma once
// TLV 0x116: the tickets wanted for other apps, with up to 10 app ids.

#include <array>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x116 : public OrvoTlv {
 public:
  OrvoTlv_0x116() : OrvoTlv(0x116) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x116>(); }

  static constexpr uint8_t kMaxAppids = 10;
  // Number of app ids sent; more than 10 is cut to 10.
  uint8_t cAppidNum() const { return cAppidNum_; }
  void setCAppidNum(uint8_t count) { cAppidNum_ = count > kMaxAppids ? kMaxAppids : count; }
  // Slot `index` (0 to 9) of the app id list; other indexes are ignored (read as 0).
  void setAdwAppidList(uint32_t appid, uint8_t index) {
    if (index < kMaxAppids) adwAppidList_[index] = appid;
  }
  uint32_t adwAppidWithIndex(uint8_t index) const { return index < kMaxAppids ? adwAppidList_[index] : 0; }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

 private:
  uint8_t cAppidNum_ = 0;
  std::array<uint32_t, kMaxAppids> adwAppidList_{};

  ORVO_PROPERTY(uint8_t, cVer, setCVer);
  ORVO_PROPERTY(uint32_t, dwMiscBitmap, setDwMiscBitmap);
  ORVO_PROPERTY(uint32_t, dwGetAppSig, setDwGetAppSig);
};
