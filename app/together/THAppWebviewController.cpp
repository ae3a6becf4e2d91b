/*
 * Runs one play-together app in a web view and bridges "lovecmd" navigations from its page to app
 * actions. webViewShouldStartLoad lets ordinary navigations load and moves pageGeneration_ on for
 * each main-frame one. A command URL is parsed and then checked against the frame, the document
 * shown, any pending load and isTrustedPage, and is either run by executeCommand or recorded by
 * refuse. sendRequest validates a "requestkyn" and sends it with a THAppWebviewRequest delegate
 * that carries a weak owner, the generation and the id. answerRequest then writes answerScript
 * into the page only while that generation is still current.
 */
#include "app/together/THAppWebviewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "app/together/THPlayTogetherSettings.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/URL.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

using platform::Value;

// One page request: answers the controller, for the page that asked, unless it went away.
class THAppWebviewRequest : public SNSRequestServiceDelegate {
 public:
  // `generation` is pageGeneration_ at send time. An empty owner (a request sent without an id)
  // makes the answer go nowhere.
  THAppWebviewRequest(std::weak_ptr<THAppWebviewController> owner, uint64_t generation, std::string requestId)
      : owner_(std::move(owner)), generation_(generation), requestId_(std::move(requestId)) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // If the controller is gone the lock fails and the answer is dropped. Only owned delegates
    // reach answerRequest, which keeps its decrement matched to sendRequest's increment.
    if (auto owner = owner_.lock()) owner->answerRequest(generation_, requestId_, response.get());
  }

 private:
  // Weak, so a request still in flight does not keep the screen alive.
  std::weak_ptr<THAppWebviewController> owner_;
  uint64_t generation_;
  std::string requestId_;
};

