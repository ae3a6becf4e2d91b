/*
 * Implements the crash strategy's three paths. initLocalObjWithUvoBuffer reads the isMerge flag
 * from reply 302's wire struct. encodeData and setEncodeData archive the flag and the value map as
 * a keyed dictionary for the store. Every accessor takes the same mutex.
 */
#include "crashreport/strategy/AnaCrashStrategy.h"

#include <exception>

#include "crashreport/protocol/CrashStrategy.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

void AnaCrashStrategy::initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) {
  if (!in) return;
  strategy::CrashStrategy wire;
  try {
    // On a decode exception, isMerge_ keeps its earlier value and only decodeFailed_ is set;
    // processers check it to refuse the object.
    wire.readFrom(*in);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got AnaCrashStrategy processResponse exception {}", e.what());
    std::lock_guard lock(mutex_);
    decodeFailed_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  isMerge_ = wire.isMerge;
}

std::optional<platform::Data> AnaCrashStrategy::encodeData() const {
  std::lock_guard lock(mutex_);
  platform::Value root = platform::Value::emptyDictionary();
  root.set("isMerge", platform::Value(isMerge_));
  // A null value map is left out of the archive. On reading, the key is then absent and the
  // current map stays.
  if (!valueMap_.isNull()) root.set("valueMap", valueMap_);
  platform::Data archive = platform::KeyedArchiver::archivedData(root);
  // An archiver that produces no bytes yields nullopt rather than empty data.
  if (archive.empty()) return std::nullopt;
  return archive;
}

bool AnaCrashStrategy::setEncodeData(platform::ByteView data) {
  if (data.empty()) return false;
  auto root = platform::KeyedUnarchiver::unarchiveObject(data);
  if (!root || !root->isDictionary()) return false;
  std::lock_guard lock(mutex_);
  // Each key is applied only when present, so a partial archive changes only the fields it holds.
  // Anything that is not a dictionary is rejected.
  if (root->contains("isMerge")) isMerge_ = (*root)["isMerge"].boolValue();
  if (root->contains("valueMap")) valueMap_ = (*root)["valueMap"];
  return true;
}

bool AnaCrashStrategy::isMerge() const {
  std::lock_guard lock(mutex_);
  return isMerge_;
}

void AnaCrashStrategy::setIsMerge(bool merge) {
  std::lock_guard lock(mutex_);
  isMerge_ = merge;
}

platform::Value AnaCrashStrategy::valueMap() const {
  std::lock_guard lock(mutex_);
  return valueMap_;
}

void AnaCrashStrategy::setValueMap(platform::Value map) {
  std::lock_guard lock(mutex_);
  valueMap_ = std::move(map);
}

bool AnaCrashStrategy::decodeFailed() const {
  std::lock_guard lock(mutex_);
  return decodeFailed_;
}
