#pragma once
// A web page in a view, without a browser engine: the view keeps the request it loads and its
// history, asks its delegate before every load, and reports start, finish and failure. What the
// page does is played by the host or a test: it finishes or fails the load, follows a link (as a
// page's script does when it talks to the app through URLs), from the main document or from a
// sub-frame, and answers scripts evaluated in the page (every script is recorded).
//
// The delegate learns of each navigation which frame it is for (the main document or a
// sub-frame) and which page started it, so that a script bridge can take commands only from its
// own page. The page shown is the document whose load finished last: a load that is pending,
// failed or stopped leaves the previous document in place, and it is that document whose links
// and scripts navigate.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ErrorInfo.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;
class WebView;

enum class WebViewNavigationType : int32_t {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

// One navigation the delegate is asked about.
struct WebNavigation {
  std::string url;
  WebViewNavigationType type = WebViewNavigationType::Other;
  // True when the main document navigates; false for a sub-frame (an embedded page).
  bool mainFrame = true;
  // The main document the navigation belongs to: the URL being loaded for a main-frame
  // navigation, the page shown for a sub-frame's.
  std::string mainDocumentURL;
  // The page whose link or script started it (the document shown or the sub-frame's page); empty
  // when the app started it (a load, a reload, going back or forward).
  std::string sourceURL;
  bool isFromPage() const { return !sourceURL.empty(); }
};

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before every navigation; the default asks the short form below.
  virtual bool webViewShouldStartLoad(WebView& webView, const WebNavigation& navigation) {
    return webViewShouldStartLoadWithRequestNavigationType(webView, navigation.url, navigation.type);
  }
  virtual bool webViewShouldStartLoadWithRequestNavigationType(WebView& webView, const std::string& url,
                                                               WebViewNavigationType type) {
    (void)webView, (void)url, (void)type;
    return true;
  }
  virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
  virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
  virtual void webViewDidFailLoadWithError(WebView& webView, const ErrorInfo& error) { (void)webView, (void)error; }
};

class WebView : public View {
 public:
  // The error of a load stopped before it finished.
  static constexpr int64_t kCancelledErrorCode = -999;

  WebView();
  explicit WebView(const Rect& frame);

  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

  // Loads a URL (the delegate may refuse it). Answers whether the load started.
  bool loadRequest(const std::string& url);
  bool loadHTMLString(const std::string& html, const std::string& baseURL);
  // The URL being shown or loaded (empty before the first load).
  const std::string& request() const { return request_; }
  // The document shown: the URL of the load that finished last (empty before any finished). A
  // pending, failed or stopped load does not change it.
  const std::string& documentURL() const { return document_; }
  const std::string& html() const { return html_; }
  bool isLoading() const { return loading_; }
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < static_cast<int64_t>(history_.size()); }
  void goBack();
  void goForward();
  void reload();
  void stopLoading();
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool v) { scalesPageToFit_ = v; }
  const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

  // Recorded, and answered by the script handler ("" without one).
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  void setScriptHandler(std::function<std::string(const std::string& script)> handler) {
    scriptHandler_ = std::move(handler);
  }

  // --- The page's side (the host or a test).
  void finishLoad();
  void failLoad(const ErrorInfo& error);
  // The page navigates (a link, a form, a script setting the location): the delegate is asked and,
  // when it agrees, the URL loads. Answers the delegate's answer.
  bool navigateFromPage(const std::string& url, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
  // A sub-frame showing `frameURL` inside the page navigates itself: the delegate is asked; an
  // accepted load changes neither the main page nor the history (it is listed in subframeLoads).
  bool navigateFromSubframe(const std::string& frameURL, const std::string& url,
                            WebViewNavigationType type = WebViewNavigationType::LinkClicked);
  const std::vector<std::string>& subframeLoads() const { return subframeLoads_; }

 protected:
  void appendDescription(std::string& line) const override;

 private:
  bool start(const std::string& url, WebViewNavigationType type, bool record, const std::string& source);
  bool ask(const WebNavigation& navigation);

  std::weak_ptr<WebViewDelegate> delegate_;
  std::string request_;
  std::string document_;
  std::string html_;
  bool loading_ = false;
  std::vector<std::string> history_;
  int64_t index_ = -1;
  bool scalesPageToFit_ = false;
  std::shared_ptr<ScrollView> scrollView_;
  std::vector<std::string> scripts_;
  std::vector<std::string> subframeLoads_;
  std::function<std::string(const std::string&)> scriptHandler_;
};

}  // namespace platform
