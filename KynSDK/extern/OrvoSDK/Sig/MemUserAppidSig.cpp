/*
 * Ties one account's profile to its ticket sets: ticket calls are passed to the
 * MemAppidSigManager, and expiry checks compare its stamps with the wall clock. The file also
 * seals and opens the remembered-password ticket with LumoCrypt, and archives a whole dictionary
 * of accounts. Every coding class is registered once per process, either from the default
 * constructor or before a dictionary is unarchived, so the unarchiver can create each nested type
 * by its name.
 */
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"

#include <mutex>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// The caller's key when it has 16 bytes or more (its first 16), else the built-in key.
platform::Data sealingKey(const platform::Data& given) {
  if (given.size() >= static_cast<size_t>(kOrvoTeaKeyLength)) {
    return platform::Data(given.begin(), given.begin() + kOrvoTeaKeyLength);
  }
  return platform::dataFromString(OrvoSdkSettings::builtInKey());
}

// Reads a u16 length and that many bytes.
bool readField(const uint8_t** p, int32_t* left, platform::Data& out) {
  uint16_t length = 0;
  // The length is checked against the bytes left, so a truncated field fails instead of copying
  // past the end of the plain text.
  if (orvo_get_u16(p, &length, left) != 0 || *left < length) return false;
  out.assign(*p, *p + length);
  *p += length;
  *left -= length;
  return true;
}

}  // namespace

MemUserAppidSig::MemUserAppidSig() {
  registerCodingClasses();
}

MemUserAppidSig::MemUserAppidSig(platform::KeyedUnarchiver& coder) {
  // Members are replaced only when decoded, so userInfo_ and userSigList_ are never null
  // afterwards and the forwarding methods can dereference them.
  if (auto info = coder.decodeObjectOfClass<OrvoUserInfo>("userInfo")) userInfo_ = info;
  if (auto list = coder.decodeObjectOfClass<MemAppidSigManager>("userSigList")) userSigList_ = list;
}

std::shared_ptr<MemUserAppidSig> MemUserAppidSig::initWithBasicInfo(uint32_t, uint32_t, uint32_t) {
  ORVO_LOG(3, "Init MemUserAppidSig");
  return std::make_shared<MemUserAppidSig>();
}

void MemUserAppidSig::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObject(userInfo_, "userInfo");
  coder.encodeObject(userSigList_, "userSigList");
}

std::shared_ptr<MemSig> MemUserAppidSig::sigByAppid(uint32_t appid, const std::string& sigName) const {
  return userSigList_->memSigByAppid(appid, sigName);
}

void MemUserAppidSig::removeSigByAppid(uint32_t appid) {
  userSigList_->removeMemSigByAppid(appid);
}

void MemUserAppidSig::setPriority(uint32_t priority, uint32_t validitySeconds, uint32_t appid) {
  userSigList_->setMemPriority(priority, validitySeconds, appid);
}

uint32_t MemUserAppidSig::topPriorityAppid() const {
  return userSigList_->topPriorityAppid();
}

void MemUserAppidSig::setSig(const std::shared_ptr<MemSig>& sig) {
  if (!sig) return;
  ORVO_LOG(4, "MemUserAppidSig  {} set {}", userUin(), sig->description());
  userSigList_->setMemSig(sig);
}

bool MemUserAppidSig::hasExpireByAppid(uint32_t appid, uint32_t appExpTime) const {
  uint64_t now = static_cast<uint64_t>(platform::Clock::wallTime());
  // Expired when the expiry is at or before now: an expiry of 4600 at now 4600 counts as expired,
  // and an app without a set (expiry 0) always does.
  return userSigList_->expireTimeByAppid(appid, appExpTime) <= now;
}

bool MemUserAppidSig::hasExpireBySigType(uint32_t sigType, uint32_t appid) const {
  uint32_t generated = userSigList_->sigTimeByAppid(appid);
  auto facts = OrvoPlatformFacts::current();
  // Without current platform facts the validity is 0, so the ticket counts as expired from its
  // generation time onward.
  uint32_t validity = facts ? facts->sigVailidateBySigType(sigType) : 0;
  uint64_t now = static_cast<uint64_t>(platform::Clock::wallTime());
  // The sum is done in 64 bits. For example, generated 1000 and validity 600 are expired from now
  // 1600; only the not-expired case is logged.
  if (now >= uint64_t{generated} + validity) return true;
  ORVO_LOG(3, "GenTime : {}, vailidateTime : {}, time : {}", generated, validity, now);
  return false;
}

void MemUserAppidSig::printUserAndSig() const {
  ORVO_LOG(4, "********** FOR USER {}  ******", userUin());
  ORVO_LOG(3, "{}", userInfo_->description());
  userSigList_->printAppidSigAll();
}

