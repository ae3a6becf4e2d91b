/*
 * Runs requests through one shared dispatcher. send() makes a request protocol and a loader by
 * class name, files an SNSRequestItem, lets the plug-ins refuse it, and hands it to the loader.
 * The loader reports back through the SNSLoaderDelegate methods. These find the item by its
 * loader, mark it finished, build a response, fill or read the cache, and tell the delegate or a
 * block. Ended items stay in items_ until the removal timer drops them. The class names come from
 * process-wide settings that each dispatcher copies when it is built.
 */
#include "SNSLib/Request/SNSRequestService.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/KYNLoader.h"
#include "SNSLib/Request/OrvoLoader.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/OrvoTransResponseProtocol.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Request/SNSResponseCache.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Request/SNSURLLoader.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// Process-wide class names under a mutex; a change reaches only dispatchers constructed after it,
// since the constructor copies them.
struct Settings {
  std::mutex mutex;
  std::string loader = "OrvoLoader";
  std::string requestProtocol = "OrvoTransRequestProtocol";
  std::string responseProtocol = "OrvoTransResponseProtocol";
};
Settings& settings() {
  static Settings s;
  return s;
}

// The shared dispatcher: made on first use by sharedService() and dropped by resetForTesting().
std::shared_ptr<SNSRequestService>& instance() {
  static std::shared_ptr<SNSRequestService> s;
  return s;
}

template <typename Base>
std::shared_ptr<Base> make(const std::string& name) {
  // Registering first lets a name be looked up even before any dispatcher exists; callers check
  // the result for nullptr.
  registerRequestFrameworkClasses();
  return platform::ClassRegistry::shared().create<Base>(name);
}

template <typename Base>
bool setName(std::string Settings::*field, const std::string& name) {
  // A name is accepted only if it actually builds an object of Base; that object is thrown away.
  // The lock covers just the write.
  if (!make<Base>(name)) return false;
  std::lock_guard lock(settings().mutex);
  settings().*field = name;
  return true;
}

// The request's key, under the signed-in account when there is one: a reply for one account
// never answers another.
std::string cacheKey(const SNSRequestProtocol& request) {
  // Policy 1 keys on URL, method and parameters even when a cache identifier was given; other
  // policies use cacheIdentifier(), which falls back to the same path.
  std::string key = request.cachePolicy() == 1 ? request.uriCachePath() : request.cacheIdentifier();
  auto login = SNSLoginService::sharedService();
  const auto uin = login ? login->uin() : std::nullopt;
  // An empty uin counts as signed out, so the key gets no account prefix.
  if (uin && !uin->empty()) return SNSResponseCache::accountPrefix(*uin) + key;
  return key;
}

std::string urlOf(const SNSLoader& loader) {
  auto request = loader.requestProtocol();
  // "" when the loader has no request or the request has no URL; used only for log lines.
  return request && request->url() ? *request->url() : std::string();
}

}  // namespace

void registerRequestFrameworkClasses() {
  static std::once_flag once;
  // call_once keeps repeated calls from registering twice. These names are the ones the settings
  // and setName can refer to.
  std::call_once(once, [] {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerType<SNSLoader, KYNLoader>("KYNLoader");
    registry.registerType<SNSLoader, OrvoLoader>("OrvoLoader");
    registry.registerType<SNSLoader, SNSURLLoader>("SNSURLLoader");
    registry.registerType<SNSRequestProtocol, SNSRequestProtocol>("SNSRequestProtocol");
    registry.registerType<SNSRequestProtocol, OrvoTransRequestProtocol>("OrvoTransRequestProtocol");
    registry.registerType<SNSResponseProtocol, SNSResponseProtocol>("SNSResponseProtocol");
    registry.registerType<SNSResponseProtocol, OrvoTransResponseProtocol>("OrvoTransResponseProtocol");
  });
}

// Replies go to an in-memory cache until setResponseCache replaces it.
SNSRequestService::SNSRequestService() : cache_(std::make_shared<SNSMemoryResponseCache>()) {
  std::lock_guard lock(settings().mutex);
  requestProtocolClassname_ = settings().requestProtocol;
  responseProtocolClassname_ = settings().responseProtocol;
  loaderClassname_ = settings().loader;
}

