#pragma once
// AnaCommonStrategyProcesser: takes a common strategy (reply 300) into use: it becomes the core's
// live strategy, hands the module upload addresses on and is stored as the one record of type
// 200. A strategy that failed to decode is refused (the live one stays), and so are keys shorter
// than 8 bytes and addresses outside the upload hosts (the live strategy's stay in their place).

#include <memory>

#include "crashreport/strategy/AnaStrategyProcesser.h"

class AnaCommonStrategyProcesser : public AnaStrategyProcesser {
 public:
  static std::shared_ptr<AnaCommonStrategyProcesser> sharedInstance();
  int32_t getProcesserKey() const override { return 300; }
  bool processStrategy(const std::shared_ptr<platform::ValueObject>& strategy) override;
};
