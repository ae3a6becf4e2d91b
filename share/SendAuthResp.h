#pragma once
// The answer to an authorisation request: the code granted and the state of the request.

#include <string>

#include "share/BaseResp.h"

class SendAuthResp : public BaseResp {
 public:
  const std::string& code() const { return code_; }
  void setCode(std::string code) { code_ = std::move(code); }
  const std::string& state() const { return state_; }
  void setState(std::string state) { state_ = std::move(state); }

 private:
  std::string code_;
  std::string state_;
};
