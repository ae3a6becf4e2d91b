#include "app/shell/lock/THLockPasswordController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell/lock/THLockCode.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace {

bool lockPasswordAllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters, not bytes: the field only ever holds digits, but a count must not split anything.
size_t lockPasswordCharacters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

THLockPasswordController::THLockPasswordController() : platform::ViewController(kNibName) {
  // The token lives as long as this screen, so the block never runs after it is gone.
  activeObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Application::kDidBecomeActiveNotification, platform::Value(),
      [this](const platform::Notification&) { showKeyboard(); });
}

THLockPasswordController::~THLockPasswordController() {
  if (checkTimer_) checkTimer_->invalidate();
  if (waitTimer_) waitTimer_->invalidate();
}

bool THLockPasswordController::isUnlockScreen(const std::shared_ptr<platform::ViewController>& controller) {
  auto lock = std::dynamic_pointer_cast<THLockPasswordController>(controller);
  return lock && lock->isUnlockScreen();
}

bool THLockPasswordController::presentUnlockIfLocked(const std::shared_ptr<platform::ViewController>& visible) {
  if (!visible) return false;
  if (isUnlockScreen(visible)) return true;
  // Any other screen, the settings' lock screens included, is covered: coming back to the app
  // always asks for the code while the lock is on.
  if (!THLockCode::stored()) return false;
  auto lock = std::make_shared<THLockPasswordController>();
  lock->setMIsPushBySettingCtr(false);
  visible->presentModalViewController(lock, false);
  return lock->presentingViewController() != nullptr;
}

void THLockPasswordController::loadView() {
  ViewController::loadView();
  auto root = view();
  const auto bounds = root->bounds();
  root->setBackgroundColor(platform::Color::whiteColor());

  backImgView_ = std::make_shared<platform::ImageView>(bounds);
  root->addSubview(backImgView_);

  returnBtn_ = THPairingLayout::button(kReturnTitle, {10, 10, 54, 30}, 0, THPairingLayout::accent());
  returnBtn_->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);
  root->addSubview(returnBtn_);

  logoImgView_ = std::make_shared<platform::ImageView>(platform::Rect{(bounds.size.width - 60) / 2, 24, 60, 60});
  logoImgView_->setImage(platform::Image::imageNamed(kLogoImage));
  root->addSubview(logoImgView_);
  logoLabel_ = THPairingLayout::label(kLogoText, {0, 86, bounds.size.width, 20}, 14);
  logoLabel_->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(logoLabel_);

  operationLabel_ = THPairingLayout::label(kEnterPrompt, {0, 112, bounds.size.width, 24}, 16);
  operationLabel_->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(operationLabel_);

  // The field that takes the typed digits and keeps the keyboard up; it is never seen.
  hideTextField_ = std::make_shared<platform::TextField>(platform::Rect{0, 0, 1, 1});
  hideTextField_->setKeyboardType(platform::KeyboardType::NumberPad);
  hideTextField_->setAlpha(0.02);
  root->addSubview(hideTextField_);

  const double boxSize = 50;
  const double gap = 20;
  const double left = (bounds.size.width - kCodeLength * boxSize - (kCodeLength - 1) * gap) / 2;
  auto markImage = platform::Image::imageNamed(kMarkImage);
  for (size_t i = 0; i < kCodeLength; ++i) {
    auto box = std::make_shared<platform::View>(platform::Rect{left + i * (boxSize + gap), 144, boxSize, boxSize});
    box->setBackgroundColor(platform::Color::whiteColor());
    box->layer()->setCornerRadius(6);
    box->layer()->setBorderWidth(1);
    box->layer()->setBorderColor(THPairingLayout::accent());
    box->setUserInteractionEnabled(false);
    marks_[i] = std::make_shared<platform::ImageView>(platform::Rect{17, 17, 16, 16});
    marks_[i]->setImage(markImage);
    if (!markImage) {
      marks_[i]->setBackgroundColor(THPairingLayout::accent());
      marks_[i]->layer()->setCornerRadius(8);
    }
    box->addSubview(marks_[i]);
    root->addSubview(box);
  }
  // A tap on the marks brings the keyboard back.
  auto tapArea = std::make_shared<platform::Button>(platform::Rect{left, 144, bounds.size.width - 2 * left, boxSize});
  tapArea->setBackgroundColor(platform::Color::clear());
  tapArea->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { showKeyboard(); },
      platform::ControlEvents::TouchUpInside);
  root->addSubview(tapArea);

  forgetView_ = std::make_shared<platform::View>(platform::Rect{0, 206, bounds.size.width, 40});
  forgetView_->setBackgroundColor(platform::Color::clear());
  forgetView_->addSubview(THPairingLayout::label(kForgetText, {40, 5, 120, 30}, 14));
  auto logOffBtn = THPairingLayout::button(kLogOffTitle, {bounds.size.width - 140, 5, 100, 30}, 0,
                                           platform::Color::hex(0xC94465));
  logOffBtn->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { logOff(); }, platform::ControlEvents::TouchUpInside);
  forgetView_->addSubview(logOffBtn);
  root->addSubview(forgetView_);
}

