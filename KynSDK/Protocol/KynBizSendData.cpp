/*
 * Builds an app's business request in one call. The delegate stays a weak reference, and
 * canRecvTLV keeps its false default.
 */
#include "KynSDK/Protocol/KynBizSendData.h"

std::shared_ptr<KynBizSendData> KynBizSendData::dataWith(platform::Data data, std::string command, uint32_t timeout,
                                                         std::weak_ptr<KynTransferDelegate> delegate) {
  auto d = std::make_shared<KynBizSendData>();
  d->data_ = std::move(data);
  d->command_ = std::move(command);
  d->timeout_ = timeout;
  d->bizDelegate_ = std::move(delegate);
  return d;
}
