#pragma once
// What the binding service reports, once per request that went out, on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountInfo.h"

class OrvoAccountDelegate {
 public:
  virtual ~OrvoAccountDelegate() = default;
  virtual void accountSearch_secc(const std::vector<std::shared_ptr<OrvoAccountInfo>>& accounts) = 0;
  virtual void accountSearch_failed(uint8_t result) = 0;
  virtual void accountBind_secc(const std::string& account) = 0;
  virtual void accountBind_failed(uint8_t result) = 0;
  // An SMS code was sent; answer with accountSubmitBindCode.
  virtual void accountBind_sms(uint32_t nextTime, uint32_t timeout) = 0;
  virtual void accountUnBind_secc(const std::string& account) = 0;
  virtual void accountUnBind_failed(uint8_t result) = 0;
  // 17 without text: the reply could not be read, answered another command, or the channel failed.
  virtual void accountFailed(int32_t code, const std::optional<std::string>& msg) = 0;
};
