/*
 * Holds one provider behind a mutex. current() copies the provider under the lock and calls it
 * after the lock is released, so a slow provider does not hold up setProvider.
 */
#include "KynSDK/Protocol/KynLoginKeys.h"

#include <mutex>

namespace {
std::mutex gKynLoginKeysMutex;
KynLoginKeys::Provider gProvider;
}  // namespace

KynLoginKeys KynLoginKeys::current() {
  Provider provider;
  {
    std::lock_guard lock(gKynLoginKeysMutex);
    provider = gProvider;
  }
  return provider ? provider() : KynLoginKeys();
}

void KynLoginKeys::setProvider(Provider provider) {
  std::lock_guard lock(gKynLoginKeysMutex);
  gProvider = std::move(provider);
}
