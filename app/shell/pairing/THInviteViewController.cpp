/*
 * Lets a user without a partner type a partner's number and send an invitation, with a
 * three-picture strip, an invitation counter and a lift-and-drop of the form around the keyboard.
 * loadView builds every view and binds the buttons through weak pointers. viewDidLoad, which needs
 * those views, adds the keyboard observers, the tap recognizer, the first picture and the
 * delegates. viewWillAppear adds the other two pictures and refreshes the counter. The form's rest
 * position is kBackViewTop, and it is lifted by kKeyboardLift. moveForm moves the back view and
 * the three form controls together, because those controls sit on the root view rather than inside
 * the back view.
 */
#include "app/shell/pairing/THInviteViewController.h"

#include <cmath>
#include <vector>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace {

using platform::Rect;

// Sets both the page control's page count and the scroll content width, so it must match the
// number of pictures added in viewDidLoad and viewWillAppear.
constexpr int64_t kInviteScreenPages = 3;

// Tag 0 (the first picture), kPage2Tag and every other tag each get their own background colour.
// The tag also lets viewWillAppear see whether a picture is already present.
std::shared_ptr<platform::ImageView> inviteScreenPage(const char* name, const Rect& frame, int64_t tag) {
  auto page = std::make_shared<platform::ImageView>(frame);
  page->setImage(platform::Image::imageNamed(name));
  page->setBackgroundColor(platform::Color::hex(tag == 0 ? 0xF6C9D4 : tag == THInviteViewController::kPage2Tag
                                                                          ? 0xF3B3C4
                                                                          : 0xEE9CB1));
  page->setTag(tag);
  return page;
}

}  // namespace

// Two separate services, so that a counter refresh and a pending invitation do not share one
// request object.
THInviteViewController::THInviteViewController()
    : ViewController("THInviteViewController"),
      getInviteListService_(std::make_shared<THPairRelationService>()),
      inviteService_(std::make_shared<THPairRelationService>()) {}

THInviteViewController::~THInviteViewController() = default;

// The shared pointer that the callbacks turn into weak references; it relies on this controller
// being owned by a shared_ptr.
std::shared_ptr<THInviteViewController> THInviteViewController::self() {
  return std::static_pointer_cast<THInviteViewController>(sharedController());
}

void THInviteViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  // The back view starts below the header, and its y of kBackViewTop is the rest position that the
  // keyboard handlers test for.
  backView_ = std::make_shared<platform::View>(Rect{0, kBackViewTop, width, root->bounds().size.height - kBackViewTop});
  backView_->setBackgroundColor(THPairingLayout::background());
  root->addSubview(backView_);
  scrollView_ = std::make_shared<platform::ScrollView>(Rect{0, 0, width, 170});
  scrollView_->setPagingEnabled(true);
  backView_->addSubview(scrollView_);
  // The page control sits at y 148, over the bottom of the 170-high strip.
  pageCtrl_ = std::make_shared<platform::PageControl>(Rect{0, 148, width, 20});
  pageCtrl_->setNumberOfPages(kInviteScreenPages);
  backView_->addSubview(pageCtrl_);
  backView_->addSubview(THPairingLayout::label("输入另一半的Lumo号，邀请TA一起来", {20, 180, width - 40, 20}, 13));
  gameBtn_ = THPairingLayout::button("先玩一会儿小游戏", {20, 330, width - 40, 36}, kGameButtonTag,
                                     platform::Color::hex(0xB7A3AA));
  backView_->addSubview(gameBtn_);

  // The number field, the friend button and the invite button are added to the root view, so their
  // y includes kBackViewTop, unlike the back view's children.
  lumoField_ = std::make_shared<platform::TextField>(Rect{20, kBackViewTop + 210, width - 120, 36});
  lumoField_->setBorderStyle(platform::TextBorderStyle::RoundedRect);
  lumoField_->setBackgroundColor(platform::Color::whiteColor());
  lumoField_->setPlaceholder("对方的Lumo号");
  lumoField_->setFont(platform::Font::systemFont(16));
  lumoField_->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
  lumoField_->setTag(kNumberFieldTag);
  root->addSubview(lumoField_);
  getFriendBtn_ = THPairingLayout::button("选好友", {width - 92, kBackViewTop + 210, 72, 36}, kFriendButtonTag,
                                          platform::Color::hex(0xD98BA0));
  root->addSubview(getFriendBtn_);
  inviteBtn_ = THPairingLayout::button("发送邀请", {20, kBackViewTop + 260, width - 40, 44}, kInviteButtonTag,
                                       THPairingLayout::accent());
  root->addSubview(inviteBtn_);

  backBtn_ = THPairingLayout::header(*root, "邀请另一半", "退出", kBackButtonTag);
  receivedInviteBtn_ = THPairingLayout::button("0", {width - 50, 7, 44, 30}, kReceivedInviteTag,
                                               platform::Color::hex(0xC94465));
  root->addSubview(receivedInviteBtn_);

  // Buttons hold only weak references, so they do not keep the screen alive, and a touch after the
  // screen is gone does nothing.
  std::weak_ptr<THInviteViewController> weak = self();
  auto on = [weak](void (THInviteViewController::*action)()) {
    return [weak, action](const std::shared_ptr<platform::Control>&) {
      if (auto screen = weak.lock()) (screen.get()->*action)();
    };
  };
  inviteBtn_->addTarget(this, on(&THInviteViewController::clickSendInviteBtn), platform::ControlEvents::TouchUpInside);
  getFriendBtn_->addTarget(this, on(&THInviteViewController::clickSelectLumoFriendBtn),
                           platform::ControlEvents::TouchUpInside);
  receivedInviteBtn_->addTarget(this, on(&THInviteViewController::clickShowInviteListBtn),
                                platform::ControlEvents::TouchUpInside);
  gameBtn_->addTarget(this, on(&THInviteViewController::clickPlayGameBtn), platform::ControlEvents::TouchUpInside);
  backBtn_->addTarget(this, on(&THInviteViewController::clickGoBackBtn), platform::ControlEvents::TouchUpInside);
}

void THInviteViewController::viewDidLoad() {
  std::weak_ptr<THInviteViewController> weak = self();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The tokens are kept in members, and each block locks a weak pointer, so a notification
  // arriving after the screen is gone is ignored.
  keyboardShowObserver_ = center.addObserverForName(platform::Keyboard::kDidShowNotification, platform::Value(),
                                                    [weak](const platform::Notification&) {
                                                      if (auto screen = weak.lock()) screen->handleKeyboardDidShow();
                                                    });
  keyboardHideObserver_ = center.addObserverForName(platform::Keyboard::kDidHideNotification, platform::Value(),
                                                    [weak](const platform::Notification&) {
                                                      if (auto screen = weak.lock()) screen->handleKeyboardDidHide();
                                                    });
  tap_ = std::make_shared<platform::TapGestureRecognizer>();
  tap_->setNumberOfTapsRequired(1);
  tap_->addTarget(this, [weak](platform::GestureRecognizer& recognizer) {
    // Only a fully recognized tap dismisses the keyboard; other recognizer states are ignored.
    if (recognizer.state() != platform::GestureRecognizer::Recognized) return;
    if (auto screen = weak.lock()) screen->tapGesture();
  });
  // The delegate filters out touches that land on buttons (see
  // gestureRecognizerShouldReceiveTouch), so the back view's tap does not take over button
  // touches.
  tap_->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self()));
  backView_->addGestureRecognizer(tap_);
  lumoField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
  const platform::Size size = scrollView_->bounds().size;
  // The content is three frame widths wide; with paging on, each frame width is one picture.
  scrollView_->setContentSize({size.width * kInviteScreenPages, size.height});
  scrollView_->addSubview(inviteScreenPage(kPage1Image, {0, 0, size.width, size.height}, 0));
  scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(self()));
}

