/*
 * Runs a web view without an engine by funnelling every main-frame navigation through start().
 * start() asks the delegate through ask(), cancels any pending load, sets the request, records it
 * in the history when asked to, and reports the start. The host or a test then calls finishLoad or
 * failLoad, and only finishLoad turns the request into the shown document. Later page navigations
 * name that document as their source. The history is a list with the cursor index_, and going
 * back, going forward and reloading replay an entry without recording it.
 */
#include "platform/ui/WebView.h"

#include "platform/ui/ScrollView.h"

namespace platform {

WebView::WebView() : WebView(Rect()) {}

WebView::WebView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  scrollView_ = std::make_shared<ScrollView>(bounds());
  scrollView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  addSubview(scrollView_);
}

bool WebView::ask(const WebNavigation& navigation) {
  auto d = delegate();
  // With no delegate, every navigation is allowed.
  return !d || d->webViewShouldStartLoad(*this, navigation);
}

bool WebView::start(const std::string& url, WebViewNavigationType type, bool record, const std::string& source) {
  auto keep = shared();
  // The delegate sees a main-frame navigation whose main document is the URL itself; a refusal
  // leaves the current load, request and history untouched.
  if (!ask(WebNavigation{url, type, true, url, source})) return false;
  // A pending load is cancelled first, so the delegate hears its failure before the new start.
  if (loading_) stopLoading();
  request_ = url;
  if (record) {
    // Recording after going back drops the forward entries: with history [a,b,c] and index 0,
    // loading d keeps [a], appends d and sets index to 1.
    if (index_ + 1 < static_cast<int64_t>(history_.size())) history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back(url);
    index_ = static_cast<int64_t>(history_.size()) - 1;
  }
  loading_ = true;
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  return true;
}

bool WebView::loadRequest(const std::string& url) {
  html_.clear();
  return start(url, WebViewNavigationType::Other, true, {});
}

bool WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  // The HTML is kept only after start succeeds, so a refused load leaves the previous HTML in
  // place.
  if (!start(baseURL.empty() ? "about:blank" : baseURL, WebViewNavigationType::Other, true, {})) return false;
  html_ = html;
  return true;
}

void WebView::goBack() {
  if (!canGoBack()) return;
  // The cursor moves only when the delegate accepts the load.
  if (start(history_[static_cast<size_t>(index_ - 1)], WebViewNavigationType::BackForward, false, {})) index_--;
}

void WebView::goForward() {
  if (!canGoForward()) return;
  if (start(history_[static_cast<size_t>(index_ + 1)], WebViewNavigationType::BackForward, false, {})) index_++;
}

void WebView::reload() {
  if (request_.empty()) return;
  start(request_, WebViewNavigationType::Reload, false, {});
}

void WebView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  // A pending load that is stopped is reported as failed, with the cancelled code.
  if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, ErrorInfo{"NSURLErrorDomain", kCancelledErrorCode, "cancelled"});
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  scripts_.push_back(script);
  return scriptHandler_ ? scriptHandler_(script) : std::string();
}

void WebView::finishLoad() {
  if (!loading_) return;
  auto keep = shared();
  loading_ = false;
  // Only a finished load changes the document shown.
  document_ = request_;
  if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::failLoad(const ErrorInfo& error) {
  if (!loading_) return;
  auto keep = shared();
  loading_ = false;
  if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

bool WebView::navigateFromPage(const std::string& url, WebViewNavigationType type) {
  // The page that starts it is the document shown, not one still loading (before the first
  // finished load: a blank page).
  std::string source = document_.empty() ? "about:blank" : document_;
  if (!start(url, type, true, source)) return false;
  html_.clear();
  return true;
}

bool WebView::navigateFromSubframe(const std::string& frameURL, const std::string& url, WebViewNavigationType type) {
  auto keep = shared();
  std::string page = document_.empty() ? "about:blank" : document_;
  if (!ask(WebNavigation{url, type, false, page, frameURL.empty() ? "about:blank" : frameURL})) return false;
  // Accepted sub-frame loads are only listed; the request, history and loading state stay as they
  // were.
  subframeLoads_.push_back(url);
  return true;
}

void WebView::appendDescription(std::string& line) const {
  if (!request_.empty()) line += " url=" + quoted(request_);
  if (loading_) line += " loading";
}

}  // namespace platform
