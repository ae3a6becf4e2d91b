#pragma once
// The answer to a payment request.

#include <string>

#include "share/BaseResp.h"

class PayResp : public BaseResp {
 public:
  const std::string& returnKey() const { return returnKey_; }
  void setReturnKey(std::string returnKey) { returnKey_ = std::move(returnKey); }

 private:
  std::string returnKey_;
};
