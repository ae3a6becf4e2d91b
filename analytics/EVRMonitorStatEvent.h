/*
 * Event type 1002 holding one shared monitor stat, which encode reads and may change; when the
 * stat is absent nothing is encoded.
 */
#pragma once
// EVRMonitorStatEvent (type 1002): one monitored call of the app.

#include <memory>

#include "analytics/EVRAppMonitorStat.h"
#include "analytics/EVREvent.h"

class EVRMonitorStatEvent : public EVREvent {
 public:
  int32_t getType() const override { return 1002; }
  void encode(platform::Value& json) override;

  const std::shared_ptr<EVRAppMonitorStat>& stat() const { return stat_; }
  void setStat(std::shared_ptr<EVRAppMonitorStat> v) { stat_ = std::move(v); }

 private:
  std::shared_ptr<EVRAppMonitorStat> stat_;
};
