/*
 * Builds and runs the tip. create fills in the options and picks a mode. show rebuilds the
 * subviews, sizes a rounded panel from the measured text and spinner, centres it on or over the
 * parent and may schedule a close. close waits out minShowTime before doClose fades the tip, and
 * removeFromSuperview then drops its content. Timers and posted calls hold the tip strongly
 * through self(), so a pending close keeps it alive, while the fade blocks hold it only weakly.
 */
#include "SNSLib/UI/SLTipView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextMeasurer.h"

using platform::Color;
using platform::Font;
using platform::Rect;
using platform::Size;

SLTipView::SLTipView() = default;

std::shared_ptr<SLTipView> SLTipView::create(std::optional<std::string> message, bool showLoading,
                                             const std::shared_ptr<platform::View>& parentView, bool autoClose) {
  auto tip = std::make_shared<SLTipView>();
  tip->message_ = std::move(message);
  tip->showLoading_ = showLoading;
  tip->parentView_ = parentView;
  tip->autoClose_ = autoClose;
  tip->duration_ = kDefaultDuration;
  tip->minShowTime_ = kDefaultMinShowTime;
  tip->autoDetermineMode();
  return tip;
}

std::shared_ptr<SLTipView> SLTipView::self() {
  return std::static_pointer_cast<SLTipView>(shared());
}

// A message together with the spinner gives the stacked layout and the spinner alone gives the
// loading layout. Anything else, including neither, gives plain text. The finish layout is reached
// only through setMode.
void SLTipView::autoDetermineMode() {
  bool hasMessage = message_.has_value();
  if (hasMessage && showLoading_) {
    mode_ = kModeLoadingText;
  } else if (showLoading_) {
    mode_ = kModeLoading;
  } else {
    mode_ = kModeText;
  }
}

void SLTipView::setMessage(std::optional<std::string> message) {
  message_ = std::move(message);
  // No relayout happens here, so a longer text in a label already sized by show() may not fit
  // until show() runs again.
  if (messageLabel_) messageLabel_->setText(message_.value_or(""));
}

void SLTipView::createSubviews() {
  if (!backgroundView_) backgroundView_ = std::make_shared<platform::View>();
  if (!contentView_) contentView_ = std::make_shared<platform::View>();
  // Each piece is made only when it is missing and wanted, so repeated show() calls reuse them.
  // The icon is picked by isFail_ when it is first made, so changing isFail_ later does not swap
  // an icon already made.
  if (!messageLabel_ && message_) messageLabel_ = std::make_shared<platform::Label>();
  if (!loadingIndicator_ && showLoading_) {
    loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
  }
  if (!finishImageView_ && showFinish_) {
    auto icon = platform::Image::imageNamed(isFail_ ? "tip_fail_icon@2x.png" : "tip_finish_icon@2x.png");
    finishImageView_ = std::make_shared<platform::ImageView>(icon);
    finishImageView_->setFrame(Rect{0, 0, kFinishIconSize, kFinishIconSize});
  }
}

