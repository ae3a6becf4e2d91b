/*
 * Queues plain HTTP requests as items, each with its own loader whose delegate is the manager.
 * Waiting items start in list order while fewer than maxConcurrentCount are running. Each loader
 * outcome goes through finish, which frees the slot, tells the item's caller, drops the item and
 * starts the next one. Cancelling removes items without telling the caller.
 */
#include "SNSLib/Request/SNSHttpRequestManager.h"

#include <algorithm>

#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "platform/foundation/ClassRegistry.h"

namespace {
std::shared_ptr<SNSHttpRequestManager>& httpRequestManagerInstance() {
  static std::shared_ptr<SNSHttpRequestManager> s;
  return s;
}
}  // namespace

std::shared_ptr<SNSHttpRequestManager> SNSHttpRequestManager::sharedRequestManager() {
  if (!httpRequestManagerInstance()) httpRequestManagerInstance() = std::make_shared<SNSHttpRequestManager>();
  return httpRequestManagerInstance();
}

void SNSHttpRequestManager::resetForTesting() {
  if (auto m = httpRequestManagerInstance()) {
    for (const auto& item : m->requestItems_) {
      if (item->running && item->loader) item->loader->close();
    }
  }
  httpRequestManagerInstance().reset();
}

std::shared_ptr<SNSLoader> SNSHttpRequestManager::loader() const {
  registerRequestFrameworkClasses();
  return platform::ClassRegistry::shared().create<SNSLoader>("SNSURLLoader");
}

void SNSHttpRequestManager::requestURL(const std::string& url, const std::string& method, const platform::Value& param,
                                       std::optional<std::string> cookies, std::shared_ptr<SNSLoaderDelegate> delegate,
                                       SNSRequestProtocol::RedirectCheck redirectCheck) {
  auto item = std::make_shared<SNSHttpRequestItem>();
  // A null loader is tolerated: the item is queued, but nextRequestItem never picks it.
  item->loader = loader();
  // The loader holds the manager weakly as its delegate, so the loader's callbacks land in the
  // methods below.
  if (item->loader) item->loader->setDelegate(weak_from_this());
  // The item holds the caller strongly until the request ends or is cancelled.
  item->delegate = std::move(delegate);
  item->requestProtocol = std::make_shared<SNSRequestProtocol>();
  item->requestProtocol->setUrl(url);
  item->requestProtocol->setMethod(method);
  item->requestProtocol->setParam(param);
  item->requestProtocol->setCookies(std::move(cookies));
  item->requestProtocol->setRedirectCheck(std::move(redirectCheck));
  addRequestItem(item);
  // Starts this item only if a slot is free and no earlier waiting item comes first.
  requestNextItem();
}

void SNSHttpRequestManager::requestURL(const std::string& url, std::shared_ptr<SNSLoaderDelegate> delegate,
                                       SNSRequestProtocol::RedirectCheck redirectCheck) {
  requestURL(url, "GET", platform::Value(), std::nullopt, std::move(delegate), std::move(redirectCheck));
}

std::shared_ptr<SNSHttpRequestItem> SNSHttpRequestManager::requestItemWithLoader(const SNSLoader& loader) const {
  for (const auto& item : requestItems_) {
    // Matched by the identity of the loader object.
    if (item->loader.get() == &loader) return item;
  }
  return nullptr;
}

std::shared_ptr<SNSHttpRequestItem> SNSHttpRequestManager::nextRequestItem() const {
  for (const auto& item : requestItems_) {
    // A candidate is not running, and its loader exists, is idle and has no request protocol yet.
    if (item->loader && !item->running && item->loader->idle() && !item->loader->requestProtocol()) return item;
  }
  return nullptr;
}

void SNSHttpRequestManager::addRequestItem(const std::shared_ptr<SNSHttpRequestItem>& item) {
  // Adding the same item twice keeps a single entry.
  if (std::find(requestItems_.begin(), requestItems_.end(), item) == requestItems_.end()) requestItems_.push_back(item);
}

void SNSHttpRequestManager::removeRequestItem(const std::shared_ptr<SNSHttpRequestItem>& item) {
  std::erase(requestItems_, item);
}

void SNSHttpRequestManager::requestNextItem() {
  // Starts at most one item per call, and each finish or cancel calls it again. With a limit of 4
  // and 5 requests, the fifth waits until one of the first four ends.
  if (currentConcurrentCount_ >= maxConcurrentCount_) return;
  auto item = nextRequestItem();
  if (!item) return;
  item->running = true;
  // Counted before sending, so a loader that reports back during sendDataWithProtocol releases a
  // slot it already holds.
  ++currentConcurrentCount_;
  item->loader->sendDataWithProtocol(item->requestProtocol);
}

template <typename Report>
void SNSHttpRequestManager::finish(SNSLoader& loader, Report report) {
  // Keeps the manager alive while the caller's callback runs, in case that callback drops the last
  // other reference.
  auto keepAlive = shared_from_this();
  auto item = requestItemWithLoader(loader);
  // Callbacks from loaders no longer in the list, such as cancelled ones, are ignored, which is
  // why a cancelled request reports nothing.
  if (!item) return;
  if (currentConcurrentCount_ > 0) --currentConcurrentCount_;
  item->running = false;
  // The caller hears the outcome before the item is removed and the next one is started.
  if (item->delegate) report(*item->delegate);
  removeRequestItem(item);
  requestNextItem();
}

void SNSHttpRequestManager::loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) {
  finish(loader, [&](SNSLoaderDelegate& d) { d.loaderDidCompletedWithData(loader, data); });
}

void SNSHttpRequestManager::loaderDidError(SNSLoader& loader) {
  finish(loader, [&](SNSLoaderDelegate& d) { d.loaderDidError(loader); });
}

bool SNSHttpRequestManager::loaderDidTimeout(SNSLoader& loader) {
  finish(loader, [&](SNSLoaderDelegate& d) { d.loaderDidTimeout(loader); });
  // Returns true whatever happens.
  return true;
}

bool SNSHttpRequestManager::loaderBytesLoaded(SNSLoader& loader, int64_t loaded, int64_t total) {
  auto item = requestItemWithLoader(loader);
  // Progress is forwarded without touching the slot.
  if (item && item->delegate) item->delegate->loaderBytesLoaded(loader, loaded, total);
  return true;
}

template <typename Matches>
void SNSHttpRequestManager::cancelItems(Matches matches) {
  // Matches are collected first, so removing them does not disturb the loop over requestItems_.
  std::vector<std::shared_ptr<SNSHttpRequestItem>> matched;
  for (const auto& item : requestItems_) {
    if (matches(*item)) matched.push_back(item);
  }
  for (const auto& item : matched) {
    removeRequestItem(item);
    // Only a running item holds a slot; a waiting one is just removed. Because the item is removed
    // first, any callback that close() triggers finds no item.
    if (item->running) {
      item->running = false;
      item->loader->close();
      if (currentConcurrentCount_ > 0) --currentConcurrentCount_;
      requestNextItem();
    }
  }
}

void SNSHttpRequestManager::cancelAllRequestWithDelegate(const std::shared_ptr<SNSLoaderDelegate>& delegate) {
  // Compares caller pointers, so only requests made with that same delegate object are cancelled.
  cancelItems([&](const SNSHttpRequestItem& item) { return item.delegate == delegate; });
}

void SNSHttpRequestManager::cancelRequestWithURL(const std::string& url,
                                                 const std::shared_ptr<SNSLoaderDelegate>& delegate) {
  cancelItems(
      [&](const SNSHttpRequestItem& item) { return item.delegate == delegate && item.requestProtocol->url() == url; });
}
