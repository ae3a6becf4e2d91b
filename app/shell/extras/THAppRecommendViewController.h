#pragma once
// THAppRecommendViewController: the page that recommends other apps ("/homepage/app.html" on the
// app's web host, plain HTTP). Links into the platform's app store leave the app: their scheme
// becomes "itms-appss" and the platform opens them; every other http or https link loads inside
// the page, and other schemes load nowhere. A store link is one whose host is the store's web
// host (or under it), whatever its path or query say. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform {
class ActivityIndicatorView;
}

class THAppRecommendViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr const char* kClassName = "THAppRecommendViewController";
  static constexpr const char* kPagePath = "/homepage/app.html";
  static constexpr const char* kDefaultWebHost = "www.twynhome.com";
  static constexpr const char* kStoreHost = "itunes.apple.com";
  static constexpr const char* kStoreScheme = "itms-appss";

  // The app's web host ("host" or "host:port"); a setting, kDefaultWebHost unless changed.
  static void setWebHost(const std::string& host);
  static std::string webHost();
  static std::string pageURL();
  // Whether the URL leads into the store, and the URL the platform opens for it.
  static bool isStoreLink(const std::string& url);
  static std::string storeURL(const std::string& url);

  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }

  // WebViewDelegate
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const std::string& url,
                                                       platform::WebViewNavigationType type) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
};
