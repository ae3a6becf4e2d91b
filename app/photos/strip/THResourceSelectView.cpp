/*
 * Builds the thumbnail strip: one item view per THSelectObj, placed side by side in a horizontally
 * scrolling view, with a hidden tinted plate behind each thumbnail serving as its highlight. A tap
 * on an item reaches the strip through the item's delegate; the strip moves the highlight and then
 * reports the index to its own delegate. Highlight state lives only in the plates' visibility,
 * which selectedIndex reads back.
 */
#include "app/photos/strip/THResourceSelectView.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"

using platform::Rect;

THResourceSelectObjView::THResourceSelectObjView() : platform::View(Rect(0, 0, kWidth, kHeight)) {
  // The 54-point plate behind the 48-point button leaves a 3-point coloured border when it is
  // shown.
  backImgView_ = std::make_shared<platform::ImageView>(Rect(2, 2, 54, 54));
  backImgView_->setBackgroundColor(platform::Color::rgba(1, 0.55, 0.7, 1));
  backImgView_->layer()->setCornerRadius(4);
  backImgView_->setHidden(true);
  addSubview(backImgView_);
  imageBtn_ = std::make_shared<platform::Button>(Rect(5, 5, 48, 48));
  imageBtn_->setBackgroundColor(platform::Color::white(0.3));
  addSubview(imageBtn_);
  nameLabel_ = std::make_shared<platform::Label>(Rect(0, 57, kWidth, 16));
  nameLabel_->setFont(platform::Font::systemFont(11));
  nameLabel_->setTextColor(platform::Color::white(1));
  nameLabel_->setTextAlignment(platform::TextAlignment::Center);
  nameLabel_->setBackgroundColor(platform::Color::clear());
  addSubview(nameLabel_);
  imageBtn_->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { cilickSelectBtn(); },
      platform::ControlEvents::TouchUpInside);
}

// A missing name shows as empty text; the same thumbnail is used for the normal and the selected
// state.
void THResourceSelectObjView::setObjViewInfoWithObj(const THSelectObj& obj, bool select) {
  nameLabel_->setText(obj.objName().value_or(""));
  imageBtn_->setBackgroundImage(obj.thumbImage(), platform::ControlState::Normal);
  imageBtn_->setBackgroundImage(obj.thumbImage(), platform::ControlState::Selected);
  selectThumbView(select);
}

void THResourceSelectObjView::selectThumbView(bool select) { backImgView_->setHidden(!select); }

void THResourceSelectObjView::cilickSelectBtn() {
  if (auto d = delegate_.lock()) d->selectObjViewDidSelectIndex(*this, btnIndex_);
}

// The delegate is cleared first, so a detached item no longer reports taps.
void THResourceSelectObjView::removeFromSuperview() {
  delegate_.reset();
  platform::View::removeFromSuperview();
}

std::shared_ptr<THResourceSelectView> THResourceSelectView::loadStrip(double width) {
  return std::make_shared<THResourceSelectView>(Rect(0, 0, width, kHeight));
}

THResourceSelectView::THResourceSelectView(const Rect& frame) : platform::View(frame) {
  setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
  scrollView_ = std::make_shared<platform::ScrollView>(Rect(0, 0, frame.size.width, frame.size.height));
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setBackgroundColor(platform::Color::clear());
  addSubview(scrollView_);
}

std::shared_ptr<THResourceSelectObjView> THResourceSelectView::loadSelectObjView() {
  return std::make_shared<THResourceSelectObjView>();
}

void THResourceSelectView::createViews() {
  const size_t n = objsArray_.size();
  // An empty list builds nothing and leaves the content size as it was.
  if (n == 0) return;
  // Content width is the item count times 58: 10 items give 580 points.
  scrollView_->setContentSize(platform::Size{static_cast<double>(n) * kItemWidth, scrollView_->frame().size.height});
  // Needs the strip to be owned by a shared_ptr, as loadStrip makes it.
  auto self = std::static_pointer_cast<THResourceSelectView>(shared_from_this());
  for (size_t i = 0; i < n; ++i) {
    auto item = loadSelectObjView();
    if (!item) continue;
    item->setDelegate(std::weak_ptr<THSlectObjViewDelegate>(self));
    item->setBtnIndex(static_cast<int32_t>(i));
    item->setObjViewInfoWithObj(*objsArray_[i], i == 0);
    const platform::Size size = item->frame().size;
    // Each item sits at its index times its own width, so item 3 starts at x 174.
    item->setFrame(Rect(static_cast<double>(i) * size.width, 0, size.width, size.height));
    scrollView_->addSubview(item);
  }
}

std::vector<std::shared_ptr<THResourceSelectObjView>> THResourceSelectView::itemViews() const {
  std::vector<std::shared_ptr<THResourceSelectObjView>> out;
  for (const auto& v : scrollView_->subviews()) {
    if (auto item = std::dynamic_pointer_cast<THResourceSelectObjView>(v)) out.push_back(item);
  }
  return out;
}

void THResourceSelectView::selectItemWithIndex(int32_t index) {
  for (const auto& item : itemViews()) {
    const bool match = item->btnIndex() == index;
    item->selectThumbView(match);
    if (match) scrollView_->scrollRectToVisible(item->frame(), true);
  }
}

// Returns the index of the first item whose plate is visible.
int32_t THResourceSelectView::selectedIndex() const {
  for (const auto& item : itemViews()) {
    if (!item->backImgView()->isHidden()) return item->btnIndex();
  }
  return -1;
}

// The strip highlights first, so its delegate already sees the new selection when it is told.
void THResourceSelectView::selectObjViewDidSelectIndex(THResourceSelectObjView& /*view*/, int32_t index) {
  selectItemWithIndex(index);
  if (auto d = delegate_.lock()) d->selectViewDidSelectIndex(*this, index);
}

// As with the items, a removed strip stops telling its delegate.
void THResourceSelectView::removeFromSuperview() {
  delegate_.reset();
  platform::View::removeFromSuperview();
}