void THInviteViewController::viewWillAppear(bool) {
  THPairingSupport::hideNavigationBar(*this);
  const platform::Size size = scrollView_->bounds().size;
  // The tag checks keep repeated appearances from stacking duplicate pictures 2 and 3.
  if (!scrollView_->viewWithTag(kPage2Tag)) {
    scrollView_->addSubview(inviteScreenPage(kPage2Image, {size.width, 0, size.width, size.height}, kPage2Tag));
  }
  if (!scrollView_->viewWithTag(kPage3Tag)) {
    scrollView_->addSubview(inviteScreenPage(kPage3Image, {2 * size.width, 0, size.width, size.height}, kPage3Tag));
  }
  // The received-invitation count is refetched on every appearance.
  THPairingSupport::refreshInviteCount(getInviteListService_, receivedInviteBtn_);
}

void THInviteViewController::viewDidAppear(bool) {
  THPairingSupport::removeLockPasswd();
  // When the screen comes back, the keyboard is dismissed and a lifted form is dropped. For
  // example, a back view at y -109 (44 − 153) is moved down by 153.
  if (lumoField_) lumoField_->resignFirstResponder();
  hideKeyBoard(kKeyboardLift);
}

// These members are reset here, which is why the handlers and moveForm check them for null.
void THInviteViewController::viewDidUnload() {
  receivedInviteBtn_.reset();
  backView_.reset();
  lumoField_.reset();
  scrollView_.reset();
  pageCtrl_.reset();
}

void THInviteViewController::launchWithObject(const platform::Value& object) {
  if (!object.isString()) return;
  // Calling view() loads the views if needed, so the field exists before its text is set.
  view();
  if (lumoField_) lumoField_->setText(object.string());
}

void THInviteViewController::clickSendInviteBtn() {
  // A missing field counts as empty input; the trimmed text is used for every check and for the
  // request.
  const std::string number = SLStringUtil::trim(lumoField_ ? lumoField_->text() : std::string()).value_or("");
  if (number.empty()) {
    THPairingSupport::showTip(kEmptyNumberText, false, true, false);
    return;
  }
  // The length is counted in UTF-16 units. "1234" (4) is refused; "12345" passes.
  if (platform::Text::utf16Length(number) <= static_cast<int64_t>(kMaxRefusedLength)) {
    THPairingSupport::showTip(kShortNumberText, false, true, false);
    return;
  }
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  // Inviting oneself is refused locally, by comparison with the owner's uin.
  if (owner && owner->uin() == number) {
    THPairingSupport::showTip(kSelfInviteText, false, true, true);
    return;
  }
  // The sending tip is captured strongly by the block and is closed first on every answer, even
  // after the screen is gone.
  auto tip = THPairingSupport::showTip(kSendingText, true, true, true);
  // The screen owns the service that keeps this block until answered: the block holds it weakly.
  std::weak_ptr<THInviteViewController> weak = self();
  inviteService_->invitePersonWithBlock(number, [weak, tip](const std::shared_ptr<THBaseServiceResponse>& response) {
    auto screen = weak.lock();
    tip->close();
    // On failure the field keeps its text and first-responder state, since these paths return
    // before the resign at the end.
    if (response->code() != 0) {
      // An invitation withdrawn at a relogin or logout did not fail: nothing to tell.
      if (response->cancelled()) return;
      // Only kBadNumberCode gets the invalid-number message; every other non-zero code gets the
      // generic failure.
      THPairingSupport::showTip(response->code() == kBadNumberCode ? kBadNumberText : kFailedText, false, true, false);
      return;
    }
    THPairRelationService::InviteInfo info;
    if (response->userInfo()) info = *std::static_pointer_cast<THPairRelationService::InviteInfo>(response->userInfo());
    auto type = info.find("type");
    // A reply with "type" 1 only posts the home-info reload and does not open the sent screen.
    // Other replies store the partner's uin and nick for the sent screen.
    if (type != info.end() && platform::Value(type->second).intValue() == 1) {
      THPairingSupport::postLoadHomeInfo();
    } else {
      if (auto partner = THPairingSupport::ensurePairInfo()) {
        if (auto uin = info.find("pairuin"); uin != info.end()) partner->setUin(uin->second);
        if (auto nick = info.find("pairnick"); nick != info.end()) partner->setNickname(nick->second);
      }
      if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
        // The push happens even if this screen is already gone; only the field updates depend on
        // it being alive.
        navigator->pushViewControllerWithIdentifier("inviteSended", platform::Value(), false);
      }
      // The field is cleared only when the sent screen is opened. Both success paths then resign
      // the keyboard.
      if (screen && screen->lumoField_) screen->lumoField_->setText("");
    }
    if (screen && screen->lumoField_) screen->lumoField_->resignFirstResponder();
  });
}

