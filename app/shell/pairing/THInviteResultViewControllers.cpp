/*
 * Implements the three screens shown after an invitation is sent, accepted or refused. They share
 * THInviteResultViewController. Its loadView builds the header with an exit button that signs out,
 * a received-invitations count button and a centered partner label, then calls buildContent for
 * each screen's own picture, text and buttons. bind connects buttons to member actions through a
 * weak pointer, so a tap after the screen is released does nothing. Partner details come from the
 * pairInfo of THDataCenter's home info. The sent screen also offers SMS and cancelling; the
 * refused screen refreshes its labels on each appearance and launch.
 */
#include "app/shell/pairing/THInviteResultViewControllers.h"

#include <fmt/format.h>

#include "SNSLib/UI/SLTipView.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using platform::Rect;

// The partner record of the current home info; null when there is none.
std::shared_ptr<THUserInfo> inviteResultPartner() {
  // Null when there is no home info yet, as well as when it has no partner record.
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  return home ? home->pairInfo : nullptr;
}

// Does nothing without a navigator, and passes an empty Value as the launch object.
void inviteResultNavigate(const char* identifier, bool animated) {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(identifier, platform::Value(), animated);
  }
}

}  // namespace

// ---- The family

THInviteResultViewController::THInviteResultViewController(std::string nibName)
    : ViewController(std::move(nibName)), getInviteListService_(std::make_shared<THPairRelationService>()) {}

// Captures the subclass weakly and calls the pointer-to-member on a lock. A button tapped after
// its screen is released does nothing.
template <typename T>
void THInviteResultViewController::bind(const std::shared_ptr<platform::Button>& button, void (T::*action)()) {
  std::weak_ptr<T> weak = selfAs<T>();
  button->addTarget(
      this,
      [weak, action](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) (screen.get()->*action)();
      },
      platform::ControlEvents::TouchUpInside);
}

void THInviteResultViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  backBtn_ = THPairingLayout::header(*root, screenTitle(), "退出", kBackButtonTag);
  // The count button starts at "0"; every viewWillAppear passes it to refreshInviteCount along
  // with the list service.
  receivedInviteBtn_ =
      THPairingLayout::button("0", {width - 50, 7, 44, 30}, kReceivedInviteTag, platform::Color::hex(0xC94465));
  root->addSubview(receivedInviteBtn_);
  // At y 214, just below the 150-point picture that the sent and success screens place at y 56 (it
  // ends at 206).
  friendInfoLabel_ = THPairingLayout::label("", {20, 214, width - 40, 24}, 17, kFriendInfoTag);
  friendInfoLabel_->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(friendInfoLabel_);
  bind<THInviteResultViewController>(backBtn_, &THInviteResultViewController::clickGoBackBtn);
  bind<THInviteResultViewController>(receivedInviteBtn_, &THInviteResultViewController::clickShowInviteListBtn);
  // Runs last, so a screen's own content can rely on the header, the count button and
  // friendInfoLabel_ already existing.
  buildContent(*root);
}

void THInviteResultViewController::viewWillAppear(bool) {
  THPairingSupport::hideNavigationBar(*this);
  // Runs on every appearance, not only the first.
  THPairingSupport::refreshInviteCount(getInviteListService_, receivedInviteBtn_);
}

void THInviteResultViewController::viewDidAppear(bool) { THPairingSupport::removeLockPasswd(); }

// Releases only the shared labels. fillPartnerLabelOnce and refreshLabels check for null before
// using them.
void THInviteResultViewController::viewDidUnload() {
  receivedInviteBtn_.reset();
  friendInfoLabel_.reset();
}

// The exit button signs out instead of popping the screen.
void THInviteResultViewController::clickGoBackBtn() { THPairingSupport::signOut(); }

void THInviteResultViewController::clickShowInviteListBtn() { inviteResultNavigate("inviteList", true); }

// With no partner the label is cleared; when partnerText gives nothing, the label keeps its text.
void THInviteResultViewController::fillPartnerLabelOnce() {
  if (!friendInfoLabel_) return;
  auto partner = inviteResultPartner();
  if (!partner) {
    friendInfoLabel_->setText("");
    return;
  }
  if (auto text = THPairingSupport::partnerText(partner)) friendInfoLabel_->setText(*text);
}

// ---- Sent

THInviteSendedViewController::THInviteSendedViewController()
    : THInviteResultViewController("THInviteSendedViewController"),
      cancelInviteService_(std::make_shared<THPairRelationService>()) {}

