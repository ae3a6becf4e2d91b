#pragma once
// One ticket ("sig"): an opaque byte string issued by the login server for an app, with the
// session key that goes with it. Archived under "sig", "sigKey", "sigName" (each when set) and
// "dwAppid".

#include <cstdint>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"

class MemSig : public platform::Coding {
 public:
  static constexpr const char* kClassName = "MemSig";

  MemSig() = default;
  MemSig(std::string sigName, uint32_t appid, platform::Data sig, platform::Data sigKey);
  explicit MemSig(platform::KeyedUnarchiver& coder);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  // "MemSig Appid=<appid>, <name>, siglen=<n>, sigKeylen=<n>" (lengths only, never the bytes).
  std::string description() const;

  ORVO_PROPERTY(std::string, sigName, setSigName);
  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
  ORVO_PROPERTY(platform::Data, sig, setSig);
  ORVO_PROPERTY(platform::Data, sigKey, setSigKey);
};
