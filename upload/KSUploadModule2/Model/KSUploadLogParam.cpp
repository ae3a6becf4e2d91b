/*
 * Archives the log parameter. Decoding reads cTime and busiType, and a missing busiType becomes
 * empty; encoding leaves out an empty busiType. The class name is registered with the archiver
 * once per process, on the first default construction.
 */
#include "upload/KSUploadModule2/Model/KSUploadLogParam.h"

#include <mutex>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

KSUploadLogParam::KSUploadLogParam() { registerCodingClass(); }

KSUploadLogParam::KSUploadLogParam(platform::KeyedUnarchiver& coder) {
  cTime = coder.decodeDoubleForKey("cTime");
  busiType = coder.decodeStringForKey("busiType").value_or("");
}

void KSUploadLogParam::registerCodingClass() {
  // call_once makes registration happen only once, even when several threads construct at the same
  // moment.
  static std::once_flag once;
  std::call_once(once, [] { platform::registerCodingClass<KSUploadLogParam>(kClassName); });
}

void KSUploadLogParam::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeDouble(cTime, "cTime");
  if (!busiType.empty()) coder.encodeString(busiType, "busiType");
}
