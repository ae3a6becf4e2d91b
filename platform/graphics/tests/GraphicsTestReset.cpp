// Every test of this module starts with the default graphics settings and empty caches.

#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool registered = [] {
  platform::testing::addResetHook([] { platform::GraphicsSettings::resetForTesting(); });
  return true;
}();
}  // namespace
