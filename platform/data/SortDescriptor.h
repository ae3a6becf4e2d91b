#pragma once
// One sort key of a fetch: an attribute and its direction.

#include <string>

namespace platform {

class SortDescriptor {
 public:
  explicit SortDescriptor(std::string key, bool ascending = true) : key_(std::move(key)), ascending_(ascending) {}

  const std::string& key() const { return key_; }
  bool ascending() const { return ascending_; }

 private:
  std::string key_;
  bool ascending_;
};

}  // namespace platform
