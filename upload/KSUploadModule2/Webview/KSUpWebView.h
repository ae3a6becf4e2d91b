#pragma once
// Address probe: loads a network-diagnosis page in an invisible web view and keeps the table rows
// that show the device's public address ("您的ip为") and its DNS server's ("Local DNS IP"), as
// raw row fragments. Works on the main thread; loadUrl() may be called from any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebView.h"

class KSUpWebView : public platform::WebViewDelegate, public std::enable_shared_from_this<KSUpWebView> {
 public:
  static constexpr double kLoadTimeoutSeconds = 60.0;
  // The diagnosis page (a deployment value: a plain-HTTP page that prints both addresses).
  static constexpr const char* kDiagnosticPageUrl = "http://netdiag.twynhome.invalid/";

  static std::shared_ptr<KSUpWebView> create();
  ~KSUpWebView() override;

  void loadUrl(const std::string& url);
  void getHtmlStr(const std::string& url);
  void cancel();
  void updateIp(const std::string& table);
  void updateLocalDnsIP(const std::string& table);
  static std::optional<std::string> getIpInfo(const std::string& label, const std::string& table);

  const std::optional<std::string>& localDnsIp() const { return localDnsIp_; }
  const std::optional<std::string>& ip() const { return ip_; }
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::ErrorInfo& error) override;

 private:
  KSUpWebView() = default;
  std::shared_ptr<platform::WebView> webView_;
  std::optional<std::string> localDnsIp_;
  std::optional<std::string> ip_;
};
