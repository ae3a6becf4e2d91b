/*
 * Keeps one operation queue for network handlers, together with a map from handler key to a
 * factory that makes a fresh handler. addRequest looks up the factory for an order's key and
 * builds a handler. It gives the handler the order, resets its status and maps the order's
 * priority onto queue and thread priority before queuing it. Registration and lookup share mutex_,
 * and the queue runs handlers under its own concurrency limit.
 */
#include "crashreport/network/AnaNetWorkHandlerQueue.h"

#include <cstdlib>

#include "crashreport/model/AnaModel.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gAnaNetWorkHandlerQueueInstanceMutex;
std::unique_ptr<AnaNetWorkHandlerQueue> gAnaNetWorkHandlerQueueInstance;
}  // namespace

AnaNetWorkHandlerQueue& AnaNetWorkHandlerQueue::sharedInstance() {
  std::lock_guard lock(gAnaNetWorkHandlerQueueInstanceMutex);
  // The instance is created once and kept; resetForTesting clears its registrations but not the
  // instance itself.
  if (!gAnaNetWorkHandlerQueueInstance) gAnaNetWorkHandlerQueueInstance = std::make_unique<AnaNetWorkHandlerQueue>();
  return *gAnaNetWorkHandlerQueueInstance;
}

void AnaNetWorkHandlerQueue::resetForTesting() {
  AnaNetWorkHandlerQueue* instance;
  {
    std::lock_guard lock(gAnaNetWorkHandlerQueueInstanceMutex);
    instance = gAnaNetWorkHandlerQueueInstance.get();
  }
  if (!instance) return;
  // Finishing operations may ask for the shared instance: wait without holding its lock. Handlers
  // finishing now may still queue follow-ups; cancel until none is left.
  while (instance->operationCount() > 0) {
    instance->cancelAllOperations();
    instance->waitUntilAllOperationsAreFinished();
  }
  // Registrations are cleared only once the queue has drained.
  std::lock_guard inner(instance->mutex_);
  instance->classes_.clear();
}

AnaNetWorkHandlerQueue::AnaNetWorkHandlerQueue() : queue_(platform::OperationQueue::create("AnaNetWorkHandlerQueue")) {
  queue_->setMaxConcurrentOperationCount(kMaxConcurrent);
}

void AnaNetWorkHandlerQueue::registHandlerClass(Factory factory, const std::string& key) {
  std::lock_guard lock(mutex_);
  classes_[key] = std::move(factory);
}

std::shared_ptr<AnaNetworkHandlerBase> AnaNetWorkHandlerQueue::addRequest(
    const std::shared_ptr<AnaRequestDataPackage>& order) {
  Factory factory;
  {
    std::lock_guard lock(mutex_);
    // A null order counts as having no class. The factory is copied under the lock and called
    // outside it, so a factory may itself register classes or add requests.
    auto it = order ? classes_.find(order->handlerKey) : classes_.end();
    if (it != classes_.end()) factory = it->second;
  }
  if (!factory) {
    TWYN_LOG_ERROR("ERROR: error no handler found for Request with funtionName {}", order ? order->handlerKey : "");
    return nullptr;
  }
  return addRequest(order, factory());
}

std::shared_ptr<AnaNetworkHandlerBase> AnaNetWorkHandlerQueue::addRequest(
    const std::shared_ptr<AnaRequestDataPackage>& order, const std::shared_ptr<AnaNetworkHandlerBase>& handler) {
  if (!handler) return nullptr;
  handler->setRequest(order);
  handler->doStausReset();
  // The order's priority: queue priority (a strategy query goes ahead of waiting uploads) and,
  // on OS versions from 4.0 on, thread priority.
  int32_t priority = order ? order->priority : 1;
  handler->setQueuePriority(priority == 0 ? platform::Operation::Low
                            : priority == 2 ? platform::Operation::High
                                            : platform::Operation::Normal);
  // Asking for the model here creates it and starts its background stage if nothing has yet.
  auto osVer = AnaModel::getDefualtAnaModel()->osVer();
  if (osVer && std::strtod(osVer->c_str(), nullptr) >= 4.0) {
    handler->setThreadPriority(priority == 0 ? 0.1 : priority == 2 ? 1.0 : 0.8);
  }
  queue_->addOperation(handler);
  return handler;
}

void AnaNetWorkHandlerQueue::cancelRequest(const std::shared_ptr<AnaNetworkHandlerBase>& handler) {
  if (handler) handler->cancel();
}

void AnaNetWorkHandlerQueue::cancelAllOperations() {
  queue_->cancelAllOperations();
}

void AnaNetWorkHandlerQueue::waitUntilAllOperationsAreFinished() {
  queue_->waitUntilAllOperationsAreFinished();
}

size_t AnaNetWorkHandlerQueue::operationCount() const {
  return queue_->operationCount();
}
