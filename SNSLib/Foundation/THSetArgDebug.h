#pragma once
// Which server environments the network service and the uploads were pointed at, for the hidden
// debug screen. Values live in memory only.

#include <cstdint>
#include <memory>

class THSetArgDebug {
 public:
  static std::shared_ptr<THSetArgDebug> shareSetArg();
  static void resetForTesting();

  // 0 and 1: the two test environments; 2: production.
  int32_t currentKynDevelopment() const { return currentKynDevelopment_; }
  void setCurrentKynDevelopment(int32_t v) { currentKynDevelopment_ = v; }
  // 1 once uploads were switched to the debug upload environment, else 0.
  int32_t currentUploadDevelopment() const { return currentUploadDevelopment_; }
  void setCurrentUploadDevelopment(int32_t v) { currentUploadDevelopment_ = v; }

 private:
  int32_t currentKynDevelopment_ = 0;
  int32_t currentUploadDevelopment_ = 0;
};
