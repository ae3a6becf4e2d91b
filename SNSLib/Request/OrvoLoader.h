#pragma once
// OrvoLoader: the framework's alternative loader over the account SDK's transfer channel
// (OrvoTranSdk), with a 100-second time-out. The app replaces it with KYNLoader at start-up; a build
// that uses it gives it the channel object, the app id and role, and the account.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol_v2.h"
#include "SNSLib/Request/SNSLoader.h"

class OrvoTranSdk;

namespace platform {
class Timer;
}

class OrvoLoader : public SNSLoader,
                   public OrvoTranCallbackProtocol_v2,
                   public std::enable_shared_from_this<OrvoLoader> {
 public:
  static constexpr double kTimeoutSeconds = 100.0;

  static void initWithAppid(uint32_t appid, uint32_t roleId);
  // The account the channel sends for (the logged-in uin as text).
  static void setAccountProvider(std::function<std::string()> provider);
  static void resetForTesting();

  OrvoLoader();
  ~OrvoLoader() override;

  const std::shared_ptr<OrvoTranSdk>& orvoTransSdk() const { return orvoTransSdk_; }
  void setOrvoTransSdk(std::shared_ptr<OrvoTranSdk> sdk);
  bool isLoading() const { return isLoading_; }

  // SNSLoader
  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) override;
  int32_t code() const override { return 0; }
  void close() override;
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request_; }
  int32_t uniqueIdentifier() const override { return identifier_; }
  bool idle() const override { return !isLoading_; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> delegate) override { delegate_ = std::move(delegate); }

  // OrvoTranCallbackProtocol_v2
  void tranSuccess_v2(OrvoTranSdk& sdk, const platform::Data& data) override;
  void tranFailed_v2(OrvoTranSdk& sdk, int32_t result, const std::optional<std::string>& msg) override;

  void handleTimeoutTimer();

 private:
  void fail();

  std::weak_ptr<SNSLoaderDelegate> delegate_;
  bool isLoading_ = false;
  std::shared_ptr<OrvoTranSdk> orvoTransSdk_;
  int32_t identifier_ = 0;
  std::shared_ptr<SNSRequestProtocol> request_;
  std::shared_ptr<platform::Timer> timeoutTimer_;
};