std::shared_ptr<SNSRequestService> SNSRequestService::sharedService() {
  registerRequestFrameworkClasses();
  // Lazy and unsynchronized, which relies on main-thread-only use.
  if (!instance()) instance() = std::make_shared<SNSRequestService>();
  return instance();
}

void SNSRequestService::resetForTesting() {
  // Invalidating the pending removal timer stops it from running against a dispatcher that is
  // being dropped. Items still in the list are not told anything.
  if (instance() && instance()->removalTimer_) instance()->removalTimer_->invalidate();
  instance().reset();
  std::lock_guard lock(settings().mutex);
  settings().loader = "OrvoLoader";
  settings().requestProtocol = "OrvoTransRequestProtocol";
  settings().responseProtocol = "OrvoTransResponseProtocol";
}

bool SNSRequestService::setRequestServiceLoaderClassName(const std::string& name) {
  return setName<SNSLoader>(&Settings::loader, name);
}
bool SNSRequestService::setRequestProtocolClassName(const std::string& name) {
  return setName<SNSRequestProtocol>(&Settings::requestProtocol, name);
}
bool SNSRequestService::setResponseProtocolClassName(const std::string& name) {
  return setName<SNSResponseProtocol>(&Settings::responseProtocol, name);
}
std::string SNSRequestService::loaderClassNameSetting() {
  std::lock_guard lock(settings().mutex);
  return settings().loader;
}

std::shared_ptr<SNSLoader> SNSRequestService::requestLoader() const {
  // Each call builds a new object; a nullptr here makes send() return false before any item
  // exists.
  auto loader = make<SNSLoader>(loaderClassname_);
  if (!loader) TWYN_LOG_ERROR("SNSRequestService Cannot Init Loader");
  return loader;
}
std::shared_ptr<SNSRequestProtocol> SNSRequestService::requestProtocol() const {
  auto p = make<SNSRequestProtocol>(requestProtocolClassname_);
  if (!p) TWYN_LOG_ERROR("SNSRequestService Cannot Init Request Protocol");
  return p;
}
std::shared_ptr<SNSResponseProtocol> SNSRequestService::responseProtocol() const {
  auto p = make<SNSResponseProtocol>(responseProtocolClassname_);
  if (!p) TWYN_LOG_ERROR("SNSRequestService Cannot Init Response Protocol");
  return p;
}

// ---- sending

bool SNSRequestService::requestToURL(const std::string& url, std::optional<std::string> command,
                                     const std::string& method, const platform::Value& param, int32_t cachePolicy,
                                     std::optional<std::string> cacheIdentifier, Delegate delegate) {
  // The convenience overloads differ only in defaults: cache policy 0 and no cache identifier
  // unless given. Only requestToURLWithHandlers passes blocks; the others pass a delegate and null
  // blocks.
  return send(url, std::move(command), method, param, cachePolicy, std::move(cacheIdentifier), std::move(delegate),
              nullptr, nullptr);
}
bool SNSRequestService::requestToURL(const std::string& url, std::optional<std::string> command,
                                     const std::string& method, const platform::Value& param, Delegate delegate) {
  return send(url, std::move(command), method, param, 0, std::nullopt, std::move(delegate), nullptr, nullptr);
}
bool SNSRequestService::requestToURL(const std::string& url, const std::string& method, const platform::Value& param,
                                     Delegate delegate) {
  return send(url, std::nullopt, method, param, 0, std::nullopt, std::move(delegate), nullptr, nullptr);
}
bool SNSRequestService::postRequestToURL(const std::string& url, const platform::Value& param, Delegate delegate) {
  return send(url, std::nullopt, "POST", param, 0, std::nullopt, std::move(delegate), nullptr, nullptr);
}
bool SNSRequestService::postRequestToURL(const std::string& url, std::optional<std::string> command,
                                         const platform::Value& param, Delegate delegate) {
  return send(url, std::move(command), "POST", param, 0, std::nullopt, std::move(delegate), nullptr, nullptr);
}
bool SNSRequestService::postRequestToURL(const std::string& url, const platform::Value& param, int32_t cachePolicy,
                                         std::optional<std::string> cacheIdentifier, Delegate delegate) {
  return send(url, std::nullopt, "POST", param, cachePolicy, std::move(cacheIdentifier), std::move(delegate), nullptr,
              nullptr);
}
bool SNSRequestService::requestToURLWithHandlers(const std::string& url, const std::string& method,
                                                 const platform::Value& param, int32_t cachePolicy,
                                                 std::optional<std::string> cacheIdentifier, Block succHandler,
                                                 Block errHandler) {
  return send(url, std::nullopt, method, param, cachePolicy, std::move(cacheIdentifier), nullptr,
              std::move(succHandler), std::move(errHandler));
}

