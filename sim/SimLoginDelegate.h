#pragma once
// What a login through the network service's facade told its delegate: the account's details on
// success, a one-line reason otherwise. Shared by the demo round and the app host's placeholder.

#include <memory>
#include <optional>
#include <string>

#include "KynSDK/LoginMgr/KynLoginDelegate.h"
#include "KynSDK/LoginMgr/LoginUserInfo.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class SimLoginDelegate : public KynLoginDelegate {
 public:
  bool loginSucceed(const platform::Value&, const std::shared_ptr<LoginUserInfo>& userInfo) override {
    info = userInfo;
    ended = true;
    return true;
  }
  bool loginFailed(const std::optional<platform::Value>& errorDict, const std::optional<std::string>&) override {
    failure = errorDict ? errorDict->description() : std::string("(no details)");
    ended = true;
    return true;
  }
  bool needVerifyCode(const platform::Data&) override {
    failure = "the login asked for a picture code";
    ended = true;
    return true;
  }

  bool ended = false;
  std::shared_ptr<LoginUserInfo> info;
  std::string failure;
};
