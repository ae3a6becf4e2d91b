/*
 * Keeps one lazily created shared instance that owns two named operation queues: a general one
 * with up to 5 concurrent operations and a net-info refresh queue running one at a time. Callers
 * push operations or blocks, which are dropped when null. They can count pending refresh work,
 * cancel both queues, or block until both drain. The test reset only waits on the existing
 * instance and keeps it alive.
 */
#include "crashreport/core/AnalyticsOperationCenter.h"

#include <mutex>

namespace {
std::mutex gAnalyticsOperationCenterInstanceMutex;
std::unique_ptr<AnalyticsOperationCenter> gAnalyticsOperationCenterInstance;
}  // namespace

// Created on first use under the mutex; the instance is never destroyed here, so the returned
// reference stays valid.
AnalyticsOperationCenter& AnalyticsOperationCenter::sharedInstance() {
  std::lock_guard lock(gAnalyticsOperationCenterInstanceMutex);
  if (!gAnalyticsOperationCenterInstance) gAnalyticsOperationCenterInstance = std::make_unique<AnalyticsOperationCenter>();
  return *gAnalyticsOperationCenterInstance;
}

// Waits while holding the instance mutex, so a sharedInstance call from another thread blocks
// until both queues are empty. Nothing is cancelled and the instance is kept.
void AnalyticsOperationCenter::resetForTesting() {
  std::lock_guard lock(gAnalyticsOperationCenterInstanceMutex);
  if (!gAnalyticsOperationCenterInstance) return;
  gAnalyticsOperationCenterInstance->waitUntilAllOperationsAreFinished();
}

AnalyticsOperationCenter::AnalyticsOperationCenter()
    : opQueue_(platform::OperationQueue::create("AnalyticsOperationCenter")),
      netInfoRefreshQueue_(platform::OperationQueue::create("AnalyticsNetInfoRefresh")) {
  opQueue_->setMaxConcurrentOperationCount(5);
  netInfoRefreshQueue_->setMaxConcurrentOperationCount(1);
}

// Null operations and empty blocks are ignored rather than queued.
void AnalyticsOperationCenter::addOperation(const std::shared_ptr<platform::Operation>& operation) {
  if (operation) opQueue_->addOperation(operation);
}

void AnalyticsOperationCenter::addOperation(std::function<void()> block) {
  if (block) opQueue_->addOperationWithBlock(std::move(block));
}

void AnalyticsOperationCenter::addRefreshNetinfoThreadOperation(const std::shared_ptr<platform::Operation>& operation) {
  if (operation) netInfoRefreshQueue_->addOperation(operation);
}

size_t AnalyticsOperationCenter::getRefreshNetinfoOperationCount() const {
  return netInfoRefreshQueue_->operationCount();
}

// Cancels pending work in both queues and always answers true.
bool AnalyticsOperationCenter::cancelAll() {
  opQueue_->cancelAllOperations();
  netInfoRefreshQueue_->cancelAllOperations();
  return true;
}

// Drains the general queue first, then the refresh queue.
void AnalyticsOperationCenter::waitUntilAllOperationsAreFinished() {
  opQueue_->waitUntilAllOperationsAreFinished();
  netInfoRefreshQueue_->waitUntilAllOperationsAreFinished();
}
