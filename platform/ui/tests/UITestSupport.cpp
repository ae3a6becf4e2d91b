#include "platform/ui/tests/UITestSupport.h"

#include <algorithm>

#include "platform/graphics/FontEngine.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"

namespace platform::uitest {

namespace {
// Every test starts with a clean toolkit, no observers and text widths that are easy to reckon
// (narrow characters half the point size, wide ones the full size).
[[maybe_unused]] const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    NotificationCenter::resetForTesting();
    Application::resetForTesting();
    FontEngine::setDeterministicMetrics(true);
  });
  return true;
}();
}  // namespace

NotificationRecorder::NotificationRecorder(const std::string& name)
    : token_(NotificationCenter::defaultCenter().addObserverForName(name, Value(), [this](const Notification& n) {
        seen_.push_back(n);
      })) {}

std::vector<std::string> NotificationRecorder::names() const {
  std::vector<std::string> out;
  for (auto& n : seen_) out.push_back(n.name);
  return out;
}

size_t NotificationRecorder::count(const std::string& name) const {
  return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(), [&](auto& n) { return n.name == name; }));
}

}  // namespace platform::uitest