// Accepts 1 to kMaxCgiNameBytes ASCII letters, digits and underscores. For example, "get_list"
// passes, while "a/b", "a.b" and "" fail.
bool webviewIsCgiName(std::string_view name) {
  if (name.empty() || name.size() > THAppWebviewController::kMaxCgiNameBytes) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// One optional leading minus, then 1 to 18 digits. For example, "-42" and "7" pass, while "-", ""
// and "4a" fail. Eighteen digits always fit a signed 64-bit integer.
bool webviewIsRequestId(std::string_view id) {
  if (!id.empty() && id.front() == '-') id.remove_prefix(1);
  if (id.empty() || id.size() > THAppWebviewController::kMaxRequestIdDigits) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Always returns at least one piece, and the views point into `text`. For example, "" gives {""},
// "a=b=c" split on "=" gives {"a","b","c"}, and "a&" split on "&" gives {"a",""}.
std::vector<std::string_view> webviewSplit(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// A button that cannot act is shown faded.
void webviewSetEnabled(platform::Button& button, bool enabled) {
  button.setEnabled(enabled);
  button.setAlpha(enabled ? 1.0 : 0.4);
}

}  // namespace

THAppWebviewController::THAppWebviewController() = default;
THAppWebviewController::~THAppWebviewController() = default;

std::optional<THAppWebviewController::Command> THAppWebviewController::parseCommandURL(const std::string& url) {
  // The size is checked before any scanning, so an over-long URL is never parsed.
  if (url.size() > kMaxCommandURLBytes) return std::nullopt;
  const std::string_view text(url);
  const size_t question = text.find('?');
  const std::string_view head = text.substr(0, question);
  const size_t sep = head.find("://");
  if (sep == std::string_view::npos || head.substr(0, sep) != kCommandScheme) return std::nullopt;
  Command command;
  command.name = std::string(head.substr(sep + 3));
  if (question != std::string_view::npos) {
    std::string_view query = text.substr(question + 1);
    // Anything after a second '?' in the query is ignored.
    if (const size_t second = query.find('?'); second != std::string_view::npos) query = query.substr(0, second);
    for (std::string_view piece : webviewSplit(query, "&")) {
      const auto parts = webviewSplit(piece, "=");
      if (parts.size() < 2) continue;
      // The pieces are taken in order: a key given again takes its later value.
      std::string key(parts[0]);
      if (auto it = command.params.find(key); it != command.params.end()) {
        it->second = std::string(parts[1]);
        continue;
      }
      // The cap applies only to new keys: once kMaxParams keys are held, a further distinct key is
      // dropped, but a repeat of a kept key still updates it.
      if (command.params.size() >= kMaxParams) continue;
      command.params.emplace(std::move(key), std::string(parts[1]));
    }
  }
  return command;
}

// The parsed JSON can be any kind of value; sendRequest is what insists on a dictionary.
std::optional<Value> THAppWebviewController::requestParamsWithParamString(const std::string& text) {
  auto decoded = SLStringUtil::decodeURIComponent(text);
  if (!decoded) return std::nullopt;
  return platform::Json::parse(std::string_view(*decoded));
}

// Without home info the uin, nicknames and heads are empty, and "sex" is "true" unless a user
// exists whose sex() is 1. Only the two nicknames and the update text go through
// encodeURIComponent. Width and height are truncated to integers, with one bar taken off the
// height: a 375 by 667 screen gives width=375&height=623.
std::string THAppWebviewController::queryWithEntry(const THPlayTogetherInfoData& entry) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  std::shared_ptr<THUserInfo> user = home ? home->userInfo : nullptr;
  std::shared_ptr<THUserInfo> partner = home ? home->pairInfo : nullptr;
  const platform::Rect bounds = platform::Screen::mainScreen()->bounds();
  // Whole seconds of server time, rounded down: 12.7 becomes 12.
  const auto start = static_cast<int64_t>(std::floor(THDateUtil::serverDate().timeIntervalSince1970()));
  auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
  std::string userHead, partnerHead;
  if (user) userHead = text(user->portraitUrl());
  if (partner) partnerHead = text(partner->portraitUrl());
  return fmt::format(
      "?src=1&uin={}&start={}&version={}&nick={}&pairnick={}&width={}&height={}&pairuin={}&sex={}&head={}"
      "&pairhead={}&updatecount={}&updatefeeds={}",
      user ? text(user->uin()) : "", start, SNSDeviceInfoUtil::appVersion(),
      SLStringUtil::encodeURIComponent(user ? text(user->nickname()) : ""),
      SLStringUtil::encodeURIComponent(partner ? text(partner->nickname()) : ""),
      static_cast<int32_t>(bounds.size.width), static_cast<int32_t>(bounds.size.height - kBarHeight),
      partner ? text(partner->uin()) : "", user && user->sex() == 1 ? "false" : "true", userHead, partnerHead,
      static_cast<int32_t>(entry.unreadNum().value_or(0)),
      SLStringUtil::encodeURIComponent(entry.updateInfo().value_or("")));
}

// An online entry must parse as an HTTP URL. A page off the allowed hosts is returned bare, and an
// allowed one gets the identity query appended. Any other type is looked for as an unpacked
// package, whose start file and app directory must both exist.
std::optional<std::string> THAppWebviewController::startURLWithEntry(const THPlayTogetherInfoData& entry) {
  const auto launchUrl = entry.launchUrl();
  if (!launchUrl) return std::nullopt;
  std::string url;
  if (entry.type() == int64_t{THPlayTogetherInfoData::kOnlineWeb}) {
    auto parsed = platform::URL::parse(*launchUrl);
    if (!parsed || !parsed->isHTTP()) return std::nullopt;
    // The couple's identity goes only to the allowed hosts.
    if (!THPlayTogetherSettings::isAllowedWebURL(*launchUrl)) return *launchUrl;
    url = *launchUrl + queryWithEntry(entry);
  } else {
    const auto path = THOfflineAppDownloadCenter::startFilePath(entry.playID().value_or(""), *launchUrl);
    if (!path) return std::nullopt;
    const std::string dir = THOfflineAppDownloadCenter::getAppDirPathWithAppID(entry.playID().value_or(""));
    std::error_code ec;
    // The error_code form reports a failed check as false instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    url = platform::URL::fileURL(*path).string() + queryWithEntry(entry);
  }
  if (!platform::URL::parse(url)) return std::nullopt;
  return url;
}

// The id goes in unquoted, as a number, and sendRequest lets through only an optional minus and
// digits. The body is percent-encoded before it is put between the single quotes. For example, id
// "7" with an empty body gives onRequestFinish(7, '').
std::string THAppWebviewController::answerScript(const std::string& requestId, const std::string& body) {
  std::string script = fmt::format("window.platform.external.onRequestFinish({}, '{}');", requestId,
                                   SLStringUtil::encodeURIComponent(body));
  // Line breaks are stripped from the whole script, so the call stays on one line.
  std::erase_if(script, [](char c) { return c == '\n' || c == '\r'; });
  return script;
}

// Builds the header, title, web view, toolbar and spinner. The closures capture a weak pointer, so
// the buttons never keep the screen alive. shared_from_this needs the controller to be owned by a
// shared_ptr before loadView runs.
void THAppWebviewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  std::weak_ptr<THAppWebviewController> weak = std::static_pointer_cast<THAppWebviewController>(shared_from_this());
  auto back = THPairingLayout::header(*root, "", "返回", kReturnTag);
  back->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        auto screen = weak.lock();
        if (screen && screen->navigationController()) screen->navigationController()->popViewControllerAnimated(true);
      },
      platform::ControlEvents::TouchUpInside);
  // The title is inset 70 points from each side, which leaves room for the header's return button.
  titleLabel_ = THPairingLayout::label("", {70, 0, bounds.size.width - 140, kBarHeight}, 18, kTitleTag);
  titleLabel_->setTextColor(platform::Color::whiteColor());
  titleLabel_->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(titleLabel_);

  const double toolbarY = bounds.size.height - kBarHeight;
  webView_ = std::make_shared<platform::WebView>(
      platform::Rect{0, kBarHeight, bounds.size.width, bounds.size.height - 2 * kBarHeight});
  webView_->setTag(kWebViewTag);
  webView_->setBackgroundColor(platform::Color::whiteColor());
  root->addSubview(webView_);
  auto toolbar = std::make_shared<platform::View>(platform::Rect{0, toolbarY, bounds.size.width, kBarHeight});
  toolbar->setBackgroundColor(platform::Color::hex(0xF7F3F0));
  root->addSubview(toolbar);
  struct ToolButton {
    const char* title;
    int64_t tag;
    void (THAppWebviewController::*action)();
    std::shared_ptr<platform::Button>* slot;
  };
  // Member-function and slot pointers let one loop create, wire and store all three toolbar
  // buttons.
  const ToolButton buttons[] = {{"后退", kBackTag, &THAppWebviewController::handleGoBack, &backButton_},
                                {"前进", kForwardTag, &THAppWebviewController::handleGoForward, &forwardButton_},
                                {"刷新", kRefreshTag, &THAppWebviewController::handleRefresh, &refreshButton_}};
  // Each button gets a third of the width, inset 15 on each side: at width 375, the buttons are 95
  // wide at x 15, 140 and 265.
  const double width = bounds.size.width / 3;
  for (size_t i = 0; i < 3; ++i) {
    auto button = THPairingLayout::button(buttons[i].title, {width * static_cast<double>(i) + 15, 7, width - 30, 30},
                                          buttons[i].tag, THPairingLayout::accent());
    auto action = buttons[i].action;
    button->addTarget(
        this,
        [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto screen = weak.lock()) ((*screen).*action)();
        },
        platform::ControlEvents::TouchUpInside);
    toolbar->addSubview(button);
    *buttons[i].slot = button;
  }
  // Back and forward stay disabled until webViewDidFinishLoad reads the web view's history.
  webviewSetEnabled(*backButton_, false);
  webviewSetEnabled(*forwardButton_, false);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
      platform::Rect{(bounds.size.width - 20) / 2, (bounds.size.height - 20) / 2, 20, 20});
  loadingIndicator_->setColor(platform::Color::hex(0x888888));
  loadingIndicator_->setHidesWhenStopped(true);
  root->addSubview(loadingIndicator_);
}

