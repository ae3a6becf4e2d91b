// Every test of the app library starts with a clean toolkit and text widths that are easy to
// reckon (narrow characters half the point size, wide ones the full size).
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/FontEngine.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    platform::NotificationCenter::resetForTesting();
    platform::Application::resetForTesting();
    platform::FontEngine::setDeterministicMetrics(true);
  });
  return true;
}();
}  // namespace
