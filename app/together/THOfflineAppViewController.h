#pragma once
// THOfflineAppViewController: a bare screen showing one local page (a file inside an offline app's
// folder). A memory warning or an unload drops the web view.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class THOfflineAppViewController : public platform::ViewController {
 public:
  static constexpr const char* kClassName = "THOfflineAppViewController";

  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;
  void didReceiveMemoryWarning() override;

  const std::optional<std::string>& localeFilePath() const { return localeFilePath_; }
  void setLocaleFilePath(std::optional<std::string> path) { localeFilePath_ = std::move(path); }
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::optional<std::string> localeFilePath_;
};
