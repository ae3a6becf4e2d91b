#pragma once
// AnaNetWorkHandlerQueue: the SDK's one queue of request handlers, at most three running at
// once. A send order's handler key names the handler class, registered by each sender.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "crashreport/network/AnaNetworkHandlerBase.h"
#include "platform/foundation/OperationQueue.h"

class AnaNetWorkHandlerQueue {
 public:
  using Factory = std::function<std::shared_ptr<AnaNetworkHandlerBase>()>;
  static constexpr int kMaxConcurrent = 3;

  static AnaNetWorkHandlerQueue& sharedInstance();
  // Cancels every handler, waits for them to end and forgets the registered classes.
  static void resetForTesting();

  void registHandlerClass(Factory factory, const std::string& key);
  template <typename T>
  void registHandlerClass(const std::string& key) {
    registHandlerClass([] { return std::make_shared<T>(); }, key);
  }
  // A new handler of the order's class, queued; none (logged) when no class has the key.
  std::shared_ptr<AnaNetworkHandlerBase> addRequest(const std::shared_ptr<AnaRequestDataPackage>& order);
  std::shared_ptr<AnaNetworkHandlerBase> addRequest(const std::shared_ptr<AnaRequestDataPackage>& order,
                                                    const std::shared_ptr<AnaNetworkHandlerBase>& handler);
  void cancelRequest(const std::shared_ptr<AnaNetworkHandlerBase>& handler);
  void cancelAllOperations();
  // Blocks until no handler is left (tests).
  void waitUntilAllOperationsAreFinished();
  size_t operationCount() const;

  AnaNetWorkHandlerQueue();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Factory> classes_;
  std::shared_ptr<platform::OperationQueue> queue_;
};
