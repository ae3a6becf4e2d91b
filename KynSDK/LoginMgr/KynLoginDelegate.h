#pragma once
// KynLoginDelegate: what the app's login service hears of a login through the network service's
// facade. Every call is optional: the defaults answer false, read as "the delegate does not
// implement this call"; an implementation answers true from every call it implements. Called on
// the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class LoginUserInfo;

class KynLoginDelegate {
 public:
  virtual ~KynLoginDelegate() = default;

  // The login ended with the service's B2 ticket stored; errorDict has every code 0.
  virtual bool loginSucceed(const platform::Value& errorDict, const std::shared_ptr<LoginUserInfo>& userInfo) {
    (void)errorDict, (void)userInfo;
    return false;
  }
  // The login failed; no dictionary when the B2 fetch was cancelled.
  virtual bool loginFailed(const std::optional<platform::Value>& errorDict, const std::optional<std::string>& account) {
    (void)errorDict, (void)account;
    return false;
  }
  // A picture code is needed: show the picture and submit what the user types.
  virtual bool needVerifyCode(const platform::Data& picture) {
    (void)picture;
    return false;
  }
  // Never sent by this service.
  virtual bool inputPassword() { return false; }
  // Never sent by this service.
  virtual bool updateA2Return(const platform::Value& errorDict, const std::optional<std::string>& account) {
    (void)errorDict, (void)account;
    return false;
  }
};
