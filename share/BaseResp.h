#pragma once
// The base of every response exchanged with the messaging app. errCode 0 is success.

#include <cstdint>
#include <string>

class BaseResp {
 public:
  virtual ~BaseResp() = default;

  int32_t errCode() const { return errCode_; }
  void setErrCode(int32_t errCode) { errCode_ = errCode; }
  const std::string& errStr() const { return errStr_; }
  void setErrStr(std::string errStr) { errStr_ = std::move(errStr); }
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }

 private:
  int32_t errCode_ = 0;
  std::string errStr_;
  int32_t type_ = 0;
};
