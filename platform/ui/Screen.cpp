/*
 * Holds the main screen as a lazily created static shared instance, which resetForTesting replaces
 * with a fresh default; applicationFrame takes the application's status-bar height off the top.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace platform {

namespace {
std::shared_ptr<Screen>& instance() {
  static std::shared_ptr<Screen> s = std::make_shared<Screen>();
  return s;
}
}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() { return instance(); }

Rect Screen::applicationFrame() const {
  double bar = Application::sharedApplication()->statusBarFrame().height();
  return Rect(bounds_.origin.x, bounds_.origin.y + bar, bounds_.width(), bounds_.height() - bar);
}

void Screen::resetForTesting() { instance() = std::make_shared<Screen>(); }

}  // namespace platform
