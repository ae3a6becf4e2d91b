/*
 * Holds one app's tickets in a map keyed by ticket name, so a new ticket replaces an older one of
 * the same name. In the archive this is a dictionary under "sigDict" from names to MemSig objects.
 * Decoding treats its absence as no tickets and fails the coder on any other shape.
 */
#include "KynSDK/extern/OrvoSDK/Sig/MemSigManager.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

MemSigManager::MemSigManager(platform::KeyedUnarchiver& coder) {
  platform::Value dict = coder.decodeObjectForKey("sigDict");
  if (dict.isNull()) return;
  if (!dict.isDictionary()) {
    coder.failWithError("sigDict is not a dictionary");
    return;
  }
  // Decoding stops at the first bad entry, keeping the tickets read before it.
  for (const auto& [key, value] : dict.dictionary()) {
    auto sig = value.objectAs<MemSig>();
    if (!key.isString() || !sig) {
      coder.failWithError("sigDict holds something other than named tickets");
      return;
    }
    sigDict_[key.string()] = sig;
  }
}

void MemSigManager::encodeWithCoder(platform::KeyedArchiver& coder) const {
  platform::Value dict = platform::Value::emptyDictionary();
  for (const auto& [name, sig] : sigDict_)
    dict.set(name, platform::Value(std::static_pointer_cast<platform::ValueObject>(sig)));
  coder.encodeValue(dict, "sigDict");
}

void MemSigManager::addSig(const std::shared_ptr<MemSig>& sig) {
  if (!sig) return;
  // The slot comes from the ticket's own name, so tickets with an empty name all share one slot.
  sigDict_[sig->sigName()] = sig;
}

std::shared_ptr<MemSig> MemSigManager::sigByName(const std::string& name) const {
  auto it = sigDict_.find(name);
  return it == sigDict_.end() ? nullptr : it->second;
}

void MemSigManager::printSig() const {
  for (const auto& [name, sig] : sigDict_) ORVO_LOG(4, "{}", sig->description());
}
