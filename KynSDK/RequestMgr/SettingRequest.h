#pragma once
// SettingRequest: "kyn.setting" under the all-zero key. Its answer's text goes to the delegate on
// the queue that made the request; failures and the time-out are told on the request thread. A
// reply without a body is left to the time-out.

#include <memory>
#include <string>
#include <vector>

#include "KynSDK/RequestMgr/Request.h"

class SettingRequestDelegate {
 public:
  virtual ~SettingRequestDelegate() = default;
  virtual void didGetSettingSuccess(const std::string& /*setting*/) {}
  virtual void didGetSettingFail(int32_t /*code*/) {}
  virtual void didGetSettingTimeout() {}
};

class SettingRequest : public Request {
 public:
  static std::shared_ptr<SettingRequest> create();
  // The text of an answer's body, read as far as it goes.
  static std::string settingFromReply(const std::vector<char>& body);
  void setDelegate(std::weak_ptr<SettingRequestDelegate> delegate) { delegate_ = std::move(delegate); }

  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void onRequestTimeout() override;
  void reportSuccess(const platform::Value& result) override;

  SettingRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  std::weak_ptr<SettingRequestDelegate> delegate_;
};