bool SNSRequestService::send(const std::string& url, std::optional<std::string> command, const std::string& method,
                             const platform::Value& param, int32_t cachePolicy,
                             std::optional<std::string> cacheIdentifier, Delegate delegate, Block success,
                             Block error) {
  auto request = requestProtocol();
  auto loader = requestLoader();
  // On failure nothing is filed and nobody is called back; the false return is the only signal.
  if (!request || !loader) return false;
  request->setUrl(url);
  request->setParam(param);
  request->setMethod(method);
  request->setCachePolicy(cachePolicy);
  request->setCacheIdentifier(std::move(cacheIdentifier));
  request->setCommand(std::move(command));

  auto item = std::make_shared<SNSRequestItem>();
  item->setLoader(loader);
  item->setRequestProtocol(request);
  item->setDelegate(std::move(delegate));
  item->setSuccessBlock(std::move(success));
  item->setErrorBlock(std::move(error));
  // The item is filed, and the loader's delegate set, before the plug-ins run and the loader
  // sends. That way a plug-in sees the item in items_, and any report from the loader finds it.
  items_.push_back(item);
  // The loader holds the dispatcher weakly, so a loader that outlives the dispatcher does not keep
  // it alive.
  loader->setDelegate(weak_from_this());

  bool refused = false;
  // The loop runs over a copy, so a plug-in that adds a plug-in does not invalidate it. Every
  // plug-in is asked, even after one has refused.
  for (const auto& plugin : std::vector(plugins_)) {
    if (plugin->serviceShouldSendWithItem(*this, item) == false) refused = true;
  }
  if (refused) {
    // A refused item leaves the list at once, its loader never sends, and its caller hears nothing
    // but the false return.
    removeRequestItem(item);
    return false;
  }
  loader->sendDataWithProtocol(request);
  for (const auto& plugin : std::vector(plugins_)) plugin->serviceDidSendWithItem(*this, item);
  return true;
}

void SNSRequestService::addPlugin(const std::shared_ptr<SNSRequestServicePlugin>& plugin) {
  // A null or already added plug-in is ignored; plug-ins are asked in the order they were added.
  if (!plugin || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) return;
  plugins_.push_back(plugin);
}

// ---- answers

std::shared_ptr<SNSRequestItem> SNSRequestService::itemWithLoader(const SNSLoader& loader) const {
  // Each loader carries one item; the one reporting is usually among the newest, while finished
  // items wait a second for their removal.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if ((*it)->loader().get() == &loader) return *it;
  }
  return nullptr;
}

void SNSRequestService::scheduleRemoval(const std::shared_ptr<SNSRequestItem>& item, double seconds) {
  // With seconds = 1.0 the item falls due one second from now. The multimap keeps several items
  // with the same due time, and an item scheduled twice is harmless because removal is idempotent.
  const auto due =
      platform::Clock::now() + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
  removals_.emplace(due, item);
  armRemovalTimer();
}

void SNSRequestService::armRemovalTimer() {
  if (removals_.empty()) {
    if (removalTimer_) removalTimer_->invalidate();
    removalTimer_.reset();
    return;
  }
  const platform::MonoTime first = removals_.begin()->first;
  // Already armed for the earliest due time, so there is nothing to change. An earlier entry
  // replaces the timer; a due time already past gives a zero delay.
  if (removalTimer_ && removalTimerFire_ == first) return;
  if (removalTimer_) removalTimer_->invalidate();
  const auto delay = std::max(platform::Duration::zero(), first - platform::Clock::now());
  // The timer holds the dispatcher weakly, so a pending removal does not keep it alive.
  std::weak_ptr<SNSRequestService> self = weak_from_this();
  removalTimerFire_ = first;
  removalTimer_ = platform::RunLoop::main()->postAfter(delay, [self] {
    if (auto service = self.lock()) service->removeDueItems();
  });
}

