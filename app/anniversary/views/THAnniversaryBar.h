#pragma once
// The title bar of the anniversary screens: a pink bar 44 points high with the title in the
// middle, a back button on the left and, when asked for, a button on the right.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

struct THAnniversaryBar {
  static constexpr double kHeight = 44;

  std::shared_ptr<platform::View> bar;
  std::shared_ptr<platform::Label> title;
  std::shared_ptr<platform::Button> back;

  // Adds the bar to the top of the view; the back button runs `onBack`.
  static THAnniversaryBar addTo(const std::shared_ptr<platform::View>& root, const std::string& title,
                                std::function<void()> onBack);
  // A button at the right end of the bar.
  std::shared_ptr<platform::Button> addRightButton(const std::string& title, std::function<void()> action) const;
};
