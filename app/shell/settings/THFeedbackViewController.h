#pragma once
// THFeedbackViewController: the feedback form, a page of the mobile portal shown in a web view,
// pushed from the settings menu. The account's web ticket is asked of the login service first and
// passed in the page address, so the page knows the user; without a ticket the page opens
// anonymously.
//
// The page address is a setting (https by default). The ticket goes only to that address, and
// the address (which carries it) is never logged. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform {
class WebView;
}  // namespace platform

class SNSLoginServiceDelegate;

class THFeedbackViewController : public platform::ViewController {
 public:
  static constexpr const char* kClassName = "THFeedbackViewController";
  static constexpr const char* kTitle = "意见反馈";
  static constexpr const char* kDefaultPageAddress = "https://m.twynhome.com/g/s";
  static constexpr int64_t kBackButtonTag = 7340;

  THFeedbackViewController();
  ~THFeedbackViewController() override;
  std::string className() const override { return kClassName; }

  // The feedback page (scheme, host and path, no query). Only https addresses, or http ones on
  // this machine (127.0.0.1, ::1, localhost), are taken; answers whether this one was.
  static bool setPageAddress(const std::string& address);
  static std::string pageAddress();
  static void resetForTesting();

  // The address loaded for a ticket (none: the anonymous form of the ticket error).
  static std::string pageUrlWithTicket(const std::optional<std::string>& ticket);
  static std::string pageUrlAfterTicketError();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  const std::shared_ptr<platform::WebView>& mWebView() const { return webView_; }

  void loadWebView();
  void goReturn();

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<SNSLoginServiceDelegate> ticketDelegate_;
};
