/*
 * Builds a full-size web view, loads the local page into it once the view has loaded, and drops
 * the view on unload or a memory warning.
 */
#include "app/together/THOfflineAppViewController.h"

#include <filesystem>

#include "platform/foundation/URL.h"

void THOfflineAppViewController::loadView() {
  ViewController::loadView();
  webView_ = std::make_shared<platform::WebView>(view()->bounds());
  view()->addSubview(webView_);
}

void THOfflineAppViewController::viewDidLoad() {
  if (!localeFilePath_ || !webView_) return;
  std::error_code ec;
  // The error_code form keeps a missing or unreadable path from throwing; such a path loads
  // nothing.
  if (std::filesystem::is_regular_file(*localeFilePath_, ec))
    webView_->loadRequest(platform::URL::fileURL(*localeFilePath_).string());
}

void THOfflineAppViewController::viewDidUnload() {
  webView_.reset();
}

void THOfflineAppViewController::didReceiveMemoryWarning() {
  ViewController::didReceiveMemoryWarning();
  webView_.reset();
}
