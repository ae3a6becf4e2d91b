#include "app/shell/extras/THAppRecommendViewController.h"

#include <mutex>

#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/URL.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// Guards the host string; pageURL takes this lock itself instead of calling webHost.
platform::Immortal<std::mutex> gRecommendHostMutex;
platform::Immortal<std::string> gRecommendWebHost{THAppRecommendViewController::kDefaultWebHost};

constexpr int64_t kRecommendBackTag = 7290;

}  // namespace

void THAppRecommendViewController::setWebHost(const std::string& host) {
  std::lock_guard lock(*gRecommendHostMutex);
  *gRecommendWebHost = host;
}

std::string THAppRecommendViewController::webHost() {
  std::lock_guard lock(*gRecommendHostMutex);
  return *gRecommendWebHost;
}

std::string THAppRecommendViewController::pageURL() {
  std::lock_guard lock(*gRecommendHostMutex);
  return "http://" + *gRecommendWebHost + kPagePath;
}

bool THAppRecommendViewController::isStoreLink(const std::string& url) {
  auto parsed = platform::URL::parse(url);
  if (!parsed || !parsed->isHTTP()) return false;
  const std::string& host = parsed->host();
  const std::string store = kStoreHost;
  // Matches the store host itself or a subdomain. "a.itunes.apple.com" passes because the
  // character before the suffix is a dot, while "xitunes.apple.com" fails; host.size() >
  // store.size() keeps that index in range.
  return host == store ||
         (host.size() > store.size() && host.compare(host.size() - store.size(), store.size(), store) == 0 &&
          host[host.size() - store.size() - 1] == '.');
}

std::string THAppRecommendViewController::storeURL(const std::string& url) {
  // Only the scheme changes: the rest of the link stays as the page gave it.
  const size_t colon = url.find(':');
  return std::string(kStoreScheme) + url.substr(colon);
}

void THAppRecommendViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, "精品推荐", "返回", kRecommendBackTag);
  // The back handler holds a weak pointer, so the button does not keep the screen alive; once the
  // screen is gone a tap does nothing.
  std::weak_ptr<THAppRecommendViewController> weak =
      std::static_pointer_cast<THAppRecommendViewController>(shared_from_this());
  back->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        auto screen = weak.lock();
        if (screen && screen->navigationController()) screen->navigationController()->popViewControllerAnimated(true);
      },
      platform::ControlEvents::TouchUpInside);
  // The web view fills the area under the 44-point header, and the 20-point indicator is centred
  // in the whole view.
  webView_ = std::make_shared<platform::WebView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44});
  root->addSubview(webView_);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
      platform::Rect{(bounds.size.width - 20) / 2, (bounds.size.height - 20) / 2, 20, 20});
  loadingIndicator_->setHidesWhenStopped(true);
  root->addSubview(loadingIndicator_);
}

void THAppRecommendViewController::viewDidLoad() {
  loadingIndicator_->setHidden(false);
  loadingIndicator_->startAnimating();
  // The delegate is set before loading, so the first request already goes through the link check.
  webView_->setDelegate(std::static_pointer_cast<THAppRecommendViewController>(shared_from_this()));
  webView_->loadRequest(pageURL());
}

// The screen draws its own header.
void THAppRecommendViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THAppRecommendViewController::viewDidUnload() {
  // With the indicator dropped, webViewDidFinishLoad returns early if a load ends after unload.
  webView_.reset();
  loadingIndicator_.reset();
}

bool THAppRecommendViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView&,
                                                                                   const std::string& url,
                                                                                   platform::WebViewNavigationType) {
  if (url == pageURL()) return true;
  // Answering false keeps the web view from loading a store link once the platform has been asked
  // to open it.
  if (isStoreLink(url)) {
    platform::Application::sharedApplication()->openURL(storeURL(url));
    return false;
  }
  auto parsed = platform::URL::parse(url);
  // URLs that fail to parse, and schemes other than http and https, are refused.
  return parsed && parsed->isHTTP();
}

void THAppRecommendViewController::webViewDidFinishLoad(platform::WebView&) {
  if (!loadingIndicator_) return;
  loadingIndicator_->stopAnimating();
  loadingIndicator_->setHidden(true);
}
