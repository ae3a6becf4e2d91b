#pragma once
// KYNLoader: the loader the app uses. It sends the wrapped request as business data over the
// network service's long connection (KynSdkHelper::sendData) under the request's command or the
// class-level default, with a 10-second time-out, grants up to three retries, and reports the
// answer or the failure (with the network service's code) on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "SNSLib/Request/SNSLoader.h"

class KYNLoader : public SNSLoader, public KynTransferDelegate, public std::enable_shared_from_this<KYNLoader> {
 public:
  static constexpr int32_t kTimeoutSeconds = 10;
  static constexpr int32_t kMaxRetries = 3;
  // The loader's own time-out code.
  static constexpr int32_t kTimeoutCode = -408;
  // The connection dropped after the request went out.
  static constexpr int32_t kDisconnectedCode = -808;
  // The network service refused the send at once (no sequence number).
  static constexpr int32_t kRefusedCode = -605;

  static void setCommand(const std::string& command);
  static std::string command();
  static void resetForTesting();

  KYNLoader();
  ~KYNLoader() override;

  std::string commandWithProtocol(const SNSRequestProtocol& protocol) const;
  int32_t seqNum() const { return seqNum_; }
  int32_t retryTimes() const { return retryTimes_; }

  // SNSLoader
  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) override;
  int32_t code() const override { return loaderCode_; }
  void close() override;
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request_; }
  int32_t uniqueIdentifier() const override { return uniqueId_; }
  bool idle() const override { return idle_; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> delegate) override { delegate_ = std::move(delegate); }

  // KynTransferDelegate
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override;
  void didSendDataFail(const platform::Value& errorDict, int32_t seqno) override;
  std::optional<bool> didRetry(const platform::Value& errorDict, int32_t seqno) override;
  void didSendDataTimeout(int32_t seqno) override;
  void didSendDataStatus(int32_t status, int32_t seqno) override;

 private:
  std::string urlText() const;
  void postFailure(int32_t code, const std::string& desc);

  int32_t uniqueId_ = 0;
  std::weak_ptr<SNSLoaderDelegate> delegate_;
  int32_t seqNum_ = 0;
  int32_t retryTimes_ = 0;
  bool idle_ = true;
  std::shared_ptr<SNSRequestProtocol> request_;
  int32_t loaderCode_ = 0;
};