void THAppWebviewController::viewDidLoad() {
  loadingIndicator_->stopAnimating();
  loadingIndicator_->setHidden(true);
  webView_->setDelegate(std::static_pointer_cast<THAppWebviewController>(shared_from_this()));
  // The entry and the view can arrive in either order. This covers an entry that came first, and
  // launchWithObject covers a view that came first.
  if (config_) showApp();
}

void THAppWebviewController::viewWillAppear(bool) {
  // The screen draws its own header.
  THPairingSupport::hideNavigationBar(*this);
}

// Only the views are dropped. config_, pageGeneration_ and the refusals stay, and showApp does
// nothing while webView_ is null.
void THAppWebviewController::viewDidUnload() {
  webView_.reset();
  loadingIndicator_.reset();
  titleLabel_.reset();
  backButton_.reset();
  forwardButton_.reset();
  refreshButton_.reset();
  tipView_.reset();
}

void THAppWebviewController::launchWithObject(const Value& object) {
  // If the object does not hold an entry, config_ becomes null and nothing is shown.
  config_ = object.objectAs<THPlayTogetherInfoData>();
  if (isViewLoaded() && config_) showApp();
}

void THAppWebviewController::showApp() {
  if (!config_ || !webView_) return;
  titleLabel_->setText(config_->name().value_or(""));
  // With no start URL the title is still set, and the web view keeps whatever it had.
  if (auto url = startURLWithEntry(*config_)) webView_->loadRequest(*url);
}

