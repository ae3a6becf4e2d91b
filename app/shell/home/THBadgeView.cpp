/*
 * Builds a badge from a background image and a white bold label. It stays hidden until
 * setLabelText gets a non-empty text, which sizes the label to the text and widens the background
 * and the badge to fit.
 */
#include "app/shell/home/THBadgeView.h"

#include <algorithm>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

THBadgeView::THBadgeView() = default;
THBadgeView::THBadgeView(const platform::Rect& frame) : platform::View(frame) {}

std::shared_ptr<THBadgeView> THBadgeView::fromLayout(platform::Point origin) {
  auto badge = std::make_shared<THBadgeView>(platform::Rect{origin.x, origin.y, kMinimumWidth, kHeight});
  badge->setBackgroundColor(platform::Color::clear());
  badge->setUserInteractionEnabled(false);
  auto background = std::make_shared<platform::ImageView>(platform::Rect{0, 0, kMinimumWidth, kHeight});
  background->setImage(platform::Image::imageNamed(kBackgroundImage));
  badge->addSubview(background);
  auto label = std::make_shared<platform::Label>(platform::Rect{kLabelX, kLabelY, 8, 12});
  label->setFont(platform::Font::boldSystemFont(12));
  label->setTextColor(platform::Color::whiteColor());
  label->setBackgroundColor(platform::Color::clear());
  badge->addSubview(label);
  badge->setBgImageView(std::move(background));
  badge->setLabel(std::move(label));
  badge->setHidden(true);
  return badge;
}

void THBadgeView::setLabelText(const std::string& text) {
  // An empty text hides the badge and leaves the label and size as they were.
  if (text.empty()) {
    setHidden(true);
    return;
  }
  // The first non-empty text swaps the background for a stretchable copy with kLeftCapWidth caps.
  // The copy is kept in image_, so it is made only once.
  if (!image_ && bgImageView_ && bgImageView_->image()) {
    image_ = bgImageView_->image()->stretchableImage(kLeftCapWidth, 0);
    bgImageView_->setImage(image_);
  }
  double labelWidth = 0;
  if (label_) {
    const auto size = platform::TextMeasurer::sizeOfText(text, label_->font());
    label_->setFrame({kLabelX, kLabelY, size.width, size.height});
    label_->setText(text);
    labelWidth = size.width;
  }
  // Without a background view the badge keeps its frame and only the label changes.
  double height = frame().size.height;
  if (bgImageView_) {
    auto bg = bgImageView_->frame();
    // The width is the text width plus a kLabelX margin on each side, never below kMinimumWidth: a
    // text 40 wide gives 2 × kLabelX + 40 unless that is smaller.
    bg.size.width = std::max(kMinimumWidth, 2 * kLabelX + labelWidth);
    bgImageView_->setFrame(bg);
    height = bg.size.height;
    auto own = frame();
    own.size = {bg.size.width, height};
    setFrame(own);
  }
  setHidden(false);
}
