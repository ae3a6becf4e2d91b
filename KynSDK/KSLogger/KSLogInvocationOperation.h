#pragma once
// KSLogInvocationOperation: the queue operation that writes one batch of log lines. It is a type
// of its own so that a flush can find the batches still waiting in the logger's queue.

#include <memory>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Operation.h"

class KSLogInvocationOperation : public platform::Operation {
 public:
  KSLogInvocationOperation(std::weak_ptr<KynLogger> logger, std::shared_ptr<const KynLogger::Batch> batch)
      : logger_(std::move(logger)), batch_(std::move(batch)) {}

  const std::shared_ptr<const KynLogger::Batch>& batch() const { return batch_; }

  void main() override {
    if (auto logger = logger_.lock()) logger->saveLogThread(*batch_);
  }

 private:
  std::weak_ptr<KynLogger> logger_;
  std::shared_ptr<const KynLogger::Batch> batch_;
};