void THLockPasswordController::viewDidLoad() {
  textObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::TextField::kTextDidChangeNotification, hideTextField_->asValue(),
      [this](const platform::Notification&) { textChange(); });
  hideTextField_->setDelegate(std::static_pointer_cast<THLockPasswordController>(shared_from_this()));
  if (auto background = platform::Image::imageNamed(kBackgroundImage)) {
    backImgView_->setImage(background->stretchableImage(220, 0));
  } else {
    backImgView_->setBackgroundColor(THPairingLayout::background());
  }
  auto stored = THLockCode::stored();
  firstInput_ = stored.value_or("");
  if (!pushedBySetting_) {
    lockType_ = kUnlockType;
  } else {
    lockType_ = stored ? kDeleteType : kSetType;
  }
  showSubViews();
}

void THLockPasswordController::viewWillAppear(bool) {
  if (pushedBySetting_) THPairingSupport::hideNavigationBar(*this);
  showKeyboard();
}

// A modal screen joins the window only as it appears: the keyboard is asked for again then.
void THLockPasswordController::viewDidAppear(bool) { showKeyboard(); }

void THLockPasswordController::showKeyboard() {
  if (hideTextField_ && hideTextField_->window()) hideTextField_->becomeFirstResponder();
}

void THLockPasswordController::setMarksShown(size_t count) {
  for (size_t i = 0; i < kCodeLength; ++i) marks_[i]->setHidden(i >= count);
}

void THLockPasswordController::showSubViews() {
  setMarksShown(0);
  operationLabel_->setText(kEnterPrompt);
  operationLabel_->setHidden(false);
  forgetView_->setHidden(true);
  if (lockType_ == kUnlockType) {
    // A locked user cannot leave without the code.
    returnBtn_->setHidden(true);
    logoLabel_->setHidden(true);
    logoImgView_->setHidden(false);
  } else {
    returnBtn_->setHidden(false);
    logoLabel_->setHidden(false);
    logoImgView_->setHidden(false);
    if (lockType_ == kSetType) firstInput_.clear();
  }
}

bool THLockPasswordController::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField& field, platform::TextRange range, const std::string& replacement) {
  if (checking_) return false;
  if (replacement.empty()) return true;  // deletions always work
  // Only digits, and never more than four in the field: a pasted "3a" would make a code the number
  // pad can never type again (its owner could then only log off), and a field past four digits is
  // never checked, so the screen would stay stuck on it.
  if (!lockPasswordAllDigits(replacement)) return false;
  // A code that is being checked waits out the delay of earlier wrong tries, and the screen says
  // how long.
  if (lockType_ != kSetType && THLockCode::remainingDelay() > 0) {
    showWait();
    return false;
  }
  const size_t current = lockPasswordCharacters(field.text());
  const size_t replaced = std::min<size_t>(static_cast<size_t>(std::max<int64_t>(0, range.length)), current);
  return current - replaced + lockPasswordCharacters(replacement) <= kCodeLength;
}

