#pragma once
// KynData: one received packet, or one unit of a streamed reply with its 5- or 9-byte unit head,
// as a connection hands it to the session and request layers.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"

namespace HXP_PROTOCAL {
struct HxpDownstream;
}
class KynPacketWrapper;

class KynData {
 public:
  KynData();
  ~KynData();
  KynData(const KynData&) = delete;
  KynData& operator=(const KynData&) = delete;

  static constexpr int32_t kTypePacket = 0;
  static constexpr int32_t kTypeUnit = 1;

  static std::shared_ptr<KynData> dataWithBytes(platform::Data data, int32_t seqno, bool isTail, int32_t type,
                                                uint32_t tlvIndex);
  // Copies length bytes.
  static std::shared_ptr<KynData> dataWithBytes(const uint8_t* bytes, size_t length, int32_t seqno, bool isTail,
                                                int32_t type, uint32_t tlvIndex);

  const platform::Data& data() const { return data_; }
  // New bytes drop what was opened of the old ones.
  void setData(platform::Data data);
  // The seqNo read from the head (0 below version 3); the request layer sets it again from the
  // unpacked downstream.
  int32_t seqno() const { return seqno_; }
  void setSeqno(int32_t v) { seqno_ = v; }
  // 0 a packet or the head packet of a stream, 1 a unit.
  int32_t type() const { return type_; }
  void setType(int32_t v) { type_ = v; }
  bool isTlvMode() const { return isTlvMode_; }
  void setIsTlvMode(bool v) { isTlvMode_ = v; }
  // A whole packet, or the last unit of a stream.
  bool isTail() const { return isTail_; }
  void setIsTail(bool v) { isTail_ = v; }
  // 0 for the head packet, then 1, 2, ... for the units.
  uint32_t tlvIndex() const { return tlvIndex_; }
  void setTlvIndex(uint32_t v) { tlvIndex_ = v; }
  // The streamed reply the head packet or unit belongs to (KynTLVHelper::streamId); 0 for a whole
  // packet.
  uint64_t streamId() const { return streamId_; }
  void setStreamId(uint64_t v) { streamId_ = v; }
  // Seconds from the start of receiving to the end (a duration).
  double recvTime() const { return recvTime_; }
  void setRecvTime(double v) { recvTime_ = v; }

  // "<KynData: 0x...>, data len N, seqno S, isTail T, type Y, tlvmode M"
  std::string description() const;

  // The packet as a layer that looked into it opened it: the downstream, and the wrapper it was
  // opened with (a fresh one: the current keys, any mode) as the opening left it. The next layer
  // takes it instead of opening the packet again.
  struct Opened {
    std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream;
    std::shared_ptr<KynPacketWrapper> wrapper;
  };
  void keepOpened(Opened opened);
  // Once: what keepOpened() kept, or an empty downstream.
  Opened takeOpened();

 private:
  platform::Data data_;
  int32_t seqno_ = 0;
  int32_t type_ = kTypePacket;
  bool isTlvMode_ = false;
  bool isTail_ = true;
  uint32_t tlvIndex_ = 0;
  uint64_t streamId_ = 0;
  double recvTime_ = 0;
  Opened opened_;
};