void THInviteSendedViewController::buildContent(platform::View& root) {
  const double width = root.bounds().size.width;
  // Centered horizontally: with width 320 the picture starts at x 85.
  topImgView_ = std::make_shared<platform::ImageView>(Rect{(width - 150) / 2, 56, 150, 150});
  topImgView_->setImage(platform::Image::imageNamed("invite_boy_sended.png"));
  topImgView_->setBackgroundColor(platform::Color::hex(0xF6C9D4));
  root.addSubview(topImgView_);
  root.addSubview(THPairingLayout::label("邀请已发出，等待TA的回应", {20, 240, width - 40, 20}, 13));
  auto sms = THPairingLayout::button("发短信告诉TA", {20, 272, width - 40, 40}, kMessageInviteTag,
                                     THPairingLayout::accent());
  auto cancel = THPairingLayout::button("取消邀请", {20, 322, width - 40, 40}, kCancelInviteTag,
                                        platform::Color::hex(0xB7A3AA));
  // Two half-width buttons: with width 320 each is 135 wide, at x 20 and x 165, leaving 20-point
  // margins and a 10-point gap.
  auto list = THPairingLayout::button("收到的邀请", {20, 372, (width - 50) / 2, 36}, kInviteListTag,
                                      platform::Color::hex(0xD98BA0));
  auto game = THPairingLayout::button("玩小游戏", {30 + (width - 50) / 2, 372, (width - 50) / 2, 36}, kGameButtonTag,
                                      platform::Color::hex(0xD98BA0));
  for (const auto& b : {sms, cancel, list, game}) root.addSubview(b);
  bind<THInviteSendedViewController>(sms, &THInviteSendedViewController::clickMessageInviteBtn);
  bind<THInviteSendedViewController>(cancel, &THInviteSendedViewController::clickCancelInviteBtn);
  bind<THInviteSendedViewController>(list, &THInviteSendedViewController::clickShowInviteListBtn);
  bind<THInviteSendedViewController>(game, &THInviteSendedViewController::clickPlayGameBtn);
}

void THInviteSendedViewController::viewDidLoad() {
  fillPartnerLabelOnce();
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  // When the owner's sex() is 2, kGirlSentImage replaces the default picture. This needs
  // topImgView_, which buildContent makes during loadView.
  if (owner && owner->sex() == 2 && topImgView_) topImgView_->setImage(platform::Image::imageNamed(kGirlSentImage));
}

void THInviteSendedViewController::clickShowInviteListBtn() { inviteResultNavigate("inviteList", true); }

void THInviteSendedViewController::clickPlayGameBtn() { inviteResultNavigate("moatkeep", false); }

// The SMS text and the download link, separated by a newline.
std::string THInviteSendedViewController::smsBody() { return fmt::format("{}\n{}", kSmsText, kDownloadUrl); }

void THInviteSendedViewController::clickMessageInviteBtn() { sendsms(smsBody()); }

void THInviteSendedViewController::sendsms(const std::string& text) {
  // When the device cannot send text messages, the user gets a tip and no composer is shown.
  if (platform::MessageComposeViewController::canSendText()) {
    displaySMS(text);
  } else {
    THPairingSupport::showTip(kNoSmsText, false, true, false);
  }
}

void THInviteSendedViewController::displaySMS(const std::string& text) {
  auto composer = platform::MessageComposeViewController::create();
  // The composer holds this screen weakly as its delegate.
  composer->setMessageComposeDelegate(
      std::weak_ptr<platform::MessageComposeViewControllerDelegate>(selfAs<THInviteSendedViewController>()));
  composer->setBody(text);
  presentViewController(composer, true);
}

void THInviteSendedViewController::messageComposeViewController(platform::MessageComposeViewController&,
                                                                platform::MessageComposeResult result) {
  switch (result) {
    case platform::MessageComposeResult::Cancelled:
      THPairingSupport::showTip(kSmsCancelledText, false, true, false);
      break;
    case platform::MessageComposeResult::Sent:
      THPairingSupport::showTip(kSmsSentText, false, true, false);
      break;
    case platform::MessageComposeResult::Failed:
      THPairingSupport::showTip(kSmsFailedText, false, true, false);
      break;
  }
  // The composer is dismissed after every result, once the matching tip is shown.
  dismissViewControllerAnimated(true);
}

