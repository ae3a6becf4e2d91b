#pragma once
// AnaCrashStrategyProcesser: takes a crash strategy (reply 302, alone or riding on an upload
// reply) into use as the crash module's strategy and stores it as the one record of type 203. A
// strategy that failed to decode is refused and the current one stays. One at a time.

#include <memory>
#include <mutex>

#include "crashreport/strategy/AnaStrategyProcesser.h"

class AnaCrashStrategyProcesser : public AnaStrategyProcesser {
 public:
  static std::shared_ptr<AnaCrashStrategyProcesser> sharedInstance();
  int32_t getProcesserKey() const override { return 302; }
  bool processStrategy(const std::shared_ptr<platform::ValueObject>& strategy) override;

 private:
  std::mutex mutex_;
};
