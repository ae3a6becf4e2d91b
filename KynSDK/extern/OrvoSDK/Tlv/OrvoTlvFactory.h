#pragma once
// Maps a TLV tag to the kind that handles it. Tags without a kind of their own give a plain TLV,
// which a reply decoder skips whole. Three tags come back filled from the shared platform
// information: 0x124 (OS and network), 0x128 (device and GUID) and 0x145 (the GUID).

#include <cstdint>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlvFactory {
 public:
  // A new object of the tag's kind with its tag set. Never empty.
  static std::shared_ptr<OrvoTlv> initTlvWithTag(uint16_t tag);
  // For tag 0x108: an OrvoTlv_Buff holding the ksid stored for the user (decimal uin text or
  // account name), or none when no ksid (or an empty one) is stored. Any other tag: a plain TLV.
  static std::shared_ptr<OrvoTlv> initTlvWithTag(uint16_t tag, const std::string& user);
};
