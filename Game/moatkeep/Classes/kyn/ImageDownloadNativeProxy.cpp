/*
 * Keeps one process-wide adapter factory and the set of proxies waiting for an answer. Each proxy
 * takes its adapter from the factory when it is built. execute enters the proxy in the pending set
 * and hands it to the adapter. Either notify call, or the destructor, takes it out of the set
 * before anything else runs. cancelAll empties the set before calling anyone, so owners that
 * delete their proxies during it only touch the emptied set.
 */
#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"

#include <map>
#include <set>
#include <vector>

namespace {

struct ImageProxyGlobals {
  ImageDownloadNativeProxy::AdapterFactory factory;
  std::set<ImageDownloadNativeProxy*> pending;
};

ImageProxyGlobals& imageProxyGlobals() {
  // Allocated once and never freed, so proxies destroyed late in process exit still find the set
  // to erase themselves from.
  static auto* globals = new ImageProxyGlobals();
  return *globals;
}

}  // namespace

void ImageDownloadNativeProxy::setAdapterFactory(AdapterFactory factory) {
  imageProxyGlobals().factory = std::move(factory);
}

size_t ImageDownloadNativeProxy::pendingCount() {
  return imageProxyGlobals().pending.size();
}

void ImageDownloadNativeProxy::cancelAll() {
  auto pending = std::move(imageProxyGlobals().pending);
  // A moved-from set is valid but not guaranteed empty, so it is cleared explicitly.
  imageProxyGlobals().pending.clear();
  // Stop each download once, in URL order, then let the owners go (they may delete their proxies).
  std::map<std::string, ImageDownloadAdapter*> downloads;
  for (ImageDownloadNativeProxy* proxy : pending) {
    // Keyed by URL, so two proxies for the same URL lead to a single adapter cancel (emplace keeps
    // the first).
    if (proxy->adapter_) downloads.emplace(proxy->url_, proxy->adapter_.get());
  }
  for (const auto& [url, adapter] : downloads) adapter->cancel(url);
  for (ImageDownloadNativeProxy* proxy : pending) proxy->cancel();
}

ImageDownloadNativeProxy::ImageDownloadNativeProxy(std::string url) : url_(std::move(url)) {
  // Without an installed factory the proxy has no adapter, and execute fails at once with code 1.
  if (auto& factory = imageProxyGlobals().factory) adapter_ = factory();
}

ImageDownloadNativeProxy::~ImageDownloadNativeProxy() {
  imageProxyGlobals().pending.erase(this);
  if (adapter_) adapter_->detach();
}

void ImageDownloadNativeProxy::execute() {
  if (!adapter_) {
    notifyFailure(1, kFailureMessage);
    return;
  }
  // Pending before asking: a cached picture is answered inside the request.
  imageProxyGlobals().pending.insert(this);
  adapter_->downloadImage(url_, this);
}

void ImageDownloadNativeProxy::notifySuccess(const std::string& path) {
  // Erased before the callback runs, because the callback may delete this proxy.
  imageProxyGlobals().pending.erase(this);
  if (success_) success_(path, userData_);
}

void ImageDownloadNativeProxy::notifyFailure(int code, const std::string& message) {
  imageProxyGlobals().pending.erase(this);
  if (failure_) failure_(code, message, userData_);
}

void ImageDownloadNativeProxy::cancel() {
  if (adapter_) adapter_->detach();
  if (cancelled_) cancelled_(userData_);
}
