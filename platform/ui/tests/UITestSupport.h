#pragma once
// Helpers shared by the toolkit's tests.

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace platform::uitest {

// Records the names (and user info) of the notifications posted while it lives.
class NotificationRecorder {
 public:
  explicit NotificationRecorder(const std::string& name = "");
  std::vector<std::string> names() const;
  const std::vector<Notification>& notifications() const { return seen_; }
  size_t count(const std::string& name) const;
  void clear() { seen_.clear(); }

 private:
  std::vector<Notification> seen_;
  NotificationCenter::ObserverToken token_;
};

}  // namespace platform::uitest
