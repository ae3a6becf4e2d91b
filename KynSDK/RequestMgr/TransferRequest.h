#pragma once
// TransferRequest: one business request of the app over the long connection. It adds to Request
// the size limit, the compression settings, the reading of the business reply (whole or streamed
// in units), its own time-out (-621 not sent, -622 no reply, -602 without network) and cancel
// (-809) outcomes, and delivers every outcome to the caller's KynTransferDelegate on the queue on
// which it was made.

#include <memory>
#include <optional>

#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/Value.h"

class KynBizRecvData;
class KynTransferDelegate;

class TransferRequest : public Request {
 public:
  static constexpr int32_t kDefaultMaxPacketSize = 0xA00000;
  enum TransferCode : int32_t {
    kSendTimeout = -621,
    kRecvTimeout = -622,
    kNoBusinessData = -807,
    kCancelled = -809,
    kBusinessRefused = -811,
  };

  // None when the body is longer than the configured maximum packet size ("Too big data.").
  static std::shared_ptr<TransferRequest> create(platform::Data data, std::string command);

  void setDelegate(std::weak_ptr<KynTransferDelegate> delegate) { delegate_ = std::move(delegate); }
  // Without login the packet travels under the all-zero key and needs no A2 ticket.
  void setWithoutLogin();

  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  bool onReceivedTLV(const std::shared_ptr<KynData>& data) override;
  void onRequestTimeout() override;
  void cancelRequestInThread() override;

  void reportPiece(const std::shared_ptr<KynBizRecvData>& piece);
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;
  void reportStatus(int32_t status) override;
  bool retryRequest(const platform::Value& errorDict) override;

  // The profile record of the exchange, filed when an outcome is delivered.
  void collectData();
  const platform::Value& profileRecord() const { return profile_; }

  TransferRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  void deliverPiece(std::shared_ptr<KynBizRecvData> piece);
  std::weak_ptr<KynTransferDelegate> delegate_;
  platform::Value profile_;
  // The data in the head of a streamed reply: it goes out with the stream's first unit, so that a
  // stream broken before any unit reaches the caller as a failure alone, whatever the reads.
  std::optional<platform::Data> streamHead_;
};
