#pragma once
// KynRenewSigDelegate: the app's receiver of a ticket renewal's outcome. Both calls are optional
// (the defaults answer false: "not implemented"). This service renews tickets without telling
// anyone but the waiting requests, so neither call is sent; the protocol is the app's to adopt.

#include <cstdint>
#include <map>
#include <memory>

#include "platform/foundation/Value.h"

class KynMemSig;

class KynRenewSigDelegate {
 public:
  virtual ~KynRenewSigDelegate() = default;
  // The renewed tickets by type bit ("ST" 0x80, "TGT" 0x40, "VKEY" 0x20000, "SKEY" 0x1000).
  virtual bool didKynRenewSigSuccess(const platform::Value& /*info*/,
                                     const std::map<uint32_t, std::shared_ptr<KynMemSig>>& /*sigs*/) {
    return false;
  }
  virtual bool didKynRenewSigFail(const platform::Value& /*info*/, const platform::Value& /*error*/) { return false; }
};