// HTTP pages count only on allowed hosts. A file counts only strictly inside the entry's app
// directory after lexical normalization. With dir "/apps/7", "/apps/7/a.html" passes, while
// "/apps/7/../8/x.html" (which becomes "/apps/8/x.html"), "/apps/70/x" and "/apps/7" itself fail.
bool THAppWebviewController::isTrustedPage(const std::string& url) const {
  auto parsed = platform::URL::parse(url);
  if (!parsed) return false;
  if (parsed->isHTTP()) return THPlayTogetherSettings::isAllowedWebURL(url);
  if (!parsed->isFileURL() || !config_) return false;
  const auto path = parsed->filePath();
  const std::string dir = THOfflineAppDownloadCenter::getAppDirPathWithAppID(config_->playID().value_or(""));
  if (!path || dir.empty()) return false;
  const std::string normal = std::filesystem::path(*path).lexically_normal().string();
  return normal.size() > dir.size() + 1 && normal.compare(0, dir.size() + 1, dir + "/") == 0;
}

bool THAppWebviewController::webViewShouldStartLoad(platform::WebView& webView,
                                                    const platform::WebNavigation& navigation) {
  auto command = parseCommandURL(navigation.url);
  if (!command) {
    // An over-long command URL gets no parse from parseCommandURL. This keeps it from loading as
    // an ordinary page.
    if (navigation.url.size() > kMaxCommandURLBytes && navigation.url.rfind(kCommandScheme, 0) == 0) return false;
    // A new page: answers still on their way belong to the one before.
    if (navigation.mainFrame) ++pageGeneration_;
    return true;
  }
  // Commands come only from the page shown (the document whose load finished), in the main frame,
  // when it is trusted. While another main-frame load is pending the page is on its way out (or
  // is a stranger that set its location to a trusted address): nothing it asks is done.
  if (!navigation.mainFrame) {
    // The checks run in order and the first failing one names the refusal, so a subframe command
    // is refused for its frame before anything else is looked at.
    refuse(command->name, "not the main frame");
  } else if (!navigation.isFromPage() || webView.documentURL().empty() ||
             navigation.sourceURL != webView.documentURL()) {
    refuse(command->name, "not from the page shown");
  } else if (webView.isLoading()) {
    refuse(command->name, "a page is loading");
  } else if (!isTrustedPage(webView.documentURL())) {
    refuse(command->name, "page not allowed");
  } else {
    executeCommand(command->name, command->params);
  }
  // A command URL is never loaded, whether it was run or refused.
  return false;
}

// The command name is kept to 64 bytes, and only the latest kMaxRefusals entries are held: the
// 33rd refusal pushes out the oldest.
void THAppWebviewController::refuse(const std::string& command, const std::string& reason) {
  KYN_LOG(1, "bridge command refused: {}", reason);
  refusals_.push_back(command.substr(0, 64) + ": " + reason);
  if (refusals_.size() > kMaxRefusals) refusals_.erase(refusals_.begin());
}

// Unknown command names do nothing and are not recorded as refusals.
void THAppWebviewController::executeCommand(const std::string& command,
                                            const std::map<std::string, std::string>& parameters) {
  if (command == "requestkyn") {
    sendRequest(parameters);
  } else if (command == "showmessage") {
    auto it = parameters.find("message");
    // The message is used as it appears in the URL, since parseCommandURL does not decode. It is
    // cut to kMaxMessageBytes.
    std::string message = it == parameters.end() ? std::string() : it->second;
    if (message.size() > kMaxMessageBytes) message.resize(kMaxMessageBytes);
    // One tip view is created on first use and then reused, with each message replacing the last.
    if (!tipView_) tipView_ = SLTipView::create(message, false, view(), true);
    tipView_->setMessage(message);
    tipView_->show();
  } else if (command == "loading") {
    if (loadingIndicator_) {
      loadingIndicator_->startAnimating();
      loadingIndicator_->setHidden(false);
    }
  } else if (command == "finishloading") {
    if (loadingIndicator_) {
      loadingIndicator_->stopAnimating();
      loadingIndicator_->setHidden(true);
    }
  }
}

