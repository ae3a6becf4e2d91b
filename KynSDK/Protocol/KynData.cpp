/*
 * Builds received packets and stream units, describes them, and carries whatever a layer opened
 * from one layer to the next. keepOpened stores the downstream and its wrapper, and takeOpened
 * moves them out, so a second take yields a null downstream and wrapper. setData discards them,
 * because they no longer match the new bytes.
 */
#include "KynSDK/Protocol/KynData.h"

#include <fmt/format.h>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"

KynData::KynData() = default;
KynData::~KynData() = default;

void KynData::setData(platform::Data data) {
  data_ = std::move(data);
  opened_ = Opened();
}

void KynData::keepOpened(Opened opened) {
  opened_ = std::move(opened);
}

KynData::Opened KynData::takeOpened() {
  return std::move(opened_);
}

std::shared_ptr<KynData> KynData::dataWithBytes(platform::Data data, int32_t seqno, bool isTail, int32_t type,
                                                uint32_t tlvIndex) {
  auto d = std::make_shared<KynData>();
  d->data_ = std::move(data);
  d->seqno_ = seqno;
  d->isTail_ = isTail;
  d->type_ = type;
  d->tlvIndex_ = tlvIndex;
  return d;
}

std::shared_ptr<KynData> KynData::dataWithBytes(const uint8_t* bytes, size_t length, int32_t seqno, bool isTail,
                                                int32_t type, uint32_t tlvIndex) {
  platform::Data data;
  // A null pointer or a zero length gives an empty buffer instead of a read from bytes.
  if (bytes && length) data.assign(bytes, bytes + length);
  return dataWithBytes(std::move(data), seqno, isTail, type, tlvIndex);
}

std::string KynData::description() const {
  return fmt::format("<KynData: {}>, data len {}, seqno {}, isTail {}, type {}, tlvmode {}",
                     static_cast<const void*>(this), data_.size(), seqno_, isTail_ ? 1 : 0, type_, isTlvMode_ ? 1 : 0);
}