void THInviteViewController::clickSelectLumoFriendBtn() {
  // With no shared navigator, each of these buttons does nothing.
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("lumoGroup", platform::Value(), true);
  }
}

void THInviteViewController::clickShowInviteListBtn() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("inviteList", platform::Value(), true);
  }
}

void THInviteViewController::clickPlayGameBtn() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    // Unlike the friend and list screens, the game opens without animation.
    navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
  }
}

void THInviteViewController::clickGoBackBtn() { THPairingSupport::signOut(); }

void THInviteViewController::moveForm(double dy) {
  // The list is captured by value, so the animation keeps the views alive; null entries are
  // skipped.
  const std::vector<std::shared_ptr<platform::View>> views{backView_, inviteBtn_, getFriendBtn_, lumoField_};
  platform::View::animateWithDuration(kLiftDuration, 0, 0, [views, dy] {
    for (const auto& v : views) {
      if (!v) continue;
      Rect frame = v->frame();
      frame.origin.y += dy;
      v->setFrame(frame);
    }
  }, nullptr);
}

void THInviteViewController::handleKeyboardDidShow() {
  if (!backView_) return;
  // The form is lifted only from rest (y 44 within 2 points), so a second show notification cannot
  // lift it twice. For example, 44 becomes −109.
  if (std::fabs(backView_->frame().origin.y - kBackViewTop) <= kPositionTolerance) moveForm(-kKeyboardLift);
}

void THInviteViewController::handleKeyboardDidHide() { hideKeyBoard(kKeyboardLift); }

void THInviteViewController::hideKeyBoard(double distance) {
  if (!backView_) return;
  // The form is lowered only when it sits at the lifted position (44 − distance, within 2 points),
  // so calling this while at rest changes nothing.
  if (std::fabs(backView_->frame().origin.y - (kBackViewTop - distance)) <= kPositionTolerance) moveForm(distance);
}

void THInviteViewController::tapGesture() {
  if (lumoField_ && lumoField_->isFirstResponder()) lumoField_->resignFirstResponder();
}

bool THInviteViewController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                                 const platform::Touch& touch) {
  // A touch on a button returns false, so the tap recognizer ignores it and the button acts
  // normally.
  return !std::dynamic_pointer_cast<platform::Button>(touch.view());
}

int64_t THInviteViewController::pageForOffset(double x, double w) {
  // A zero or negative width would divide by zero or give nonsense, so it maps to page 0.
  if (w <= 0) return 0;
  // Adding w/2 rounds to the nearest page. With w 320: x 159 gives trunc(1.996) − 1 = 0, x 160
  // gives trunc(2) − 1 = 1, and x 480 gives 2. The +1 before trunc and −1 after make an offset
  // below −w/2 (say −200) give −1 rather than 0.
  return static_cast<int64_t>(std::trunc((x + w / 2) / w + 1)) - 1;
}

void THInviteViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (pageCtrl_) pageCtrl_->setCurrentPage(pageForOffset(scrollView.contentOffset().x, scrollView.bounds().size.width));
}