bool MemUserAppidSig::encodeUserPwdSig(const MemSig& sig, const std::optional<platform::Data>& key,
                                       platform::Data& out) const {
  if (!key) {
    ORVO_LOG(2, "pwdSig not sealed: no key");
    return false;
  }
  // Each field goes after a u16 length, so anything over 0xFFFF bytes cannot be written and is
  // refused before sealing.
  if (sig.sigName().size() > 0xFFFF || sig.sigKey().size() > 0xFFFF || sig.sig().size() > 0xFFFF) {
    ORVO_LOG(2, "pwdSig field too long");
    return false;
  }
  platform::Data plain;
  orvoAppendU32(plain, userUin());
  orvoAppendU32(plain, sig.dwAppid());
  orvoAppendText16(plain, sig.sigName());
  orvoAppendBytes16(plain, sig.sigKey());
  orvoAppendBytes16(plain, sig.sig());
  auto sealed = lumoEncryptData(plain, sealingKey(*key));
  // out is appended only after a successful seal, so every failure leaves it as it was.
  if (!sealed) return false;
  platform::append(out, *sealed);
  return true;
}

int32_t MemUserAppidSig::decodeUserPwdSigData(platform::ByteView data, uint32_t appid,
                                              const std::optional<platform::Data>& key, MemSig& pwdSig) const {
  if (!key) {
    ORVO_LOG(2, "pwdSig not opened: no key");
    return -1;
  }
  auto plain = lumoDecryptData(data, sealingKey(*key));
  if (!plain) {
    ORVO_LOG(2, "LumoDecrypt error");
    return -1;
  }
  const uint8_t* p = plain->data();
  int32_t left = static_cast<int32_t>(plain->size());
  uint32_t uin = 0;
  if (orvo_get_u32(&p, &uin, &left) != 0) return -1;
  // The uin is checked before the app id, so a ticket of another account fails without reading
  // further.
  if (uin != userUin()) {
    ORVO_LOG(2, "dwUin error");
    return -1;
  }
  uint32_t sigAppid = 0;
  if (orvo_get_u32(&p, &sigAppid, &left) != 0) return -1;
  // The app id is stored before it is compared, which is one way pwdSig ends up partly filled on
  // -1.
  pwdSig.setDwAppid(sigAppid);
  if (sigAppid != appid) {
    ORVO_LOG(2, "dwAppid error");
    return -1;
  }
  platform::Data name, sigKey, sig;
  if (!readField(&p, &left, name)) return -1;
  pwdSig.setSigName(orvoTextFromBytes(name, false));
  if (!readField(&p, &left, sigKey)) return -1;
  pwdSig.setSigKey(std::move(sigKey));
  if (!readField(&p, &left, sig)) return -1;
  pwdSig.setSig(std::move(sig));
  return 0;
}

void MemUserAppidSig::registerCodingClasses() {
  static std::once_flag once;
  // call_once runs the registration only once, however many constructors and unarchiving calls
  // reach it.
  std::call_once(once, [] {
    platform::registerCodingClass<MemSig>(MemSig::kClassName);
    platform::registerCodingClass<MemSigManager>(MemSigManager::kClassName);
    platform::registerCodingClass<MemAppidSig>(MemAppidSig::kClassName);
    platform::registerCodingClass<MemAppidSigManager>(MemAppidSigManager::kClassName);
    platform::registerCodingClass<MemUserAppidSig>(MemUserAppidSig::kClassName);
    platform::registerCodingClass<OrvoUserInfo>(OrvoUserInfo::kClassName);
  });
}

platform::Data MemUserAppidSig::archivedSigDictionary(const SigDictionary& dictionary) {
  platform::Value root = platform::Value::emptyDictionary();
  for (const auto& [uin, account] : dictionary) {
    // Null accounts are skipped and so are absent from the archive; the keys go in as given.
    if (account) root.set(uin, platform::Value(std::static_pointer_cast<platform::ValueObject>(account)));
  }
  return platform::KeyedArchiver::archivedData(root);
}

std::optional<MemUserAppidSig::SigDictionary> MemUserAppidSig::sigDictionaryFromArchive(platform::ByteView archive) {
  // Registration comes first because unarchiving creates the nested ticket classes by name.
  registerCodingClasses();
  auto root = platform::KeyedUnarchiver::unarchiveObject(archive);
  if (!root || !root->isDictionary()) return std::nullopt;
  SigDictionary out;
  for (const auto& [key, value] : root->dictionary()) {
    auto account = value.objectAs<MemUserAppidSig>();
    // One non-string key or non-account value rejects the whole archive, so no partial dictionary
    // is returned.
    if (!key.isString() || !account) return std::nullopt;
    out[key.string()] = account;
  }
  return out;
}