void SNSRequestService::removeDueItems() {
  // Clearing the fired timer first makes armRemovalTimer post a new one. Otherwise, if the timer
  // fires before its entry is due, the early return above would see the same fire time and no
  // timer would remain.
  removalTimer_.reset();
  const platform::MonoTime now = platform::Clock::now();
  // Removes every entry due by now, earliest first, then arms the timer for whatever is left.
  while (!removals_.empty() && removals_.begin()->first <= now) {
    auto item = removals_.begin()->second;
    removals_.erase(removals_.begin());
    removeRequestItem(item);
  }
  armRemovalTimer();
}

void SNSRequestService::removeRequestItem(const std::shared_ptr<SNSRequestItem>& item) {
  // Removes every copy of the pointer; an item no longer listed is left as is.
  std::erase(items_, item);
}

void SNSRequestService::loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) {
  auto item = itemWithLoader(loader);
  // A request that ended (answered, or withdrawn and told so) is not answered again.
  if (!item || item->finished()) return;
  // Marked finished before any plug-in or caller runs, so a report or cancel made from inside
  // those calls is ignored.
  item->setFinished(true);
  // Keeps this dispatcher alive until the method returns, even if a callback drops the shared
  // instance.
  auto keepAlive = shared_from_this();
  // Every plug-in is asked. A veto skips the response and the caching, but the item is still
  // removed later.
  bool vetoed = false;
  for (const auto& plugin : std::vector(plugins_)) {
    if (plugin->serviceShouldCompletedWithData(*this, data, item) == false) vetoed = true;
  }
  if (!vetoed) {
    auto response = responseProtocol();
    auto request = loader.requestProtocol();
    if (response) {
      response->setIsSuccess(true);
      response->setTime(item->time());
      response->setRawData(data);
      response->setReadFromCache(false);
      if (request) {
        response->setUrl(request->url());
        response->setRequestParam(request->param());
        // Caching happens before the second round of plug-ins, so a reply vetoed there is still
        // cached, under the signed-in account's key.
        if (request->cachePolicy() == 1 || request->cachePolicy() == 2) {
          if (cache_) cache_->cacheData(data, cacheKey(*request));
        }
      }
      // The body carries the couple's own data: its size only.
      TWYN_LOG_DEBUG("answer of {} bytes for {}", response->rawData() ? response->rawData()->size() : 0, urlOf(loader));
      for (const auto& plugin : std::vector(plugins_)) {
        if (plugin->serviceShouldCompletedWithProtocol(*this, response, item) == false) vetoed = true;
      }
      if (!vetoed) {
        // The delegate takes priority; block requests have no delegate, so they reach the success
        // block.
        if (auto delegate = item->delegate()) {
          delegate->requestServiceResponseWithProtocol(*this, response);
        } else if (item->successBlock()) {
          item->successBlock()(response);
        }
        for (const auto& plugin : std::vector(plugins_)) plugin->serviceDidCompleteWithProtocol(*this, response, item);
      }
    }
  }
  // Reached on every path past the guard, vetoed or not, so every answered item leaves the list
  // after kRemoveDelay.
  scheduleRemoval(item, kRemoveDelay);
}

void SNSRequestService::loaderDidError(SNSLoader& loader) {
  auto item = itemWithLoader(loader);
  if (!item || item->finished()) return;
  item->setFinished(true);
  // Same lifetime guard as in loaderDidCompletedWithData.
  auto keepAlive = shared_from_this();
  auto response = responseProtocol();
  auto request = loader.requestProtocol();
  if (response) {
    if (request) {
      response->setRequestParam(request->param());
      response->setUrl(request->url());
    }
    // The loader's code is recorded even when the cache supplies the answer.
    response->setErrorCode(loader.code());
    std::optional<platform::Data> cached;
    std::string key;
    if (request && (request->cachePolicy() == 1 || request->cachePolicy() == 2) && cache_) {
      key = cacheKey(*request);
      // For uin "123", policy 2 and identifier "feed", the lookup key is the account prefix for
      // "123" followed by "feed": the same key a successful reply was stored under.
      cached = cache_->resourceWithUrl(key);
    }
    if (cached) {
      response->setIsSuccess(true);
      response->setReadFromCache(true);
      response->setRawData(*cached);
      // A cache hit reports as a success read from the cache, with time 0 and the account-prefixed
      // key as its cache identifier.
      response->setTime(0);
      response->setCacheIdentifier(key);
      if (auto delegate = item->delegate()) {
        delegate->requestServiceResponseWithProtocol(*this, response);
      } else if (auto block = item->successBlock()) {
        block(response);
      }
      // The success block is dropped once it has run.
      item->setSuccessBlock(nullptr);
    } else {
      response->setIsSuccess(false);
      // A delegate hears a failure through its usual answer method and has to check isSuccess; a
      // block request gets its error block, which is then dropped.
      if (auto delegate = item->delegate()) {
        delegate->requestServiceResponseWithProtocol(*this, response);
      } else if (auto block = item->errorBlock()) {
        block(response);
        item->setErrorBlock(nullptr);
      }
    }
  }
  scheduleRemoval(item, kRemoveDelay);
}

