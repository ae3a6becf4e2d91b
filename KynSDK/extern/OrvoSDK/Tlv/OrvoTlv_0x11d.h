/*
 * Declares the 0x11d element, which holds an app id, a session key and a ticket; kSigKeyLength
 * fixes the key's size on the wire when writing and when reading.
 */
#pragma once
// TLV 0x11d: another app's ticket with its 16-byte session key.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x11d : public OrvoTlv {
 public:
  OrvoTlv_0x11d() : OrvoTlv(0x11d) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x11d>(); }

  static constexpr int32_t kSigKeyLength = 16;

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
  // May hold any length; encodeValue writes it sized to kSigKeyLength.
  ORVO_PROPERTY(platform::Data, acSigKey, setAcSigKey);
  ORVO_PROPERTY(platform::Data, acSig, setAcSig);
};
