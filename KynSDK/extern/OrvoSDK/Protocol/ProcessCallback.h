#pragma once
// The step protocol of the login protocol engine: its owner, when it also implements this,
// receives the engine's record of every finished network step.

#include "KynSDK/extern/OrvoSDK/Protocol/OrvoNetStepInfo.h"

class ProcessCallback {
 public:
  virtual ~ProcessCallback() = default;
  virtual void networkInfo(const OrvoNetStepInfo& info) = 0;
};
