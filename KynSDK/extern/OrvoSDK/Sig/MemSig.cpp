/*
 * Builds a ticket from its parts or from a keyed archive and writes it back. An empty ticket, key
 * or name is left out of the archive, and decoding turns any missing one back into empty, so a
 * round trip gives the same ticket. The app id is always written.
 */
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"

#include <fmt/format.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

MemSig::MemSig(std::string sigName, uint32_t appid, platform::Data sig, platform::Data sigKey) {
  setSigName(std::move(sigName));
  setDwAppid(appid);
  setSig(std::move(sig));
  setSigKey(std::move(sigKey));
}

MemSig::MemSig(platform::KeyedUnarchiver& coder) {
  setSig(coder.decodeDataForKey("sig").value_or(platform::Data{}));
  setSigKey(coder.decodeDataForKey("sigKey").value_or(platform::Data{}));
  setSigName(coder.decodeStringForKey("sigName").value_or(std::string{}));
  setDwAppid(coder.decodeUInt32ForKey("dwAppid"));
}

void MemSig::encodeWithCoder(platform::KeyedArchiver& coder) const {
  if (!sig().empty()) coder.encodeData(sig(), "sig");
  if (!sigKey().empty()) coder.encodeData(sigKey(), "sigKey");
  if (!sigName().empty()) coder.encodeString(sigName(), "sigName");
  coder.encodeUInt32(dwAppid(), "dwAppid");
}

std::string MemSig::description() const {
  return fmt::format("MemSig Appid={}, {}, siglen={}, sigKeylen={}", dwAppid(), sigName(), sig().size(),
                     sigKey().size());
}
