/*
 * Shows the feedback web page, passing the account's web ticket in the page's query. The page
 * address is process-wide state behind a mutex: setPageAddress writes it, and both URL builders
 * read it. In viewDidLoad the screen asks the login service for a ticket, then loads
 * pageUrlWithTicket, or pageUrlAfterTicketError if the ticket request fails. The callbacks load
 * into webView_, so they do nothing once viewDidUnload has dropped it.
 */
#include "app/shell/settings/THFeedbackViewController.h"

#include <mutex>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

namespace {

platform::Immortal<std::mutex> gFeedbackAddressMutex;
platform::Immortal<std::string> gFeedbackAddress(THFeedbackViewController::kDefaultPageAddress);

// Builds the fixed query head, then adds sid only when a ticket is given (encoded here), then adds
// adtag exactly as passed, since callers encode it. With a ticket the result is
// "aid=wapask&fid=962&sid=<encoded ticket>&adtag=<tag>"; without one the sid part is absent.
std::string feedbackQuery(const std::optional<std::string>& ticket, const std::string& tag) {
  std::string query = "aid=wapask&fid=962";
  if (ticket) query += "&sid=" + SLStringUtil::encodeURIComponent(*ticket);
  query += "&adtag=" + tag;
  return query;
}

}  // namespace

THFeedbackViewController::THFeedbackViewController() : platform::ViewController(kClassName) {}
THFeedbackViewController::~THFeedbackViewController() = default;

bool THFeedbackViewController::setPageAddress(const std::string& address) {
  // The address carries the account's web ticket: https only, or plain http to this machine.
  const auto url = platform::URL::parse(address);
  // A query or fragment is refused because the URL builders append "?" and their own query
  // directly to the stored address. A refused address leaves the previous one in place and returns
  // false.
  if (!url || !url->isSecureOrLoopback() || address.find_first_of("?#") != std::string::npos) return false;
  std::lock_guard lock(*gFeedbackAddressMutex);
  *gFeedbackAddress = address;
  return true;
}

std::string THFeedbackViewController::pageAddress() {
  std::lock_guard lock(*gFeedbackAddressMutex);
  return *gFeedbackAddress;
}

// Restores the default address; its boolean result is not checked.
void THFeedbackViewController::resetForTesting() { setPageAddress(kDefaultPageAddress); }

std::string THFeedbackViewController::pageUrlWithTicket(const std::optional<std::string>& ticket) {
  // Joins the device type and the app version with "|" and encodes them as one component, so the
  // "|" stays inside the adtag value.
  const std::string tag = SLStringUtil::encodeURIComponent(SNSDeviceInfoUtil::getDeviceType() + "|" +
                                                           SNSDeviceInfoUtil::appVersion());
  return pageAddress() + "?" + feedbackQuery(ticket, tag);
}

std::string THFeedbackViewController::pageUrlAfterTicketError() {
  // Model and version without a separator; encoded all the same, so that a model name with a
  // blank or an "&" cannot break the query.
  const std::string tag =
      SLStringUtil::encodeURIComponent(SNSDeviceInfoUtil::getDeviceType() + SNSDeviceInfoUtil::appVersion());
  return pageAddress() + "?" + feedbackQuery(std::nullopt, tag);
}

void THFeedbackViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);
  // The web view fills the area below the 44-point header; on a 480-point-tall root it is 436
  // high.
  webView_ = std::make_shared<platform::WebView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44});
  root->addSubview(webView_);
}

void THFeedbackViewController::viewDidLoad() { loadWebView(); }

void THFeedbackViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THFeedbackViewController::viewDidUnload() { webView_.reset(); }

void THFeedbackViewController::loadWebView() {
  // The login service holds its delegates: this one reaches the screen only while it lives.
  std::weak_ptr<THFeedbackViewController> weak =
      std::static_pointer_cast<THFeedbackViewController>(shared_from_this());
  ticketDelegate_ = std::make_shared<SNSLoginServiceDelegate>();
  // An empty ticket is treated like no ticket, so the address gets no sid parameter rather than an
  // empty one.
  ticketDelegate_->serviceDidReceiveSid = [weak](SNSLoginService&, const std::string& ticket) {
    auto screen = weak.lock();
    if (!screen || !screen->webView_) return;
    std::optional<std::string> sid;
    if (!ticket.empty()) sid = ticket;
    screen->webView_->loadRequest(pageUrlWithTicket(sid));
  };
  ticketDelegate_->serviceDidReceiveSidError = [weak](SNSLoginService&) {
    auto screen = weak.lock();
    if (screen && screen->webView_) screen->webView_->loadRequest(pageUrlAfterTicketError());
  };
  // The delegate lives in ticketDelegate_, and each call to loadWebView replaces it with a fresh
  // one.
  SNSLoginService::sharedService()->getSidWithDelegate(ticketDelegate_);
}

void THFeedbackViewController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
