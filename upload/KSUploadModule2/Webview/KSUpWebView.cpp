/*
 * Loads a page in an off-screen web view on the main run loop. When the load finishes, it cuts the
 * first table out of the page's HTML and keeps the rows that follow two labels as the public
 * address and the DNS server address. Each load replaces the previous web view, and a stored value
 * stays unchanged when its label is absent.
 */
#include "upload/KSUploadModule2/Webview/KSUpWebView.h"

#include "platform/foundation/RunLoop.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"

std::shared_ptr<KSUpWebView> KSUpWebView::create() { return std::shared_ptr<KSUpWebView>(new KSUpWebView()); }

KSUpWebView::~KSUpWebView() {
  // The delegate is detached first so the view no longer reports to an object being destroyed.
  if (webView_) {
    webView_->setDelegate({});
    webView_->stopLoading();
  }
}

void KSUpWebView::loadUrl(const std::string& url) {
  if (url.empty()) return;
  std::weak_ptr<KSUpWebView> weak = weak_from_this();
  // Hops to the main run loop holding only a weak reference, so a probe destroyed before the task
  // runs is skipped.
  platform::RunLoop::main()->post([weak, url] {
    if (auto self = weak.lock()) self->getHtmlStr(url);
  });
}

void KSUpWebView::getHtmlStr(const std::string& url) {
  ksupLog(2, "[Upload] loadwebView start %s", url.c_str());
  // cancel() always clears webView_, so every load builds a new view.
  cancel();
  if (!webView_) {
    webView_ = std::make_shared<platform::WebView>(platform::Rect{0, 0, 0, 0});
    webView_->setDelegate(weak_from_this());
  }
  // GET, no cookies, local cache ignored, 60-second time-out: the web view's own request.
  webView_->loadRequest(url);
}

void KSUpWebView::cancel() {
  if (!webView_) return;
  webView_->setDelegate({});
  webView_->stopLoading();
  webView_.reset();
}

std::optional<std::string> KSUpWebView::getIpInfo(const std::string& label, const std::string& table) {
  if (label.empty() || table.empty()) return std::nullopt;
  const size_t at = table.find(label);
  if (at == std::string::npos) return std::nullopt;
  const std::string rest = table.substr(at);
  const size_t end = rest.find("</tr>");
  return end == std::string::npos ? rest : rest.substr(0, end);
}

void KSUpWebView::updateIp(const std::string& table) {
  if (auto row = getIpInfo("您的ip为", table)) ip_ = row;
}

void KSUpWebView::updateLocalDnsIP(const std::string& table) {
  if (auto row = getIpInfo("Local DNS IP", table)) localDnsIp_ = row;
}

void KSUpWebView::webViewDidFinishLoad(platform::WebView& webView) {
  const std::string html = webView.stringByEvaluatingJavaScriptFromString("document.documentElement.innerHTML");
  ksupLog(2, "[Upload] loadwebView html:%s", html.c_str());
  const size_t open = html.find("<table");
  const size_t close = html.find("</table>");
  // Without both tags nothing is logged. Tags in the wrong order skip the update but still log the
  // earlier values.
  if (open == std::string::npos || close == std::string::npos) return;
  if (open < close) {
    const std::string table = html.substr(open, close - open);
    updateIp(table);
    updateLocalDnsIP(table);
  }
  ksupLog(2, "[Upload] loadwebView Success%s, %s", localDnsIp_ ? localDnsIp_->c_str() : "(null)",
          ip_ ? ip_->c_str() : "(null)");
}

void KSUpWebView::webViewDidFailLoadWithError(platform::WebView&, const platform::ErrorInfo& error) {
  ksupLog(0, "[Upload] loadwebView Fail %s, errorcode:%lld", error.localizedDescription.c_str(),
          static_cast<long long>(error.code));
}
