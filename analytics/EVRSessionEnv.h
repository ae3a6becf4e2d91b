#pragma once
// EVRSessionEnv (type 2): sent when a session begins, with the environment under "ev" and the
// versions of the online configurations the device holds under "cfg".

#include "analytics/EVREvent.h"

class EVRSessionEnv : public EVREvent {
 public:
  int32_t getType() const override { return 2; }
  void encode(platform::Value& json) override;
};
