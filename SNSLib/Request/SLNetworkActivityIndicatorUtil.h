#pragma once
// SLNetworkActivityIndicatorUtil: the shared count of running exchanges behind the status bar's
// network activity indicator; loaders count up when they send and down at each end.

#include <cstdint>
#include <memory>

class SLNetworkActivityIndicatorUtil {
 public:
  static std::shared_ptr<SLNetworkActivityIndicatorUtil> sharedInstance();
  static void resetForTesting();

  int32_t activityCount() const { return activityCount_; }
  void increaseNetWorkActivityCount();
  // Never below 0.
  void decreaseNetworkActivityCount();
  void reset();

 private:
  int32_t activityCount_ = 0;
};
