/*
 * Builds a ticket set from an app id or from a keyed archive and writes it back under the same
 * five keys, with the ticket manager first and then the four numbers.
 */
#include "KynSDK/extern/OrvoSDK/Sig/MemAppidSig.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

MemAppidSig::MemAppidSig(uint32_t appid) {
  setDwAppid(appid);
}

MemAppidSig::MemAppidSig(platform::KeyedUnarchiver& coder) {
  // The manager is replaced only when the archive yields one, so a set decoded without it keeps
  // its fresh empty MemSigManager and addAppidSig still works.
  if (auto manager = coder.decodeObjectOfClass<MemSigManager>("memSigManager")) memSigManager_ = manager;
  setDwAppid(coder.decodeUInt32ForKey("dwAppid"));
  setDwPriority(coder.decodeUInt32ForKey("dwPriority"));
  setDwTime(coder.decodeUInt32ForKey("dwTime"));
  setDwExpTime(coder.decodeUInt32ForKey("dwExpTime"));
}

void MemAppidSig::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObject(memSigManager_, "memSigManager");
  coder.encodeUInt32(dwAppid(), "dwAppid");
  coder.encodeUInt32(dwPriority(), "dwPriority");
  coder.encodeUInt32(dwTime(), "dwTime");
  coder.encodeUInt32(dwExpTime(), "dwExpTime");
}
