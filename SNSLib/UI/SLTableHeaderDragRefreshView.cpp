/*
 * Draws the pull-to-refresh header. The arrow image is made once and shared. The constructor lays
 * out a centred text label and a hidden spinner. setState stores the new state and then either
 * shows the arrow with the release or pull text, turning it through setImageFlipped, or hides the
 * arrow and runs the spinner while loading. Any other state value is stored without changing the
 * views.
 */
#include "SNSLib/UI/SLTableHeaderDragRefreshView.h"

#include <numbers>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

using platform::Color;
using platform::Rect;

namespace {

// A grey arrow pointing down, 20 by 40 points.
std::shared_ptr<platform::Image> arrowImage() {
  // Built on the first call and shared by every header. If the image context cannot be made, the
  // empty pointer is cached and every arrow view gets no image.
  static const std::shared_ptr<platform::Image> image = [] {
    auto c = platform::GraphicsContext::createImageContext({20, 40}, false, 2);
    if (!c) return std::shared_ptr<platform::Image>();
    c->setFillColor(Color::hex(0x8A8A8A));
    // The shaft runs from y 2 to 26 and overlaps the triangle head, which starts at y 24 and ends
    // in a point at (10, 38), so the upright arrow points down.
    c->fillRect(Rect{7, 2, 6, 24});
    c->moveToPoint(1, 24);
    c->addLineToPoint(19, 24);
    c->addLineToPoint(10, 38);
    c->closePath();
    c->fillPath();
    return c->makeImage();
  }();
  return image;
}

}  // namespace

SLTableHeaderDragRefreshView::SLTableHeaderDragRefreshView(const Rect& frame) : View(frame) {
  const double h = frame.size.height;
  setBackgroundColor(Color::hex(0xE2E7ED));
  arrowImageView_ = std::make_shared<platform::ImageView>(arrowImage());
  // The arrow and the spinner share x 25 and are centred vertically. For the default height 65,
  // the arrow's top is at (65 - 40) / 2 = 12.5.
  arrowImageView_->setFrame(Rect{25, (h - 40) / 2, 20, 40});
  addSubview(arrowImageView_);
  textLabel_ = std::make_shared<platform::Label>(Rect{0, (h - 20) / 2, frame.size.width, 20});
  // Flexible width keeps the centred text in the middle when the header is resized.
  textLabel_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
  textLabel_->setFont(platform::Font::boldSystemFont(13));
  textLabel_->setTextColor(Color::hex(0x576C89));
  textLabel_->setBackgroundColor(Color::clear());
  textLabel_->setTextAlignment(platform::TextAlignment::Center);
  textLabel_->setText(kReleaseText);
  addSubview(textLabel_);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  loadingIndicator_->setFrame(Rect{25, (h - 20) / 2, 20, 20});
  loadingIndicator_->setHidden(true);
  addSubview(loadingIndicator_);
}

void SLTableHeaderDragRefreshView::setImageFlipped(bool flipped) {
  // The animation block holds the arrow weakly, so a header freed during the 0.18 s turn is not
  // kept alive, and the block then does nothing.
  std::weak_ptr<platform::ImageView> weak = arrowImageView_;
  platform::View::animateWithDuration(
      kArrowDuration, 0, platform::ViewAnimationOptions::AllowUserInteraction,
      [weak, flipped] {
        if (auto arrow = weak.lock()) {
          // The angle is absolute, not added, so repeated calls with the same flag leave the arrow
          // where it is.
          arrow->setTransform(platform::AffineTransform::rotation(flipped ? std::numbers::pi : 0));
        }
      },
      nullptr);
}

void SLTableHeaderDragRefreshView::setState(int32_t state) {
  // The state is stored before the switch, so an unknown value is still reported by state() while
  // the views keep their previous look.
  state_ = state;
  switch (state) {
    case kStateRelease:
      textLabel_->setText(kReleaseText);
      arrowImageView_->setHidden(false);
      setImageFlipped(true);
      loadingIndicator_->stopAnimating();
      loadingIndicator_->setHidden(true);
      break;
    case kStatePulling:
      textLabel_->setText(kPullText);
      arrowImageView_->setHidden(false);
      setImageFlipped(false);
      loadingIndicator_->stopAnimating();
      loadingIndicator_->setHidden(true);
      break;
    case kStateLoading:
      textLabel_->setText(kLoadingText);
      // Loading leaves the arrow's rotation as it was; the next release or pulling state sets it
      // again.
      arrowImageView_->setHidden(true);
      loadingIndicator_->setHidden(false);
      loadingIndicator_->startAnimating();
      break;
    default:
      break;
  }
}
