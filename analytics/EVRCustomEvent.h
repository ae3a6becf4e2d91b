#pragma once
// EVRCustomEvent (type 1000): an app-defined event with arguments or key-value properties, timed
// (duration in seconds) or not (duration 0, no "du").

#include <string>

#include "analytics/EVREvent.h"

class EVRCustomEvent : public EVREvent {
 public:
  int32_t getType() const override { return 1000; }
  void encode(platform::Value& json) override;

  const std::string& eventID() const { return eventID_; }
  void setEventID(std::string v) { eventID_ = std::move(v); }
  // An array, or null when absent.
  const platform::Value& args() const { return args_; }
  void setArgs(platform::Value v) { args_ = std::move(v); }
  // A dictionary, or null when absent.
  const platform::Value& kvs() const { return kvs_; }
  void setKvs(platform::Value v) { kvs_ = std::move(v); }
  uint32_t duration() const { return duration_; }
  void setDuration(uint32_t v) { duration_ = v; }

 private:
  std::string eventID_;
  platform::Value args_;
  platform::Value kvs_;
  uint32_t duration_ = 0;
};
