#pragma once
// KynBizSendData: business data an app hands the service: the payload, its command, the time-out
// and the transfer delegate that receives the results (not retained).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"

class KynTransferDelegate;

class KynBizSendData {
 public:
  // canRecvTLV NO.
  static std::shared_ptr<KynBizSendData> dataWith(platform::Data data, std::string command, uint32_t timeout,
                                                  std::weak_ptr<KynTransferDelegate> delegate);

  const platform::Data& data() const { return data_; }
  void setData(platform::Data v) { data_ = std::move(v); }
  const std::string& command() const { return command_; }
  void setCommand(std::string v) { command_ = std::move(v); }
  // Seconds.
  uint32_t timeout() const { return timeout_; }
  void setTimeout(uint32_t v) { timeout_ = v; }
  const std::weak_ptr<KynTransferDelegate>& bizDelegate() const { return bizDelegate_; }
  void setBizDelegate(std::weak_ptr<KynTransferDelegate> v) { bizDelegate_ = std::move(v); }
  // The app accepts a reply in streamed pieces.
  bool canRecvTLV() const { return canRecvTLV_; }
  void setCanRecvTLV(bool v) { canRecvTLV_ = v; }

 private:
  platform::Data data_;
  std::string command_;
  uint32_t timeout_ = 0;
  std::weak_ptr<KynTransferDelegate> bizDelegate_;
  bool canRecvTLV_ = false;
};
