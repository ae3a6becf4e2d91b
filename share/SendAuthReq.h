#pragma once
// An authorisation request: the scope asked for and a state the answer must carry back.

#include <string>

#include "share/BaseReq.h"

class SendAuthReq : public BaseReq {
 public:
  const std::string& scope() const { return scope_; }
  void setScope(std::string scope) { scope_ = std::move(scope); }
  const std::string& state() const { return state_; }
  void setState(std::string state) { state_ = std::move(state); }

 private:
  std::string scope_;
  std::string state_;
};
