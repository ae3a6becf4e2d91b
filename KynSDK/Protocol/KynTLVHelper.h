#pragma once
// KynTLVHelper: the receive state of one streamed reply, owned by a TCP connection or an HTTP
// request: the version and seqNo of its head packet, whether the head asked for units, and the
// buffers and counters of the unit being read. The connections do the reading; the helper keeps
// its two buffers (unit head and unit) from the head packet to the last unit.

#include <cstddef>
#include <cstdint>
#include <vector>

class KynTLVHelper {
 public:
  static constexpr size_t kUnitHeadLength = 5;

  KynTLVHelper() { reset(); }

  // version = byte 8; seqno = 0 up to version 2, else the u32 at 32 + T when the packet holds it.
  void updateVersionSeqno(const uint8_t* packet, size_t length);
  // Sets isTLVMode when the packet holds the flag word and its bit 0x10 is set (never clears it).
  void updateKynFlag(const uint8_t* packet, size_t length);
  // Before the first unit: allocates the buffers (the unit buffer for a head only), unit count 0,
  // reset, and a new stream number.
  void readyForReceive();
  // The flag byte of the unit head just read (bit 0x1: last unit).
  void updateTLVFlag(uint8_t flag);
  // The unit head is complete: copies it to the start of the unit buffer, 5 bytes read, one more unit.
  void didRecvLen();
  // Between units: flag 0, nothing read, 5 to read, buffers zeroed.
  void readyForNext();
  // After the last unit: frees the buffers, reset.
  void didRecvAllTLV();
  // version 0, not tail, not streamed, flag 0, nothing read, 5 to read, buffers zeroed.
  void reset();

  uint8_t version() const { return version_; }
  void setVersion(uint8_t v) { version_ = v; }
  bool isTLVMode() const { return isTLVMode_; }
  void setIsTLVMode(bool v) { isTLVMode_ = v; }
  bool isTailTLV() const { return isTailTLV_; }
  void setIsTailTLV(bool v) { isTailTLV_ = v; }
  uint8_t tlvflag() const { return tlvflag_; }
  void setTlvflag(uint8_t v) { tlvflag_ = v; }
  int32_t seqno() const { return seqno_; }
  void setSeqno(int32_t v) { seqno_ = v; }
  // The unit head buffer (5 bytes) and the unit buffer (as long as the longest unit of the stream
  // so far, at most kKynMaxUnitLength); null while not allocated.
  uint8_t* lenBuf() { return lenBuf_.empty() ? nullptr : lenBuf_.data(); }
  uint8_t* packetBuf() { return packetBuf_.empty() ? nullptr : packetBuf_.data(); }
  size_t packetBufSize() const { return packetBuf_.size(); }
  int32_t iLenToRead() const { return iLenToRead_; }
  // The unit buffer grows to hold v bytes (at most kKynMaxUnitLength), zeroed.
  void setILenToRead(int32_t v);
  int32_t iLenHaveRead() const { return iLenHaveRead_; }
  void setILenHaveRead(int32_t v) { iLenHaveRead_ = v; }
  int32_t tlvNum() const { return tlvNum_; }
  void setTlvNum(int32_t v) { tlvNum_ = v; }
  // The stream being read: a number of the process, new with every head packet that announces
  // units (never 0), handed up with the head and each of its units so that a unit is known to
  // belong to the head it followed.
  uint64_t streamId() const { return streamId_; }

 private:
  uint8_t version_ = 0;
  bool isTLVMode_ = false;
  bool isTailTLV_ = false;
  uint8_t tlvflag_ = 0;
  int32_t seqno_ = 0;
  std::vector<uint8_t> lenBuf_;
  std::vector<uint8_t> packetBuf_;
  int32_t iLenToRead_ = static_cast<int32_t>(kUnitHeadLength);
  int32_t iLenHaveRead_ = 0;
  int32_t tlvNum_ = 0;
  uint64_t streamId_ = 0;
};
