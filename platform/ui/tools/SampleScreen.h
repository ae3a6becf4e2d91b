#pragma once
// The sample screen of the toolkit: an anniversary card to share, with a rounded, clipped card, a
// picture filling its top, a round portrait, labels in Chinese, a tilted badge, a heart drawn by
// its view, text fields (one with a placeholder, one secure), a translucent group, a text view
// and two buttons (one on a stretched picture, one with an icon). Shared by the sample tool and
// the test that compares its rendering with a stored one.

#include <memory>

#include "platform/ui/Window.h"

namespace platform {

class SampleScreen {
 public:
  // Builds the screen under a navigation bar in a new window and shows it (key and visible). The
  // window stays on screen while the caller holds it.
  static std::shared_ptr<Window> show();
};

}  // namespace platform
