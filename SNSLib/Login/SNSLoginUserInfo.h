#pragma once
// SNSLoginUserInfo: the logged-in account's basic data as the app reads it.

#include <cstdint>
#include <string>

class SNSLoginUserInfo {
 public:
  std::string uin;
  int32_t age = 0;
  int32_t sex = 0;
  std::string nickname;
};
