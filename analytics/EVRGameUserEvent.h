/*
 * Holds three optional texts; an unset one leaves its key out of the event, so empty text and
 * unset are not the same.
 */
#pragma once
// EVRGameUserEvent (type 1003): a game user with world and level.

#include <optional>
#include <string>

#include "analytics/EVREvent.h"

class EVRGameUserEvent : public EVREvent {
 public:
  // Written as "et" in the common header by toJsonString.
  int32_t getType() const override { return 1003; }
  void encode(platform::Value& json) override;

  const std::optional<std::string>& uid() const { return uid_; }
  void setUid(std::optional<std::string> v) { uid_ = std::move(v); }
  const std::optional<std::string>& world() const { return world_; }
  void setWorld(std::optional<std::string> v) { world_ = std::move(v); }
  const std::optional<std::string>& level() const { return level_; }
  void setLevel(std::optional<std::string> v) { level_ = std::move(v); }

 private:
  std::optional<std::string> uid_;
  std::optional<std::string> world_;
  std::optional<std::string> level_;
};