void THInviteSendedViewController::clickCancelInviteBtn() {
  auto partner = inviteResultPartner();
  // With no partner or partner uin, the failure tip is shown without any request.
  if (!partner || !partner->uin()) {
    THPairingSupport::showTip(kCancelFailedText, false, true, false);
    return;
  }
  auto tip = THPairingSupport::showTip(std::string(), true, false, true);
  // The callback holds the screen strongly, which keeps it alive until the answer arrives.
  auto screen = selfAs<THInviteSendedViewController>();
  cancelInviteService_->cancelInviteWithBlock(partner->uin(), 1,
                                              [screen, tip](const std::shared_ptr<THBaseServiceResponse>& response) {
                                                tip->close();
                                                if (response->code() == 0) {
                                                  // A successful cancel goes to the "invite" screen
                                                  // without animation.
                                                  inviteResultNavigate("invite", false);
                                                } else if (!response->cancelled()) {
                                                  // (withdrawn at a relogin or logout: nothing to tell)
                                                  THPairingSupport::showTip(kCancelFailedText, false, true, false);
                                                }
                                              });
}

// ---- Success

THInviteSuccessViewController::THInviteSuccessViewController()
    : THInviteResultViewController("THInviteSuccessViewController") {}

void THInviteSuccessViewController::buildContent(platform::View& root) {
  const double width = root.bounds().size.width;
  auto picture = std::make_shared<platform::ImageView>(Rect{(width - 150) / 2, 56, 150, 150});
  picture->setImage(platform::Image::imageNamed("invite_success.png"));
  picture->setBackgroundColor(platform::Color::hex(0xEE9CB1));
  root.addSubview(picture);
  root.addSubview(THPairingLayout::label("TA接受了你的邀请，一起进入小屋吧", {20, 244, width - 40, 20}, 13));
  auto enter = THPairingLayout::button("进入小屋", {20, 290, width - 40, 44}, kEnterHomeTag, THPairingLayout::accent());
  root.addSubview(enter);
  bind<THInviteSuccessViewController>(enter, &THInviteSuccessViewController::clickEnterTwynhomeBtn);
}

void THInviteSuccessViewController::viewDidLoad() { fillPartnerLabelOnce(); }

// Entering the home only asks for home info to be reloaded.
void THInviteSuccessViewController::clickEnterTwynhomeBtn() { THPairingSupport::postLoadHomeInfo(); }

// ---- Rejected

THInviteRejectViewController::THInviteRejectViewController()
    : THInviteResultViewController("THInviteRejectViewController") {}

void THInviteRejectViewController::buildContent(platform::View& root) {
  const double width = root.bounds().size.width;
  rejectInfoLabel_ = THPairingLayout::label(kDefaultRejectInfo, {20, 244, width - 40, 20}, 13, kRejectInfoTag);
  rejectInfoLabel_->setTextAlignment(platform::TextAlignment::Center);
  root.addSubview(rejectInfoLabel_);
  auto other = THPairingLayout::button("邀请其他人", {20, 290, width - 40, 44}, kInviteOtherTag,
                                       THPairingLayout::accent());
  auto list = THPairingLayout::button("收到的邀请", {20, 344, width - 40, 36}, kInviteListTag,
                                      platform::Color::hex(0xD98BA0));
  root.addSubview(other);
  root.addSubview(list);
  bind<THInviteRejectViewController>(other, &THInviteRejectViewController::clickInviteOtherPersonBtn);
  bind<THInviteRejectViewController>(list, &THInviteRejectViewController::clickShowInviteListBtn);
}

// The base runs first, hiding the navigation bar and refreshing the count, and then the labels are
// refilled.
void THInviteRejectViewController::viewWillAppear(bool animated) {
  THInviteResultViewController::viewWillAppear(animated);
  refreshLabels();
}

// The launch object is ignored. Labels are refreshed only once the view exists, because they are
// built in loadView.
void THInviteRejectViewController::launchWithObject(const platform::Value&) {
  if (isViewLoaded()) refreshLabels();
}

void THInviteRejectViewController::refreshLabels() {
  auto partner = inviteResultPartner();
  if (!friendInfoLabel_ || !rejectInfoLabel_) return;
  // Both uin and nickname are needed. For example, nickname "A" with uin "123" shows "A(123)"
  // above the default reject text.
  if (partner && partner->uin() && partner->nickname()) {
    friendInfoLabel_->setText(fmt::format("{}({})", *partner->nickname(), *partner->uin()));
    rejectInfoLabel_->setText(kDefaultRejectInfo);
  } else {
    friendInfoLabel_->setText("");
    rejectInfoLabel_->setText(kRejectedText);
  }
}

// The base releases the shared labels, and this screen then releases its own.
void THInviteRejectViewController::viewDidUnload() {
  THInviteResultViewController::viewDidUnload();
  rejectInfoLabel_.reset();
}

void THInviteRejectViewController::clickShowInviteListBtn() { inviteResultNavigate("inviteList", true); }

void THInviteRejectViewController::clickInviteOtherPersonBtn() { inviteResultNavigate("invite", false); }
