#pragma once
// AnalyticsOperationCenter: the SDK's own operation queues: opQueue (record flushes and the crash
// upload, at most 5 at a time) and netInfoRefreshQueue (one at a time).

#include <functional>
#include <memory>

#include "platform/foundation/OperationQueue.h"

class AnalyticsOperationCenter {
 public:
  static AnalyticsOperationCenter& sharedInstance();
  // Cancels and waits for every operation (tests).
  static void resetForTesting();

  void addOperation(const std::shared_ptr<platform::Operation>& operation);
  void addOperation(std::function<void()> block);
  void addRefreshNetinfoThreadOperation(const std::shared_ptr<platform::Operation>& operation);
  size_t getRefreshNetinfoOperationCount() const;
  bool cancelAll();
  void waitUntilAllOperationsAreFinished();

  AnalyticsOperationCenter();

 private:
  std::shared_ptr<platform::OperationQueue> opQueue_;
  std::shared_ptr<platform::OperationQueue> netInfoRefreshQueue_;
};
