#pragma once
// KynTransferDelegate: the receiver of a business transfer's outcomes, called on the queue on which
// the request was made. Every operation is optional: the defaults do nothing (didRetry answers
// none: the delegate does not answer the question).

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"

class KynBizRecvData;

class KynTransferDelegate {
 public:
  virtual ~KynTransferDelegate() = default;
  virtual void didReceviedData(const std::shared_ptr<KynBizRecvData>& /*piece*/) {}
  virtual void didSendDataFail(const platform::Value& /*errorDict*/, int32_t /*seqno*/) {}
  virtual std::optional<bool> didRetry(const platform::Value& /*errorDict*/, int32_t /*seqno*/) { return std::nullopt; }
  virtual void didSendDataTimeout(int32_t /*seqno*/) {}
  virtual void didSendDataStatus(int32_t /*status*/, int32_t /*seqno*/) {}
};
