#pragma once
// The base of every request exchanged with the messaging app. Texts are empty when not set.

#include <cstdint>
#include <string>

class BaseReq {
 public:
  virtual ~BaseReq() = default;

  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  const std::string& openID() const { return openID_; }
  void setOpenID(std::string openID) { openID_ = std::move(openID); }

 private:
  int32_t type_ = 0;
  std::string openID_;
};
