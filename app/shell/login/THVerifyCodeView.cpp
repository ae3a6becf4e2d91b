/*
 * Builds the verification panel in code and passes its two buttons' taps to the delegate. create
 * constructs the view and then lays out its subviews; the constructor alone leaves the view empty.
 * build reads bounds() once, so every width follows the frame given at creation and does not track
 * later resizing. Both tap handlers reach the delegate through a weak reference and skip the call
 * when it is gone. acceptVerifyImage is how each new picture arrives, and it also empties the
 * typed code.
 */
#include "app/shell/login/THVerifyCodeView.h"

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextField.h"

std::shared_ptr<THVerifyCodeView> THVerifyCodeView::create(const platform::Rect& frame) {
  auto view = std::make_shared<THVerifyCodeView>(frame);
  view->build();
  return view;
}

THVerifyCodeView::THVerifyCodeView(const platform::Rect& frame) : platform::View(frame) {}

// Layout worked for a 320-point-wide frame: the hint and the field span 320 - 40 = 280 points from
// x 20, and the picture is centred at x (320 - 130) / 2 = 95. Each button is (320 - 50) / 2 = 135
// wide, with submit at x 20 and refresh at x 30 + 135 = 165, leaving a 10-point gap between them.
void THVerifyCodeView::build() {
  using namespace platform;
  const double width = bounds().width();
  auto hint = std::make_shared<Label>(Rect(20, 60, width - 40, 24));
  hint->setBackgroundColor(Color::clear());
  hint->setText("请输入图片中的验证码");
  hint->setTextAlignment(TextAlignment::Center);
  addSubview(hint);
  verifyImageView_ = std::make_shared<ImageView>(Rect((width - 130) / 2, 96, 130, 53));
  verifyImageView_->setTag(kTagVerifyImage);
  verifyImageView_->setBackgroundColor(Color::whiteColor());
  addSubview(verifyImageView_);
  verifyCodeTextField_ = std::make_shared<TextField>(Rect(20, 164, width - 40, 36));
  verifyCodeTextField_->setTag(kTagCodeField);
  verifyCodeTextField_->setPlaceholder("验证码");
  verifyCodeTextField_->setBorderStyle(TextBorderStyle::RoundedRect);
  addSubview(verifyCodeTextField_);
  submitBtn_ = Button::buttonWithType(ButtonType::Custom);
  submitBtn_->setFrame(Rect(20, 214, (width - 50) / 2, 44));
  submitBtn_->setTag(kTagSubmitButton);
  submitBtn_->setBackgroundColor(Color::hex(0xe8506e));
  submitBtn_->setTitle(std::string(kSubmitTitle), ControlState::Normal);
  submitBtn_->setTitleColor(Color::whiteColor(), ControlState::Normal);
  submitBtn_->addTarget(this, [this](const std::shared_ptr<Control>&) { handleSubmitBtnTapped(); },
                        ControlEvents::TouchUpInside);
  addSubview(submitBtn_);
  refreshBtn_ = Button::buttonWithType(ButtonType::RoundedRect);
  refreshBtn_->setFrame(Rect(30 + (width - 50) / 2, 214, (width - 50) / 2, 44));
  refreshBtn_->setTag(kTagRefreshButton);
  refreshBtn_->setTitle(std::string(kRefreshTitle), ControlState::Normal);
  refreshBtn_->addTarget(this, [this](const std::shared_ptr<Control>&) { handleRefreshBtnTapped(); },
                         ControlEvents::TouchUpInside);
  addSubview(refreshBtn_);
}

void THVerifyCodeView::handleRefreshBtnTapped() {
  if (auto d = delegate()) d->verifyCodeViewRequestToRefreshVerifyCode(*this);
}

void THVerifyCodeView::handleSubmitBtnTapped() {
  // The field's text is sent as it stands and is not checked here, so an empty code still reaches
  // the delegate.
  if (auto d = delegate()) d->verifyCodeViewDidSubmitVerifyCode(*this, verifyCodeTextField_->text());
  // Whoever holds the keyboard gives it up, with or without a delegate.
  if (auto responder = platform::Responder::currentFirstResponder()) responder->resignFirstResponder();
}

void THVerifyCodeView::acceptVerifyImage(const std::shared_ptr<platform::Image>& image) {
  verifyImageView_->setImage(image);
  // Clearing the field means a code typed for the previous picture is not submitted against the
  // new one.
  verifyCodeTextField_->setText("");
}
