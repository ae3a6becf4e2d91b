#include "platform/ui/NavigationBar.h"

#include "platform/ui/Label.h"

namespace platform {

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.44, 0.52, 0.62));
  titleLabel_ = std::make_shared<Label>(Rect(0, 0, frame.width(), frame.height()));
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setFont(Font::boldSystemFont(20));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  addSubview(titleLabel_);
}

std::string NavigationBar::title() const { return titleLabel_->text(); }

void NavigationBar::setTitle(const std::string& title) { titleLabel_->setText(title); }

void NavigationBar::layoutSubviews() { titleLabel_->setFrame(bounds()); }

}  // namespace platform
