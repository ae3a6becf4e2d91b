/*
 * Builds one result piece in a single call, moving the bytes in and setting the sequence number
 * and all three piece flags.
 */
#include "KynSDK/Protocol/KynBizRecvData.h"

std::shared_ptr<KynBizRecvData> KynBizRecvData::dataWithBytes(platform::Data data, int64_t seqno, bool isTlvMode,
                                                              bool isFirst, bool isFinish) {
  auto d = std::make_shared<KynBizRecvData>();
  d->data_ = std::move(data);
  d->seqno_ = seqno;
  d->isTlvMode_ = isTlvMode;
  d->isFirst_ = isFirst;
  d->isFinish_ = isFinish;
  return d;
}