bool SNSRequestService::loaderDidTimeout(SNSLoader& loader) {
  TWYN_LOG_WARN("SNSRequestService Timeout with URL:\n{}", urlOf(loader));
  // Only logs; true tells the loader the call was taken.
  return true;
}

// ---- cancelling

// Withdraws the item: its loader is closed and it will answer no one again. What its caller is
// told (once) is left to the returned call, run when the cancel's bookkeeping is done, so that a
// caller sending again from it finds the list in order.
std::function<void()> SNSRequestService::withdraw(const std::shared_ptr<SNSRequestItem>& item) {
  // The loader is closed and the callbacks are released even for an item that already finished, so
  // nothing can reach them afterwards.
  if (const auto& loader = item->loader()) loader->close();
  auto delegate = item->delegate();
  Block error = item->errorBlock();
  item->setDelegate(nullptr);
  item->setSuccessBlock(nullptr);
  item->setErrorBlock(nullptr);
  // An item that already ended was told once already; withdrawing it tells no one.
  if (item->finished()) return nullptr;
  item->setFinished(true);
  if (!delegate && !error) return nullptr;

  auto response = responseProtocol();
  // Falls back to the base response class when the configured one cannot be made, so the cancel
  // notice still goes out.
  if (!response) response = std::make_shared<SNSResponseProtocol>();
  response->setIsSuccess(false);
  response->setErrorCode(SNSResponseProtocol::kCancelledCode);
  response->setReadFromCache(false);
  if (const auto& request = item->requestProtocol()) {
    response->setUrl(request->url());
    response->setRequestParam(request->param());
  }
  // The delegate hears once, through its cancel method (which by default hands the failure to its
  // answer method).
  if (delegate) {
    // The captured dispatcher stays alive until the deferred call runs.
    return [self = shared_from_this(), delegate, response] {
      delegate->requestServiceDidCancelWithProtocol(*self, response);
    };
  }
  return [error = std::move(error), response] { error(response); };
}

void SNSRequestService::cancelRequestWithDelegate(const Delegate& delegate) {
  std::vector<std::shared_ptr<SNSRequestItem>> cancelled;
  std::vector<std::function<void()>> tell;
  for (const auto& item : std::vector(items_)) {
    // A nullptr delegate matches exactly the items without one, which are the block requests.
    if (item->delegate() != delegate) continue;
    TWYN_LOG_INFO("SNSRequestService Cancel Request With Url: {}", urlOf(*item->loader()));
    if (auto call = withdraw(item)) tell.push_back(std::move(call));
    cancelled.push_back(item);
  }
  // Items are taken out at once, not after a delay, and only then are callers told. A caller that
  // sends again from its notice therefore adds to a list that no longer holds the cancelled items.
  for (const auto& item : cancelled) removeRequestItem(item);
  for (const auto& call : tell) call();
}

void SNSRequestService::removeCachedRepliesOfAccount(const std::string& account) {
  // An empty account name removes nothing.
  if (cache_ && !account.empty()) cache_->removeDataOfAccount(account);
}

void SNSRequestService::cancelAllRequest() {
  double delay = 0;
  std::vector<std::function<void()>> tell;
  // Every item, finished or not, is withdrawn but left in the list. Removals are staggered by
  // kCancelAllRemoveStep: with three items they leave after 5, 10 and 15 seconds.
  for (const auto& item : std::vector(items_)) {
    if (auto call = withdraw(item)) tell.push_back(std::move(call));
    delay += kCancelAllRemoveStep;
    scheduleRemoval(item, delay);
  }
  // Callers are told only after every item has been withdrawn and scheduled.
  for (const auto& call : tell) call();
}
