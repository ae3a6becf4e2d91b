#pragma once
// KynBizRecvData: one result piece for an app's transfer delegate: the business bytes of a whole
// reply (first and last piece at once), or of one unit of a streamed reply.

#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"

class KynBizRecvData {
 public:
  static std::shared_ptr<KynBizRecvData> dataWithBytes(platform::Data data, int64_t seqno, bool isTlvMode, bool isFirst,
                                                       bool isFinish);

  const platform::Data& data() const { return data_; }
  void setData(platform::Data v) { data_ = std::move(v); }
  int64_t seqno() const { return seqno_; }
  void setSeqno(int64_t v) { seqno_ = v; }
  bool isTlvMode() const { return isTlvMode_; }
  void setIsTlvMode(bool v) { isTlvMode_ = v; }
  bool isFirst() const { return isFirst_; }
  void setIsFirst(bool v) { isFirst_ = v; }
  bool isFinish() const { return isFinish_; }
  void setIsFinish(bool v) { isFinish_ = v; }

 private:
  platform::Data data_;
  int64_t seqno_ = 0;
  bool isTlvMode_ = false;
  bool isFirst_ = true;
  bool isFinish_ = true;
};
