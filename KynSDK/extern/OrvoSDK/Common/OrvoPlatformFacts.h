#pragma once
// What the TLV layer and the ticket store read from the SDK's shared platform information: device
// facts for the pre-filled TLVs, the ksid per account, and the validity table of ticket types.
// The shared platform information object implements it and installs itself as the current one
// while it is held; with none installed, lookups answer empty values and stores are dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class OrvoPlatformFacts {
 public:
  virtual ~OrvoPlatformFacts() = default;

  virtual std::string osName() const = 0;
  virtual std::string iosVer() const = 0;
  virtual int32_t netState() const = 0;
  virtual std::string crtCarrierName() const = 0;
  virtual std::string devType() const = 0;
  virtual platform::Data guid() const = 0;
  virtual uint8_t cIsNew() const = 0;
  virtual uint8_t cIsGetGuid() const = 0;
  virtual uint8_t cIsDiff() const = 0;

  // The ksid stored for an account (decimal uin text or account name), if any.
  virtual std::optional<platform::Data> ksidForUser(const std::string& account) const = 0;
  // Validity in seconds per ticket type (the ticket's TLV tag).
  virtual bool setSigVailidateTime(uint32_t seconds, uint32_t sigType) = 0;
  virtual uint32_t sigVailidateBySigType(uint32_t sigType) const = 0;

  // The installed object, or none.
  static std::shared_ptr<OrvoPlatformFacts> current();
  static void setCurrent(std::shared_ptr<OrvoPlatformFacts> facts);
};
