/*
 * Keeps the three carrier facts (name, country code and network code) in one process-wide record
 * that is guarded by one mutex. Each getter copies its field out under the lock, and each setter
 * moves the new value in under the lock. get and put pick the field through a pointer to member,
 * so each public accessor is a single call. The record is created on the first call to facts().
 */
#include "platform/foundation/Carrier.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {
struct Facts {
  std::mutex mutex;
  std::optional<std::string> name, mcc, mnc;
};
Facts& facts() {
  static Immortal<Facts> f;
  return *f;
}
// Returns a copy taken while the lock is held, so a caller never sees a string that a concurrent
// put is still writing.
std::optional<std::string> get(std::optional<std::string> Facts::*field) {
  std::lock_guard lock(facts().mutex);
  return facts().*field;
}
void put(std::optional<std::string> Facts::*field, std::optional<std::string> v) {
  std::lock_guard lock(facts().mutex);
  facts().*field = std::move(v);
}
}  // namespace

std::optional<std::string> Carrier::carrierName() {
  return get(&Facts::name);
}
std::optional<std::string> Carrier::mobileCountryCode() {
  return get(&Facts::mcc);
}
std::optional<std::string> Carrier::mobileNetworkCode() {
  return get(&Facts::mnc);
}
void Carrier::setCarrierName(std::optional<std::string> name) {
  put(&Facts::name, std::move(name));
}
void Carrier::setMobileCountryCode(std::optional<std::string> code) {
  put(&Facts::mcc, std::move(code));
}
void Carrier::setMobileNetworkCode(std::optional<std::string> code) {
  put(&Facts::mnc, std::move(code));
}

// All three fields are cleared under one lock, so a reader sees either the old facts or all of
// them absent, never a mix.
void Carrier::resetForTesting() {
  std::lock_guard lock(facts().mutex);
  facts().name.reset();
  facts().mcc.reset();
  facts().mnc.reset();
}

}  // namespace platform
