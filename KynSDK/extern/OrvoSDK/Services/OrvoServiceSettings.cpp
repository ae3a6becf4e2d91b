/*
 * Keeps both service settings in one process-wide record guarded by a mutex, so any thread may
 * read or change them; the getters return copies taken under the lock. The record starts at the
 * header's defaults, and resetForTesting puts it back there.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {
struct Values {
  std::mutex mutex;
  std::string registerKey = OrvoServiceSettings::kDefaultRegisterKey;
  std::string qrHost = OrvoServiceSettings::kDefaultQRCodeLoginHost;
};
Values& values() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<Values> vHolder;
  Values& v = *vHolder;
  return v;
}
}  // namespace

std::string OrvoServiceSettings::registerKey() {
  std::lock_guard lock(values().mutex);
  return values().registerKey;
}

void OrvoServiceSettings::setRegisterKey(const std::string& key) {
  // Checked before locking: a 15- or 17-byte key is dropped silently and the current key stays.
  if (key.size() != 16) return;
  std::lock_guard lock(values().mutex);
  values().registerKey = key;
}

std::string OrvoServiceSettings::qrCodeLoginHost() {
  std::lock_guard lock(values().mutex);
  return values().qrHost;
}

void OrvoServiceSettings::setQRCodeLoginHost(const std::string& host) {
  // The host is taken as given, with no check of its form; an empty host is stored too.
  std::lock_guard lock(values().mutex);
  values().qrHost = host;
}

void OrvoServiceSettings::resetForTesting() {
  std::lock_guard lock(values().mutex);
  values().registerKey = kDefaultRegisterKey;
  values().qrHost = kDefaultQRCodeLoginHost;
}
