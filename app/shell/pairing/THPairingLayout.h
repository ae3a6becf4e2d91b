#pragma once
// The small view makers the pairing screens build their layouts with (their interface files):
// buttons and labels with a tag each, so a host script or a test finds them by tag or text.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Button;
class Label;
class View;
}  // namespace platform

struct THPairingLayout {
  static platform::Color background();
  static platform::Color accent();
  // A rounded button with a title, its action on touch-up inside.
  static std::shared_ptr<platform::Button> button(const std::string& title, const platform::Rect& frame, int64_t tag,
                                                  platform::Color color);
  static std::shared_ptr<platform::Label> label(const std::string& text, const platform::Rect& frame, double fontSize,
                                                int64_t tag = 0);
  // The bar at the top of a pairing screen: a title and a back button (returned).
  static std::shared_ptr<platform::Button> header(platform::View& root, const std::string& title,
                                                  const std::string& backTitle, int64_t backTag);
};