void SLTipView::show() {
  // 1. Fresh subviews.
  if (contentView_) {
    // The loop walks a copy because removing a view changes the list being walked.
    auto old = contentView_->subviews();
    for (const auto& v : old) v->removeFromSuperview();
  }
  createSubviews();
  {
    auto own = subviews();
    // The qualified call runs only the base removal, so no child's own override runs here.
    // Clearing the old panel keeps a second show() from stacking panels.
    for (const auto& v : own) v->platform::View::removeFromSuperview();
  }
  // Undoes the zero alpha left by an earlier fade-out.
  setAlpha(1.0);

  // 2. Where the parent sits.
  auto parent = parentView_.lock();
  platform::Point parentCenter = parent ? parent->center() : platform::Point{0, 0};

  // 3. Content by mode.
  Size text{0, 0};
  if (messageLabel_) {
    Font font = Font::systemFont(mode_ == kModeFinish ? kFinishFontSize : kFontSize);
    messageLabel_->setFont(font);
    messageLabel_->setMinimumFontSize(kFontSize);
    messageLabel_->setTextColor(Color::whiteColor());
    messageLabel_->setTextAlignment(platform::TextAlignment::Left);
    messageLabel_->setBackgroundColor(Color::clear());
    messageLabel_->setText(message_.value_or(""));
    text = platform::TextMeasurer::sizeOfText(message_.value_or(""), font, 0, 1);
  }
  Size indicator{0, 0};
  if (loadingIndicator_) {
    indicator = loadingIndicator_->frame().size;
    // A spinner with no frame yet is measured instead, because a 0 by 0 size would leave no room
    // for it in the panel.
    if (indicator.width <= 0 || indicator.height <= 0) indicator = loadingIndicator_->sizeThatFits(Size{0, 0});
  }
  const double tw = text.width, th = text.height, iw = indicator.width, ih = indicator.height;
  double W = 0, H = 0;
  // Text mode example: a 60 by 17 text gives W = max(60, 100) = 100 and H = max(17, 20) = 20, so
  // the panel is 124 by 44 and the label sits at (32, 12). With a 20 by 20 spinner above a 150 by
  // 17 text, W = 150 and H = 20 + 10 + 17 = 47, placing the spinner at (77, 12) and the label at
  // (12, 42).
  switch (mode_) {
    case kModeLoading:
      W = std::max(iw, kMinInnerWidth);
      H = std::max(ih, kMinInnerHeight);
      if (loadingIndicator_) {
        loadingIndicator_->setFrame(Rect{0, 0, iw, ih});
        loadingIndicator_->setCenter({(W + 2 * kMargin) / 2, (H + 2 * kMargin) / 2});
        contentView_->addSubview(loadingIndicator_);
        loadingIndicator_->startAnimating();
      }
      break;
    case kModeLoadingText:
      W = std::max({tw, iw, kMinInnerWidth});
      H = std::max(ih + kGap + th, kMinInnerHeight);
      if (loadingIndicator_) {
        loadingIndicator_->setFrame(Rect{(W - iw) / 2 + kMargin, kMargin, iw, ih});
        contentView_->addSubview(loadingIndicator_);
        loadingIndicator_->startAnimating();
      }
      if (messageLabel_) {
        messageLabel_->setFrame(Rect{(W - tw) / 2 + kMargin, ih + kGap + kMargin, tw, th});
        contentView_->addSubview(messageLabel_);
      }
      break;
    case kModeFinish:
      // The height ignores the text and relies on the icon's 35. Without showFinish_, the icon's
      // space is still reserved but stays empty.
      W = std::max(kFinishIconSize + kGap + tw, kMinInnerWidth);
      H = std::max(kFinishIconSize, kMinInnerHeight);
      if (finishImageView_) {
        finishImageView_->setFrame(Rect{kMargin, kMargin, kFinishIconSize, kFinishIconSize});
        contentView_->addSubview(finishImageView_);
      }
      if (messageLabel_) {
        messageLabel_->setFrame(Rect{kFinishIconSize + kGap + kMargin, (kFinishIconSize - 22) / 2 + kMargin, tw, th});
        contentView_->addSubview(messageLabel_);
      }
      break;
    default:
      W = std::max(tw, kMinInnerWidth);
      H = std::max(th, kMinInnerHeight);
      if (messageLabel_) {
        messageLabel_->setFrame(Rect{(W - tw) / 2 + kMargin, kMargin, tw, th});
        contentView_->addSubview(messageLabel_);
      }
      break;
  }

  // 4. The tip and its panel.
  const Rect panel{0, 0, W + 2 * kMargin, H + 2 * kMargin};
  setBackgroundColor(Color::clear());
  setCenter(parentCenter);
  setBounds(panel);
  contentView_->setBounds(panel);
  backgroundView_->setBounds(panel);
  backgroundView_->setBackgroundColor(Color::black());
  backgroundView_->setAlpha(kPanelAlpha);
  backgroundView_->layer()->setCornerRadius(kCornerRadius);
  addSubview(backgroundView_);
  addSubview(contentView_);

  // 5. Mask or own centre.
  if (needsMask_) {
    // With a mask, the tip takes the parent's frame, so the panel centred in step 6 sits in the
    // middle of a view covering the parent. customCenter_ is then ignored.
    if (parent) setFrame(parent->frame());
  } else if (customCenter_) {
    setCenter(centerPoint_);
  }

  // 6. Panel in the middle of the tip.
  Rect b = bounds();
  backgroundView_->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
  contentView_->setCenter(backgroundView_->center());

  // 7. On the parent, closing by itself when asked.
  if (parent) parent->addSubview(shared());
  if (autoClose_) {
    auto tip = self();
    // The timer holds the tip and calls close(), so the minimum show time still applies even when
    // duration is shorter.
    platform::Timer::scheduledSeconds(duration_, false, [tip] { tip->close(); });
  }

  // 8.
  isShowing_ = true;
  showStartedTime_ = platform::Date::now();
}

void SLTipView::close() {
  if (!platform::RunLoop::isMainThread()) {
    auto tip = self();
    platform::RunLoop::main()->post([tip] { tip->close(); });
    return;
  }
  // A tip that was never shown, or that doClose has already handled, is left alone.
  if (!isShowing_) return;
  // Example: with minShowTime 0.5 and 0.2 s shown, doClose runs after 0.3 s. With no start time,
  // shown counts as 0 and the whole minimum is waited.
  double shown = showStartedTime_ ? platform::Date::now().timeIntervalSince(*showStartedTime_) : 0;
  TWYN_LOG_DEBUG("timeHasShown:{:f}", shown);
  if (minShowTime_ > shown) {
    auto tip = self();
    platform::Timer::scheduledSeconds(minShowTime_ - shown, false, [tip] { tip->doClose(); });
  } else {
    doClose();
  }
}

void SLTipView::doClose() {
  if (!platform::RunLoop::isMainThread()) {
    auto tip = self();
    platform::RunLoop::main()->post([tip] { tip->doClose(); });
    return;
  }
  // The flag is cleared before the superview check, so a tip never added to a parent still ends up
  // not showing, without any fade.
  isShowing_ = false;
  if (!superview()) return;
  // The parent keeps the tip alive while it fades; the blocks do not.
  std::weak_ptr<View> weak = shared();
  platform::View::animateWithDuration(
      kFadeDuration,
      [weak] {
        if (auto tip = weak.lock()) tip->setAlpha(0);
      },
      [weak](bool finished) {
        auto tip = weak.lock();
        // Removal waits for a finished fade; an interrupted fade leaves the tip on its parent at
        // whatever alpha it had reached.
        if (tip && finished) tip->removeFromSuperview();
      });
}

void SLTipView::removeFromSuperview() {
  platform::View::removeFromSuperview();
  // Dropping the message means a later show() makes no label unless setMessage is called again;
  // the subviews themselves are rebuilt by createSubviews.
  message_.reset();
  backgroundView_.reset();
  contentView_.reset();
  messageLabel_.reset();
  loadingIndicator_.reset();
  finishImageView_.reset();
  showStartedTime_.reset();
}
