#pragma once
// THAppWebviewController ("togetherWeb"): shows one play-together entry, an online web app (type
// 1) or an offline one from its unpacked package (type 2), with a title, back, forward and refresh.
// The start URL carries the couple's identity and the screen's size in its query, but only for the
// app's own package and for https pages (or pages on this machine) on the allowed web hosts.
//
// The page talks to the app through "lovecmd://<command>?<key>=<value>&..." navigations, which are
// never loaded: "requestkyn" sends a CGI request and answers the page with
// "window.platform.external.onRequestFinish(<id>, '<body percent-encoded>');", "showmessage" shows
// a tip, "loading" and "finishloading" drive the spinner. Commands are taken only from the page the
// view shows (the document whose load finished: a page still loading another address, or left
// after that load failed or stopped, is the page it was), in the main frame, while no main-frame
// load is pending, when that page is the entry's own package or an https page (or one on this
// machine) on an allowed web host; a "requestkyn" must name a CGI of the allowed list, an allowed
// network command, GET or POST and an integer request id. An answer reaches only the page that
// asked: after a navigation it is dropped. Every refusal is recorded with its reason.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/together/THPlayTogetherInfoData.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class Label;
}  // namespace platform
class SLTipView;
class SNSResponseProtocol;

class THAppWebviewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr const char* kClassName = "THAppWebviewController";
  static constexpr const char* kCommandScheme = "lovecmd";
  static constexpr const char* kRequestIdKey = "___th_requestIdentifier";
  static constexpr int64_t kTitleTag = 6501, kBackTag = 6502, kForwardTag = 6503, kRefreshTag = 6504, kReturnTag = 6505,
                           kWebViewTag = 6506;
  static constexpr double kBarHeight = 44;
  // Bounds of what a page may ask: command URL, CGI name, request id digits, parameters, answers
  // waiting, and the reply body handed back.
  static constexpr size_t kMaxCommandURLBytes = 16 * 1024;
  static constexpr size_t kMaxCgiNameBytes = 64;
  static constexpr size_t kMaxRequestIdDigits = 18;
  static constexpr size_t kMaxParams = 64;
  static constexpr size_t kMaxOutstandingRequests = 32;
  static constexpr size_t kMaxAnswerBytes = 512 * 1024;
  static constexpr size_t kMaxMessageBytes = 1024;

  struct Command {
    std::string name;
    std::map<std::string, std::string> params;
  };
  // A "lovecmd" URL's command and parameters (as written, not decoded); absent for other URLs.
  static std::optional<Command> parseCommandURL(const std::string& url);
  // Percent-decoded, then read as JSON; absent when either fails.
  static std::optional<platform::Value> requestParamsWithParamString(const std::string& text);
  // The start URL of an entry (absent when nothing is to be loaded).
  static std::optional<std::string> startURLWithEntry(const THPlayTogetherInfoData& entry);
  // The identity and screen query of an entry ("?src=1&uin=...").
  static std::string queryWithEntry(const THPlayTogetherInfoData& entry);
  // The script that answers request `requestId` with the reply body.
  static std::string answerScript(const std::string& requestId, const std::string& body);

  THAppWebviewController();
  ~THAppWebviewController() override;

  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;
  void launchWithObject(const platform::Value& object) override;

  void showApp();
  void executeCommand(const std::string& command, const std::map<std::string, std::string>& parameters);
  void handleGoBack();
  void handleGoForward();
  void handleRefresh();

  // WebViewDelegate
  bool webViewShouldStartLoad(platform::WebView& webView, const platform::WebNavigation& navigation) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;

  // Whether commands are taken from this page.
  bool isTrustedPage(const std::string& url) const;

  const std::shared_ptr<THPlayTogetherInfoData>& config() const { return config_; }
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<platform::Button>& forwardButton() const { return forwardButton_; }
  const std::shared_ptr<SLTipView>& tipView() const { return tipView_; }
  // Commands refused, each as "<command>: <reason>" (the latest kMaxRefusals).
  static constexpr size_t kMaxRefusals = 32;
  const std::vector<std::string>& refusals() const { return refusals_; }
  size_t outstandingRequests() const { return outstanding_; }

  // The answer of one request made for the page shown as `generation`.
  void answerRequest(uint64_t generation, const std::string& requestId, SNSResponseProtocol* response);

 private:
  void refuse(const std::string& command, const std::string& reason);
  void sendRequest(const std::map<std::string, std::string>& parameters);

  std::shared_ptr<THPlayTogetherInfoData> config_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> backButton_, forwardButton_, refreshButton_;
  std::shared_ptr<SLTipView> tipView_;
  // Moves on with every page the main frame loads: an answer for an earlier page is dropped.
  uint64_t pageGeneration_ = 0;
  size_t outstanding_ = 0;
  std::vector<std::string> refusals_;
};
