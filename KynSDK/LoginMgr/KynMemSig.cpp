/*
 * Stores one account-SDK ticket as an archivable object. It is built from an SDK ticket, decoded
 * from an archive, or copied. It is written back under the same four keys it is read from.
 * registerClass must run before an archive naming this class can be decoded.
 */
#include "KynSDK/LoginMgr/KynMemSig.h"

#include <mutex>

#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

KynMemSig::KynMemSig(platform::KeyedUnarchiver& coder) {
  // A missing name or missing data decodes as empty, so a partial archive still yields an object.
  sigName_ = coder.decodeStringForKey("sigName").value_or(std::string{});
  dwAppid_ = coder.decodeInt32ForKey("dwAppid");
  sig_ = coder.decodeDataForKey("sig").value_or(platform::Data{});
  sigKey_ = coder.decodeDataForKey("sigKey").value_or(platform::Data{});
}

std::shared_ptr<KynMemSig> KynMemSig::fromMemSig(const MemSig& sig) {
  auto copy = std::make_shared<KynMemSig>();
  copy->setSigName(sig.sigName());
  // The SDK's app id is cast to a signed 32-bit value, the type the archive stores.
  copy->setDwAppid(static_cast<int32_t>(sig.dwAppid()));
  copy->setSig(sig.sig());
  copy->setSigKey(sig.sigKey());
  return copy;
}

void KynMemSig::registerClass() {
  static std::once_flag once;
  // call_once makes repeated registration calls register the class a single time.
  std::call_once(once, [] { platform::registerCodingClass<KynMemSig>(kClassName); });
}

void KynMemSig::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeString(sigName_, "sigName");
  coder.encodeInt32(dwAppid_, "dwAppid");
  coder.encodeData(sig_, "sig");
  coder.encodeData(sigKey_, "sigKey");
}

std::shared_ptr<KynMemSig> KynMemSig::copy() const {
  // The result is a new object built by the copy constructor from this one's four fields.
  return std::make_shared<KynMemSig>(*this);
}
