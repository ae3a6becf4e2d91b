#include "KynSDK/Protocol/KynLoginKeys.h"

#include <mutex>

namespace {
std::mutex gMutex;
KynLoginKeys::Provider gProvider;
}  // namespace

KynLoginKeys KynLoginKeys::current() {
  Provider provider;
  {
    std::lock_guard lock(gMutex);
    provider = gProvider;
  }
  return provider ? provider() : KynLoginKeys();
}

void KynLoginKeys::setProvider(Provider provider) {
  std::lock_guard lock(gMutex);
  gProvider = std::move(provider);
}
