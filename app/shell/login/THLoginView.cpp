/*
 * Builds the login form in code and passes its input on. create makes the view and lays out a
 * title, a subtitle, a white box holding the account and password fields, the login button and a
 * hidden spinner. The view is its own fields' delegate: Return on the account field moves to the
 * password field, and Return on the password field or a tap on the button both reach the delegate
 * through handleLoginBtnTapped. setIsLoading swaps the box and button for the spinner while a
 * login runs.
 */
#include "app/shell/login/THLoginView.h"

#include "platform/graphics/Color.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kLoginViewFieldHeight = 36;
}  // namespace

// build must run after the object is owned by a shared_ptr, because it calls shared_from_this to
// hand itself to the fields as their delegate. A view made without create has no subviews, and its
// accessors return null.
std::shared_ptr<THLoginView> THLoginView::create(const platform::Rect& frame) {
  auto view = std::make_shared<THLoginView>(frame);
  view->build();
  return view;
}

THLoginView::THLoginView(const platform::Rect& frame) : platform::View(frame) {}

void THLoginView::build() {
  using namespace platform;
  const double width = bounds().width();
  setBackgroundColor(Color::clear());

  auto title = std::make_shared<Label>(Rect(20, 40, width - 40, 40));

  title->setBackgroundColor(Color::clear());
  title->setText("Twynhome");
  title->setFont(Font::boldSystemFont(28));
  title->setTextColor(Color::hex(0xe8506e));
  title->setTextAlignment(TextAlignment::Center);
  addSubview(title);
  auto subtitle = std::make_shared<Label>(Rect(20, 84, width - 40, 22));
  subtitle->setBackgroundColor(Color::clear());
  subtitle->setText("只属于两个人的小屋");
  subtitle->setFont(Font::systemFont(14));
  subtitle->setTextColor(Color::hex(0x8a7a80));
  subtitle->setTextAlignment(TextAlignment::Center);
  addSubview(subtitle);

  // The box holds two 36-point fields plus 12 points of padding, so it is 84 high and spans y 130
  // to 214. The divider sits at 42 and the password field at 44 inside it, and the login button
  // starts below it at 230.
  inputFieldView_ = std::make_shared<View>(Rect(20, 130, width - 40, 2 * kLoginViewFieldHeight + 12));
  inputFieldView_->setTag(kTagInputFieldView);
  inputFieldView_->setBackgroundColor(Color::whiteColor());
  addSubview(inputFieldView_);
  idTextField_ = std::make_shared<TextField>(Rect(10, 4, width - 60, kLoginViewFieldHeight));
  idTextField_->setTag(kTagIdField);
  idTextField_->setPlaceholder("帐号");
  idTextField_->setKeyboardType(KeyboardType::NumberPad);
  idTextField_->setReturnKeyType(ReturnKeyType::Next);
  idTextField_->setBorderStyle(TextBorderStyle::None);
  inputFieldView_->addSubview(idTextField_);
  auto line = std::make_shared<View>(Rect(10, kLoginViewFieldHeight + 6, width - 60, 1));
  line->setBackgroundColor(Color::hex(0xe5dde0));
  inputFieldView_->addSubview(line);
  pswTextField_ = std::make_shared<TextField>(Rect(10, kLoginViewFieldHeight + 8, width - 60, kLoginViewFieldHeight));
  pswTextField_->setTag(kTagPasswordField);
  pswTextField_->setPlaceholder("密码");
  pswTextField_->setSecureTextEntry(true);
  pswTextField_->setReturnKeyType(ReturnKeyType::Go);
  pswTextField_->setBorderStyle(TextBorderStyle::None);
  inputFieldView_->addSubview(pswTextField_);

  auto self = std::static_pointer_cast<THLoginView>(shared_from_this());
  idTextField_->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
  pswTextField_->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));

  loginBtn_ = Button::buttonWithType(ButtonType::Custom);
  loginBtn_->setFrame(Rect(20, 230, width - 40, 44));
  loginBtn_->setTag(kTagLoginButton);
  loginBtn_->setBackgroundColor(Color::hex(0xe8506e));
  loginBtn_->setTitle(std::string(kLoginTitle), ControlState::Normal);
  loginBtn_->setTitleColor(Color::whiteColor(), ControlState::Normal);
  loginBtn_->addTarget(this, [this](const std::shared_ptr<Control>&) { handleLoginBtnTapped(); },
                       ControlEvents::TouchUpInside);
  addSubview(loginBtn_);

  loadingIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  loadingIndicator_->setTag(kTagLoadingIndicator);
  // The spinner's centre, y 190, lies inside the box's span, so the spinner shows where the fields
  // were once setIsLoading hides them.
  loadingIndicator_->setCenter(Point{width / 2, 190});
  loadingIndicator_->setHidden(true);
  addSubview(loadingIndicator_);
}

void THLoginView::handleLoginBtnTapped() {
  // Passes the raw text of both fields with no trimming or checks. Nothing happens when the
  // delegate is gone.
  if (auto d = delegate()) d->loginViewDidSubmitId(*this, idTextField_->text(), pswTextField_->text());
}

bool THLoginView::textFieldShouldReturn(platform::TextField& field) {
  if (&field == pswTextField_.get()) {
    handleLoginBtnTapped();
  } else {
    pswTextField_->becomeFirstResponder();
  }
  // Returning false keeps the field from doing its own Return handling, since the work is done
  // above.
  return false;
}

void THLoginView::setIsLoading(bool loading) {
  // Both fields give up focus before they are hidden, so the keyboard goes away first.
  idTextField_->resignFirstResponder();
  pswTextField_->resignFirstResponder();
  loadingIndicator_->setHidden(!loading);
  if (loading) {
    loadingIndicator_->startAnimating();
  } else {
    loadingIndicator_->stopAnimating();
  }
  inputFieldView_->setHidden(loading);
  loginBtn_->setHidden(loading);
}

void THLoginView::clear() {
  idTextField_->setText("");
  pswTextField_->setText("");
}
