/*
 * Builds the pink title bar of the anniversary screens. addTo makes a bar as wide as the root view
 * and kHeight high. It holds a centred bold white title and a back button on the left, then adds
 * the bar to the root. addRightButton places a second button at the right end of the same bar.
 * Both buttons come from one helper that wires TouchUpInside to the given action.
 */
#include "app/anniversary/views/THAnniversaryBar.h"

#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"

namespace {
std::shared_ptr<platform::Button> anniversaryBarButton(const platform::Rect& frame, const std::string& title,
                                                       std::function<void()> action) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(title, platform::ControlState::Normal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  // An empty action is tolerated: the tap then does nothing.
  button->addTarget(
      button.get(), [action = std::move(action)](const auto&) { if (action) action(); },
      platform::ControlEvents::TouchUpInside);
  return button;
}
}  // namespace

THAnniversaryBar THAnniversaryBar::addTo(const std::shared_ptr<platform::View>& root, const std::string& title,
                                         std::function<void()> onBack) {
  THAnniversaryBar out;
  out.bar = std::make_shared<platform::View>(platform::Rect{0, 0, root->bounds().width(), kHeight});
  out.bar->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 116, 147));
  // Width minus 140 leaves 70 points on each side. That keeps the title clear of the 55-point
  // buttons at x 5 and at width minus 60.
  out.title = std::make_shared<platform::Label>(platform::Rect{70, 0, root->bounds().width() - 140, kHeight});
  out.title->setText(title);
  out.title->setFont(platform::Font::boldSystemFont(18));
  out.title->setTextColor(platform::Color::whiteColor());
  out.title->setTextAlignment(platform::TextAlignment::Center);
  out.title->setBackgroundColor(platform::Color::clear());
  out.bar->addSubview(out.title);
  out.back = anniversaryBarButton({5, 7, 55, 30}, "返回", std::move(onBack));
  out.bar->addSubview(out.back);
  root->addSubview(out.bar);
  return out;
}

std::shared_ptr<platform::Button> THAnniversaryBar::addRightButton(const std::string& title,
                                                                   std::function<void()> action) const {
  // Uses the bar's width, so addTo must have run first. The button mirrors the back button, ending
  // 5 points from the right edge.
  auto button = anniversaryBarButton({bar->bounds().width() - 60, 7, 55, 30}, title, std::move(action));
  bar->addSubview(button);
  return button;
}
