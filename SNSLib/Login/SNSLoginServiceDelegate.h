#pragma once
// SNSLoginServiceDelegate: a caller waiting for the login service. Every callback is optional: a
// callback that is not set is not "answered", and the service skips it (and decides from the set
// of answered callbacks whether the caller stays listed, e.g. for the B2 poll).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

class SNSLoginService;

namespace platform {
class Image;
}

class SNSLoginServiceDelegate {
 public:
  using Plain = std::function<void(SNSLoginService&)>;
  using WithBytes = std::function<void(SNSLoginService&, const platform::Data&)>;
  using WithText = std::function<void(SNSLoginService&, const std::string&)>;

  virtual ~SNSLoginServiceDelegate() = default;

  Plain serviceDidLoginSuccess;
  std::function<void(SNSLoginService&, int32_t code, const std::string& description)>
      serviceDidLoginErrorWithErrorType;
  WithBytes serviceDidReceiveA2;
  WithBytes serviceDidReceiveEncA2;
  Plain serviceDidReceiveA2Error;
  Plain serviceDidReceiveEncA2Error;
  WithText serviceDidReceiveSkey;
  WithBytes serviceDidReceiveB2;
  Plain serviceDidReceiveB2Error;
  WithBytes serviceDidReceiveB2Key;
  Plain serviceDidReceiveB2KeyError;
  Plain serviceDidReceiveSkeyError;
  WithText serviceDidReceiveSid;
  Plain serviceDidReceiveSidError;
  std::function<void(SNSLoginService&, const std::shared_ptr<platform::Image>&)> serviceDidReceiveVerifyImage;
  // Declared for callers; this service never calls it.
  std::function<void(SNSLoginService&, const std::string& phone, platform::Date nextRefresh, platform::Date timeout)>
      serviceDidNeedSmsCodeWithPhoneNumber;
  Plain serviceNeedRelogin;
};
