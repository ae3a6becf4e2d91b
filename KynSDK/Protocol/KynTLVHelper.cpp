/*
 * Keeps the receive state of one streamed reply from its head packet to its last unit.
 * readyForReceive allocates the unit-head and unit buffers and takes a new stream number. Per
 * unit, updateTLVFlag, didRecvLen and setILenToRead fill the state, and readyForNext zeroes it.
 * didRecvAllTLV frees the buffers. readyForReceive ends with reset, which clears version and
 * streamed mode, so updateVersionSeqno and updateKynFlag must run after it for their values to
 * last.
 */
#include "KynSDK/Protocol/KynTLVHelper.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynPacketHead.h"

namespace {
// Shared by every helper in the process and atomic, so helpers on different threads never draw the
// same number; pre-increment makes the first number 1.
std::atomic<uint64_t> gKynTLVHelperLastStreamId{0};
}  // namespace

void KynTLVHelper::updateVersionSeqno(const uint8_t* packet, size_t length) {
  // Byte 8 is the version, so at least 9 bytes are needed.
  if (!packet || length <= 8) return;
  version_ = packet[8];
  // Versions up to 2 carry no seqNo, so it is set to 0 rather than read.
  if (version_ <= 2) {
    seqno_ = 0;
    return;
  }
  const size_t ticketOffset = KynPacketHead::kTicketLengthOffset;
  if (length < ticketOffset + 2) {
    KYN_LOG(3, "updateSeqno, dataLen {} < b2LenOffset {}", length, ticketOffset);
    return;
  }
  // The seqNo sits after the fixed head, the T-byte ticket and 4 more bytes: a 100-byte ticket
  // puts it at kFixedLength + 104. On a short packet seqno_ keeps its earlier value.
  const size_t seqOffset = KynPacketHead::kFixedLength + getUint16BE(packet + ticketOffset) + 4;
  if (length < seqOffset + 4) {
    KYN_LOG(3, "updateSeqno, dataLen {} < seqOffset {}", length, seqOffset);
    return;
  }
  seqno_ = static_cast<int32_t>(getUint32BE(packet + seqOffset));
}

void KynTLVHelper::updateKynFlag(const uint8_t* packet, size_t length) {
  // The flag word is the big-endian u32 at bytes 10 to 13, hence 14 bytes.
  if (!packet || length < 14) return;
  if (getUint32BE(packet + 10) & kKynFlagStreamedReply) isTLVMode_ = true;
}

void KynTLVHelper::readyForReceive() {
  isTailTLV_ = false;
  // Allocated only when empty, so a repeated call keeps a unit buffer already grown; reset below
  // zeroes it.
  if (lenBuf_.empty()) lenBuf_.assign(kUnitHeadLength, 0);
  // Grown to the longest unit of the stream as their heads tell them (setILenToRead).
  if (packetBuf_.empty()) packetBuf_.assign(kUnitHeadLength, 0);
  tlvNum_ = 0;
  streamId_ = ++gKynTLVHelperLastStreamId;
  reset();
}

void KynTLVHelper::updateTLVFlag(uint8_t flag) {
  tlvflag_ = flag;
  isTailTLV_ = (flag & 0x1) != 0;
}

void KynTLVHelper::didRecvLen() {
  // The unit buffer then holds the head followed by the body, which is why 5 bytes count as
  // already read.
  if (!lenBuf_.empty() && !packetBuf_.empty()) std::memcpy(packetBuf_.data(), lenBuf_.data(), kUnitHeadLength);
  iLenHaveRead_ = static_cast<int32_t>(kUnitHeadLength);
  ++tlvNum_;
}

void KynTLVHelper::setILenToRead(int32_t v) {
  iLenToRead_ = v;
  // A negative length gives 0 and leaves the buffer alone. The buffer only grows, and an
  // unallocated one stays unallocated.
  const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max<int32_t>(v, 0)), kKynMaxUnitLength);
  if (!packetBuf_.empty() && wanted > packetBuf_.size()) packetBuf_.resize(wanted, 0);
}

void KynTLVHelper::readyForNext() {
  tlvflag_ = 0;
  iLenHaveRead_ = 0;
  iLenToRead_ = static_cast<int32_t>(kUnitHeadLength);
  std::fill(lenBuf_.begin(), lenBuf_.end(), 0);
  std::fill(packetBuf_.begin(), packetBuf_.end(), 0);
}

void KynTLVHelper::didRecvAllTLV() {
  // Swapping with an empty vector releases the capacity, which clear would keep; lenBuf and
  // packetBuf return null until readyForReceive.
  std::vector<uint8_t>().swap(lenBuf_);
  std::vector<uint8_t>().swap(packetBuf_);
  reset();
}

void KynTLVHelper::reset() {
  version_ = 0;
  isTailTLV_ = false;
  isTLVMode_ = false;
  tlvflag_ = 0;
  iLenHaveRead_ = 0;
  iLenToRead_ = static_cast<int32_t>(kUnitHeadLength);
  std::fill(lenBuf_.begin(), lenBuf_.end(), 0);
  std::fill(packetBuf_.begin(), packetBuf_.end(), 0);
}
