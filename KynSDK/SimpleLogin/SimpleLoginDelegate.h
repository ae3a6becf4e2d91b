#pragma once
// SimpleLoginDelegate: what a caller of the simple login manager hears. Every call is optional:
// the defaults answer false, read as "the delegate does not implement this call". Called on the
// main thread.
//
// Codes of loginFailed: 10002 no network, 11001 failure (also the login time-out), 11003 the
// account SDK's results 2, 5 and 16 (account or password refused), 11004 its results 1 and 19
// (server not reached).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class SimpleLoginDelegate {
 public:
  virtual ~SimpleLoginDelegate() = default;
  virtual bool loginSucceed(const std::string& mainAccount, uint32_t uin, const std::string& nickname) {
    (void)mainAccount, (void)uin, (void)nickname;
    return false;
  }
  virtual bool loginFailed(int32_t code) {
    (void)code;
    return false;
  }
  virtual bool inputPassword(const std::optional<std::string>& account) {
    (void)account;
    return false;
  }
  virtual bool needVerifyCode(const platform::Data& picture) {
    (void)picture;
    return false;
  }
};
