/*
 * Makes the colours and views the pairing screens share. button and label each return a configured
 * view carrying a tag. header builds the top bar from these, adds the bar to the root and returns
 * the back button so the caller can attach its action.
 */
#include "app/shell/pairing/THPairingLayout.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

platform::Color THPairingLayout::background() { return platform::Color::hex(0xFCEFF2); }
platform::Color THPairingLayout::accent() { return platform::Color::hex(0xE8587A); }

std::shared_ptr<platform::Button> THPairingLayout::button(const std::string& title, const platform::Rect& frame,
                                                          int64_t tag, platform::Color color) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlState::Normal);
  b->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  b->setBackgroundColor(color);
  // Rounds the button's layer corners, 6 points.
  b->layer()->setCornerRadius(6);
  b->setTag(tag);
  return b;
}

std::shared_ptr<platform::Label> THPairingLayout::label(const std::string& text, const platform::Rect& frame,
                                                        double fontSize, int64_t tag) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFont(fontSize));
  l->setTextColor(platform::Color::hex(0x5A4048));
  l->setBackgroundColor(platform::Color::clear());
  // label's tag defaults to 0 when the caller gives none.
  l->setTag(tag);
  return l;
}

std::shared_ptr<platform::Button> THPairingLayout::header(platform::View& root, const std::string& title,
                                                          const std::string& backTitle, int64_t backTag) {
  // The bar spans the root's full width and is 44 points tall, so screens place their content from
  // y 44.
  auto bar = std::make_shared<platform::View>(platform::Rect{0, 0, root.bounds().size.width, 44});
  bar->setBackgroundColor(accent());
  // The title is inset 70 points on each side (width − 140) so it stays centred and clear of the
  // back button, which runs from x 6 to x 60.
  auto titleLabel = label(title, {70, 0, root.bounds().size.width - 140, 44}, 18);
  titleLabel->setTextColor(platform::Color::whiteColor());
  titleLabel->setTextAlignment(platform::TextAlignment::Center);
  bar->addSubview(titleLabel);
  auto back = button(backTitle, {6, 7, 54, 30}, backTag, platform::Color::hex(0xC94465));
  bar->addSubview(back);
  root.addSubview(bar);
  return back;
}