void THLockPasswordController::showWait() {
  if (waitTimer_) {
    waitTimer_->invalidate();
    waitTimer_.reset();
  }
  const double remaining = THLockCode::remainingDelay();  // at most the longest delay
  operationLabel_->setHidden(false);
  if (remaining <= 0) {
    operationLabel_->setText(kEnterPrompt);
    return;
  }
  const double whole = std::ceil(remaining);
  char text[96];
  std::snprintf(text, sizeof text, kWaitPromptFormat, static_cast<long long>(whole));
  operationLabel_->setText(text);
  // Again when the count of whole seconds changes.
  double next = remaining - (whole - 1);
  if (!(next > 0)) next = 1;
  std::weak_ptr<THLockPasswordController> weak = std::static_pointer_cast<THLockPasswordController>(shared_from_this());
  waitTimer_ = platform::Timer::scheduledSeconds(next, false, [weak] {
    if (auto screen = weak.lock()) {
      screen->waitTimer_.reset();
      screen->showWait();
    }
  });
}

void THLockPasswordController::textChange() {
  if (checking_) return;
  const std::string entry = hideTextField_->text();
  const size_t length = lockPasswordCharacters(entry);
  if (length < kCodeLength) {
    setMarksShown(length);
    return;
  }
  if (length > kCodeLength) return;
  // Let the fourth mark be seen before the entry is checked; the field takes nothing meanwhile.
  setMarksShown(kCodeLength);
  checking_ = true;
  std::weak_ptr<THLockPasswordController> weak = std::static_pointer_cast<THLockPasswordController>(shared_from_this());
  checkTimer_ = platform::Timer::scheduledSeconds(kShowFourthMarkSeconds, false, [weak, entry] {
    auto screen = weak.lock();
    if (!screen) return;
    screen->checking_ = false;
    screen->checkTimer_.reset();
    screen->setMarksShown(0);
    screen->checkEntry(entry);
  });
}

void THLockPasswordController::checkEntry(const std::string& entry) {
  auto delegate = delegate_.lock();
  switch (lockType_) {
    case kUnlockType:
    case kDeleteType: {
      if (!THLockCode::matches(entry, firstInput_)) {
        THLockCode::recordFailure();
        operationLabel_->setText(kWrongPrompt);
        hideTextField_->setText("");
        if (lockType_ == kUnlockType) {
          forgetView_->setHidden(false);
          operationLabel_->setHidden(true);
        }
        return;
      }
      THLockCode::resetFailures();
      if (lockType_ == kUnlockType) {
        // A code kept in the older plain form is rewritten in the salted form.
        if (THLockCode::isLegacy(firstInput_)) THLockCode::store(entry);
        if (delegate) delegate->THLockPasswordControllerUnlockScreenPasswordSuccess(*this, entry);
      } else {
        if (delegate) delegate->THLockPasswordControllerDeletePasswordSuccess(*this, entry);
        THLockCode::remove();
      }
      goReturn();
      return;
    }
    case kSetType:
    default: {
      const std::string prompt = operationLabel_->text();
      if (prompt == kEnterPrompt || prompt == kMismatchPrompt) {
        firstInput_ = entry;
        operationLabel_->setText(kAgainPrompt);
        hideTextField_->setText("");
        return;
      }
      if (entry != firstInput_) {
        firstInput_.clear();
        operationLabel_->setText(kMismatchPrompt);
        hideTextField_->setText("");
        return;
      }
      if (delegate) delegate->THLockPasswordControllerSetPasswordSuccess(*this, entry);
      THLockCode::store(entry);
      firstInput_.clear();
      goReturn();
      return;
    }
  }
}

void THLockPasswordController::close(bool animated) {
  if (pushedBySetting_) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(animated);
  } else {
    dismissModalViewControllerAnimated(false);
  }
}

void THLockPasswordController::goReturn() {
  if (auto delegate = delegate_.lock()) delegate->THLockPasswordControllerRemoveCtrl(*this);
  close(true);
  // The screens that pushes asked for while the lock was up open now that the code was typed.
  if (isUnlockScreen()) {
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) navigator->releaseHeldNavigations();
  }
}

void THLockPasswordController::logOff() {
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->THLockPasswordControllerLogoff(*this);
  THLockCode::remove();
  close(false);
  // What pushes asked to open belongs to the account that leaves.
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) navigator->dropHeldNavigations();
  THPairingSupport::signOut();
}
