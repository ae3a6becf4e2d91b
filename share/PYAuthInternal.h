#pragma once
// The authorisation part of an exchange record: scope and state. Empty when not set.

#include <string>

class PYAuthInternal {
 public:
  const std::string& scope() const { return scope_; }
  void setScope(std::string scope) { scope_ = std::move(scope); }
  const std::string& state() const { return state_; }
  void setState(std::string state) { state_ = std::move(state); }

 private:
  std::string scope_;
  std::string state_;
};