// The checks run in this order: CGI name, allowed CGI, allowed network command, method, request
// id, then the outstanding cap. The first one that fails is recorded, and nothing is sent.
void THAppWebviewController::sendRequest(const std::map<std::string, std::string>& parameters) {
  auto param = [&](const char* key) -> std::optional<std::string> {
    auto it = parameters.find(key);
    return it == parameters.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto cgiText = param("url");
  const auto cgi = cgiText ? SLStringUtil::decodeURIComponent(*cgiText) : std::nullopt;
  if (!cgi || !webviewIsCgiName(*cgi)) return refuse("requestkyn", "not a CGI name");
  // The bridge is there for the web apps' own CGIs, not the account's chat, pairing or settings.
  if (!THPlayTogetherSettings::isAllowedCgi(*cgi)) return refuse("requestkyn", "CGI not allowed");
  const auto command = param("command");
  const auto& allowed = THPlayTogetherSettings::allowedNetworkCommands();
  if (!command || std::find(allowed.begin(), allowed.end(), *command) == allowed.end())
    return refuse("requestkyn", "network command not allowed");
  const auto method = param("method");
  // The method is compared as written and case-sensitively, so "get" or a missing method is
  // refused.
  if (method != "GET" && method != "POST") return refuse("requestkyn", "not GET or POST");
  std::optional<std::string> requestId;
  if (const auto idText = param("requestid")) {
    requestId = SLStringUtil::decodeURIComponent(*idText);
    if (!requestId || !webviewIsRequestId(*requestId)) return refuse("requestkyn", "request id not an integer");
  }
  // Only requests with an id are counted, so at 32 waiting answers the next request is refused
  // until an answer arrives.
  if (outstanding_ >= kMaxOutstandingRequests) return refuse("requestkyn", "too many requests");
  Value params = Value::emptyDictionary();
  if (const auto text = param("params")) {
    // A params value that does not decode, is not a JSON object, or has over kMaxParams keys is
    // not refused: the request goes out with an empty dictionary.
    if (auto json = requestParamsWithParamString(*text); json && json->isDictionary() && json->size() <= kMaxParams)
      params = *json;
  }
  // The id travels in the request parameters as a string under kRequestIdKey.
  if (requestId) params.set(kRequestIdKey, *requestId);
  std::weak_ptr<THAppWebviewController> weak = std::static_pointer_cast<THAppWebviewController>(shared_from_this());
  // Without an id there is nothing to answer.
  auto delegate = std::make_shared<THAppWebviewRequest>(requestId ? weak : std::weak_ptr<THAppWebviewController>(),
                                                        pageGeneration_, requestId.value_or(""));
  // outstanding_ grows only when the service accepts the send and an answer is expected, which
  // matches the decrement in answerRequest.
  if (SNSRequestService::sharedService()->requestToURL(THBaseService::cgiPathWithCgiName(*cgi), *command, *method,
                                                       params, 0, std::nullopt, delegate) &&
      requestId) {
    ++outstanding_;
  }
}

void THAppWebviewController::answerRequest(uint64_t generation, const std::string& requestId,
                                           SNSResponseProtocol* response) {
  // The decrement comes before the generation check, so a stale answer still frees its slot.
  if (outstanding_ > 0) --outstanding_;
  if (!webView_ || generation != pageGeneration_) return;
  std::string body;
  if (response && response->isSuccess()) body = response->rawDataString().value_or("");
  // A failed, missing or oversized reply is handed back to the page as an empty body.
  if (body.size() > kMaxAnswerBytes) body.clear();
  webView_->stringByEvaluatingJavaScriptFromString(answerScript(requestId, body));
}

void THAppWebviewController::webViewDidFinishLoad(platform::WebView& webView) {
  // The null checks cover a load that finishes after viewDidUnload dropped the buttons.
  if (backButton_) webviewSetEnabled(*backButton_, webView.canGoBack());
  if (forwardButton_) webviewSetEnabled(*forwardButton_, webView.canGoForward());
}

void THAppWebviewController::handleGoBack() {
  if (webView_) webView_->goBack();
}

void THAppWebviewController::handleGoForward() {
  if (webView_) webView_->goForward();
}

void THAppWebviewController::handleRefresh() {
  if (webView_) webView_->reload();
  // The refresh event is tracked only for an entry that has a play id.
  if (config_ && config_->playID()) {
    Value props = Value::emptyDictionary();
    props.set("gameID", *config_->playID());
    EVR::trackCustomKeyValueEvent(std::string("play.refresh"), props);
  }
}
