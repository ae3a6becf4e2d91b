/*
 * Keeps each per-state appearance in a map keyed by ControlState bit masks, and reads the current
 * state's entry through lookup. Every setter updates its map and then calls refresh. refresh
 * creates the title label and image view on first need, pushes the resolved title, colours and
 * image into them, and marks the button for layout and display. layoutSubviews pushes title,
 * colour and image again, so state changes made by Control show up, then places image and title
 * side by side in the content rect. sizeThatFits adds up the same pieces without touching
 * subviews.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

namespace platform {

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto b = std::make_shared<Button>();
  b->type_ = type;
  // Only RoundedRect is styled here. Its normal title colour replaces the constructor's white
  // default, which would not show against the white background.
  if (type == ButtonType::RoundedRect) {
    b->setBackgroundColor(Color::whiteColor());
    b->layer()->setCornerRadius(9);
    b->layer()->setBorderWidth(1);
    b->setTitleColor(Color::rgba(0.22, 0.33, 0.53), ControlState::Normal);
  }
  return b;
}

Button::Button() : Button(Rect()) {}

Button::Button(const Rect& frame) : Control(frame) {
  // Seeding only the Normal entries means every other state reaches these colours through lookup's
  // fallback until it gets its own.
  titleColors_[ControlState::Normal] = Color::whiteColor();
  shadowColors_[ControlState::Normal] = Color::rgba(0, 0, 0, 0.5);
}

template <typename T>
std::optional<T> Button::lookup(const std::map<uint32_t, T>& table, uint32_t state) {
  // An exact match wins. Otherwise, for state Selected|Highlighted (5) with no entry for 5,
  // Selected (4) is tried, then Normal (0). For Disabled|Selected (6) there is no middle step, so
  // it goes straight to Normal.
  if (auto it = table.find(state); it != table.end()) return it->second;
  // Highlighted while selected falls back to selected, then everything to normal.
  if ((state & ControlState::Selected) && (state & ControlState::Highlighted)) {
    if (auto it = table.find(ControlState::Selected); it != table.end()) return it->second;
  }
  if (auto it = table.find(ControlState::Normal); it != table.end()) return it->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, uint32_t state) {
  // Passing nullopt removes the entry for this exact state only, so that state falls back through
  // lookup again.
  if (title) {
    titles_[state] = std::move(*title);
  } else {
    titles_.erase(state);
  }
  refresh();
}

std::optional<std::string> Button::titleForState(uint32_t state) const { return lookup(titles_, state); }

void Button::setTitleColor(std::optional<Color> color, uint32_t state) {
  if (color) {
    titleColors_[state] = *color;
  } else {
    titleColors_.erase(state);
  }
  refresh();
}

std::optional<Color> Button::titleColorForState(uint32_t state) const { return lookup(titleColors_, state); }

void Button::setTitleShadowColor(std::optional<Color> color, uint32_t state) {
  if (color) {
    shadowColors_[state] = *color;
  } else {
    shadowColors_.erase(state);
  }
  refresh();
}

std::optional<Color> Button::titleShadowColorForState(uint32_t state) const { return lookup(shadowColors_, state); }

void Button::setImage(std::shared_ptr<Image> image, uint32_t state) {
  if (image) {
    images_[state] = std::move(image);
  } else {
    images_.erase(state);
  }
  refresh();
}

// With no entry for the state or for Normal, the result is null.
std::shared_ptr<Image> Button::imageForState(uint32_t state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, uint32_t state) {
  if (image) {
    backgrounds_[state] = std::move(image);
  } else {
    backgrounds_.erase(state);
  }
  refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(uint32_t state) const {
  return lookup(backgrounds_, state).value_or(nullptr);
}

std::optional<std::string> Button::currentTitle() const { return titleForState(state()); }
// Falls back to white when even the Normal colour has been erased.
Color Button::currentTitleColor() const { return titleColorForState(state()).value_or(Color::whiteColor()); }
std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }
std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

std::shared_ptr<Label> Button::titleLabel() {
  // titleLabel_ is assigned before refresh runs, so refresh's own lazy check finds it set and does
  // not call back here.
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setBackgroundColor(std::nullopt);
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    addSubview(titleLabel_);
    refresh();
  }
  return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Index 0 puts the image view beneath the title label and any other subviews.
    insertSubviewAtIndex(imageView_, 0);
    refresh();
  }
  return imageView_;
}

void Button::refresh() {
  auto title = currentTitle();
  // The label is made only when some title resolves. Once made it is kept, and a later state
  // without a title gives it empty text.
  if (title && !titleLabel_) titleLabel();  // made on first need
  if (titleLabel_) {
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setShadowColor(titleShadowColorForState(state()));
  }
  auto image = currentImage();
  // Same rule as the label: the image view appears with the first resolved image and stays
  // afterwards.
  if (image && !imageView_) imageView();
  if (imageView_) imageView_->setImage(image);
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::sizeThatFits(Size size) const {
  (void)size;
  Size title, image;
  if (auto t = currentTitle(); t && !t->empty()) {
    // Before the label exists, the same bold 15 font the label would be created with is used.
    Font f = titleLabel_ ? titleLabel_->font() : Font::boldSystemFont(15);
    title = TextMeasurer::sizeOfText(*t, f, 0, 1);
  }
  if (auto i = currentImage()) image = i->size();
  // Widths add and heights take the larger. Example: title 40x18 and image 20x20 give 60x20. A
  // 50x30 background then gives 60x30, and insets of 5 on every side give 70x40.
  Size s{title.width + image.width, std::max(title.height, image.height)};
  // A background image can only enlarge the size, never shrink it.
  if (auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  s.width += contentInsets_.left + contentInsets_.right;
  s.height += contentInsets_.top + contentInsets_.bottom;
  return s;
}

void Button::layoutSubviews() {
  // The state may have changed since the last layout (highlight, selection, enabling).
  auto title = currentTitle();
  if (titleLabel_) {
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
  }
  auto image = currentImage();
  if (imageView_) imageView_->setImage(image);

  // Text and colour are pushed again here because Control's state setters request layout, not a
  // refresh.
  Rect content = bounds().insetBy(contentInsets_);
  Size titleSize = titleLabel_ && title ? titleLabel_->sizeThatFits(content.size) : Size{};
  Size imageSize = image ? image->size() : Size{};
  // The title gets only the width the image leaves. For a 100-wide content rect and a 30-wide
  // image, a title wanting 90 gets 70. If the image is wider than the content, the title width
  // becomes 0.
  titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
  double total = titleSize.width + imageSize.width;
  double x = content.minX();
  // x is where the image-then-title run starts. Example for Center: content minX 10, width 100 and
  // total 60 give x = 40.
  switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Left:
    case ControlContentHorizontalAlignment::Fill: break;
    case ControlContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    case ControlContentHorizontalAlignment::Center: x = content.minX() + (content.width() - total) / 2; break;
  }
  // Each piece is aligned on its own height, so an image and a title of different heights are each
  // centred separately. Top and Fill both pin to the top.
  auto yFor = [&](double h) {
    switch (contentVerticalAlignment()) {
      case ControlContentVerticalAlignment::Top:
      case ControlContentVerticalAlignment::Fill: return content.minY();
      case ControlContentVerticalAlignment::Bottom: return content.maxY() - h;
      case ControlContentVerticalAlignment::Center: break;
    }
    return content.minY() + (content.height() - h) / 2;
  };
  if (imageView_) {
    Rect r(x, yFor(imageSize.height), imageSize.width, imageSize.height);
    // The image insets move only the image frame. The title still starts at x plus the image's
    // natural width.
    imageView_->setFrame(r.insetBy(imageInsets_));
    // The view is kept but hidden when the current state resolves no image.
    imageView_->setHidden(!image);
  }
  if (titleLabel_) {
    Rect r(x + imageSize.width, yFor(titleSize.height), titleSize.width, titleSize.height);
    titleLabel_->setFrame(r.insetBy(titleInsets_));
    // An empty title string hides the label just as a missing one does.
    titleLabel_->setHidden(!title || title->empty());
  }
}

}  // namespace platform
