#pragma once
// BrioError: an encode or decode error of the object form. It carries a name and the text of the
// condition that failed (its reason, also what()); the entry points (BrioObject::toData and
// fromData) turn it into an absent result with one log line.

#include <stdexcept>
#include <string>

class BrioError : public std::runtime_error {
 public:
  explicit BrioError(const std::string& reason, std::string name = "BrioException")
      : std::runtime_error(reason), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }

 private:
  std::string name_;
};
