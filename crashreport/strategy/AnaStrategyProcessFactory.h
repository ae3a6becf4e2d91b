#pragma once
// AnaStrategyProcessFactory: the strategy processors by reply command (300 common, 302 crash).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "crashreport/strategy/AnaStrategyProcesser.h"

class AnaStrategyProcessFactory {
 public:
  static AnaStrategyProcessFactory& sharedInstance();
  static void resetForTesting();

  // Stores the processor under its key, replacing an earlier one; false for none.
  bool registProcesser(const std::shared_ptr<AnaStrategyProcesser>& processer);
  std::shared_ptr<AnaStrategyProcesser> getProcesserForKey(int32_t key) const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, std::shared_ptr<AnaStrategyProcesser>> processers_;
};
