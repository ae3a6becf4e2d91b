#pragma once
// What a login through the network service's facade told its delegate: the account's details on
// success, a one-line reason otherwise. Shared by the demo round and the app host's placeholder.

#include <memory>
#include <optional>
#include <string>
#include <utility>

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
    failure = errorDict ? reasonOf(*errorDict) : std::string("(no details)");
    ended = true;
    return true;
  }
  bool needVerifyCode(const platform::Data&) override {
    failure = "the login asked for a picture code";
    ended = true;
    return true;
  }

  // The reason a login's error dictionary gives, on one line: the service's code and words, then
  // the long connection's and the server's when they gave any (code -703; server code 2 "...").
  static std::string reasonOf(const platform::Value& errorDict) {
    if (!errorDict.isDictionary()) return errorDict.description().empty() ? "(no details)" : errorDict.description();
    auto text = [&](const std::string& key) {
      const platform::Value* value = errorDict.find(platform::Value(key));
      return value ? value->description() : std::string();
    };
    std::string reason;
    for (const auto& [prefix, label] : {std::pair<const char*, const char*>{"sdk", "code"},
                                        {"kyn", "service code"},
                                        {"biz", "server code"}}) {
      const std::string code = text(std::string(prefix) + "code"), desc = text(std::string(prefix) + "desc");
      if ((code.empty() || code == "0") && desc.empty()) continue;
      reason += (reason.empty() ? "" : "; ") + std::string(label) + " " + (code.empty() ? "?" : code);
      if (!desc.empty()) reason += " \"" + desc + "\"";
    }
    return reason.empty() ? "(no details)" : reason;
  }

  bool ended = false;
  std::shared_ptr<LoginUserInfo> info;
  std::string failure;
};
