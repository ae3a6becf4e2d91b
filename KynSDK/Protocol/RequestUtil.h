#pragma once
// RequestUtil: unpacks received packets for the session layer (handshake and heartbeat replies)
// with the current account's keys. The handshake and heartbeat packets themselves come from the
// request layer's packet makers.

#include <cstdint>
#include <memory>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "platform/foundation/Data.h"

class KynPacketWrapper;

class RequestUtil {
 public:
  static std::shared_ptr<RequestUtil> sharedInstance();

  // kyn_unpack with the given wrapper, or with a fresh one holding the current keys when none is
  // given (that one accepts any mode: check the packet's mode before trusting what it says, or use
  // the form below). The caller owns the downstream.
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> unpackPacket(platform::ByteView packet,
                                                            const std::shared_ptr<KynPacketWrapper>& wrapper);
  // The same with a fresh wrapper that accepts only the mode its request went out under.
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> unpackPacket(platform::ByteView packet, uint8_t requestEnc);
};
