#pragma once
// SNSRequestService: the one dispatcher through which the feature services send CGI requests. For
// each request it makes a request protocol and a loader of the classes named by its settings
// (platform::ClassRegistry), keeps an item pairing the loader with the caller, runs the plug-ins,
// stores and serves cached replies for cache policies 1 and 2, and answers the caller with a
// response protocol. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

class SNSRequestProtocol;
class SNSRequestServiceDelegate;
class SNSRequestServicePlugin;
class SNSResponseCache;
class SNSResponseProtocol;

namespace platform {
class Timer;
}

class SNSRequestService : public SNSLoaderDelegate, public std::enable_shared_from_this<SNSRequestService> {
 public:
  using Block = SNSRequestItem::Block;
  using Delegate = std::shared_ptr<SNSRequestServiceDelegate>;

  // Seconds before a finished item leaves the list, and the step of cancelAllRequest's removals.
  static constexpr double kRemoveDelay = 1.0;
  static constexpr double kCancelAllRemoveStep = 5.0;

  static std::shared_ptr<SNSRequestService> sharedService();
  static void resetForTesting();

  // Class-level settings, copied by the dispatcher when it is made. Each answers false (and keeps
  // the old name) unless the name makes an object of the wanted kind.
  static bool setRequestServiceLoaderClassName(const std::string& name);
  static bool setRequestProtocolClassName(const std::string& name);
  static bool setResponseProtocolClassName(const std::string& name);
  static std::string loaderClassNameSetting();

  const std::string& requestProtocolClassname() const { return requestProtocolClassname_; }
  const std::string& responseProtocolClassname() const { return responseProtocolClassname_; }
  const std::string& loaderClassname() const { return loaderClassname_; }
  const std::vector<std::shared_ptr<SNSRequestItem>>& items() const { return items_; }
  const std::vector<std::shared_ptr<SNSRequestServicePlugin>>& plugins() const { return plugins_; }

  // Sending: true when the request went to a loader.
  bool requestToURL(const std::string& url, std::optional<std::string> command, const std::string& method,
                    const platform::Value& param, int32_t cachePolicy, std::optional<std::string> cacheIdentifier,
                    Delegate delegate);
  bool requestToURL(const std::string& url, std::optional<std::string> command, const std::string& method,
                    const platform::Value& param, Delegate delegate);
  bool requestToURL(const std::string& url, const std::string& method, const platform::Value& param, Delegate delegate);
  bool postRequestToURL(const std::string& url, const platform::Value& param, Delegate delegate);
  bool postRequestToURL(const std::string& url, std::optional<std::string> command, const platform::Value& param,
                        Delegate delegate);
  bool postRequestToURL(const std::string& url, const platform::Value& param, int32_t cachePolicy,
                        std::optional<std::string> cacheIdentifier, Delegate delegate);
  bool requestToURLWithHandlers(const std::string& url, const std::string& method, const platform::Value& param,
                                int32_t cachePolicy, std::optional<std::string> cacheIdentifier, Block succHandler,
                                Block errHandler);

  void addPlugin(const std::shared_ptr<SNSRequestServicePlugin>& plugin);
  // Cancelling withdraws a request: its loader is closed, and its caller is told once that it
  // will not be answered: the delegate through requestServiceDidCancelWithProtocol (by default
  // its answer method, given the failure), a block request through its error block; both with a
  // failure whose errorCode is SNSResponseProtocol::kCancelledCode. A late report of the loader
  // reaches no one.
  // Cancels the requests of the delegate (nullptr: the block requests); others are untouched.
  void cancelRequestWithDelegate(const Delegate& delegate);
  void cancelAllRequest();
  void removeRequestItem(const std::shared_ptr<SNSRequestItem>& item);

  // Where replies of cache policies 1 and 2 are kept (in memory unless the app sets its cache).
  // A reply given while an account is signed in is kept for that account alone.
  void setResponseCache(std::shared_ptr<SNSResponseCache> cache) { cache_ = std::move(cache); }
  // Drops the replies kept for the account (its logout).
  void removeCachedRepliesOfAccount(const std::string& account);

  // Factories: a fresh object of the class named by this dispatcher's setting, or nullptr (logged).
  std::shared_ptr<SNSLoader> requestLoader() const;
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const;
  std::shared_ptr<SNSResponseProtocol> responseProtocol() const;

  // SNSLoaderDelegate
  void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) override;
  void loaderDidError(SNSLoader& loader) override;
  bool loaderDidTimeout(SNSLoader& loader) override;

  SNSRequestService();

 private:
  bool send(const std::string& url, std::optional<std::string> command, const std::string& method,
            const platform::Value& param, int32_t cachePolicy, std::optional<std::string> cacheIdentifier,
            Delegate delegate, Block success, Block error);
  std::shared_ptr<SNSRequestItem> itemWithLoader(const SNSLoader& loader) const;
  // Marks the item withdrawn and gives the call that tells its caller (nothing when none hears).
  std::function<void()> withdraw(const std::shared_ptr<SNSRequestItem>& item);
  // Delayed removals share one timer on the main run loop, set for the earliest one due.
  void scheduleRemoval(const std::shared_ptr<SNSRequestItem>& item, double seconds);
  void armRemovalTimer();
  void removeDueItems();

  std::string requestProtocolClassname_;
  std::string responseProtocolClassname_;
  std::string loaderClassname_;
  std::vector<std::shared_ptr<SNSRequestItem>> items_;
  std::vector<std::shared_ptr<SNSRequestServicePlugin>> plugins_;
  std::shared_ptr<SNSResponseCache> cache_;
  std::multimap<platform::MonoTime, std::shared_ptr<SNSRequestItem>> removals_;
  std::shared_ptr<platform::Timer> removalTimer_;
  platform::MonoTime removalTimerFire_{};
};

// Registers the request framework's loaders and protocols with platform::ClassRegistry (once).
void registerRequestFrameworkClasses();
