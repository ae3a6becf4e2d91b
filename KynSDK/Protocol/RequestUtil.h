#pragma once
// RequestUtil: unpacks received packets for the session layer (handshake and heartbeat replies)
// with the current account's keys. The handshake and heartbeat packets themselves come from the
// request layer's packet makers.

#include <cstdint>
#include <memory>
#include <optional>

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

  // A server that no longer knows the ticket a packet went out under (it restarted, or the ticket
  // changed) cannot answer under that ticket's key: it answers in the clear with a server code
  // that sends the client back to its login (1052, 1903, 1904, 1906, 1907, 1909, 1910). The code
  // when `packet` is such an answer to the packet of sequence number `seqNo`. It proves nothing
  // (anyone on the path could send it): it is taken only as a reason to log in again.
  static std::optional<int32_t> ticketRefusal(platform::ByteView packet, int64_t seqNo);
  static bool isReloginCode(int32_t kynCode);
  // The B2 ticket the server refused, remembered for the process: packets that would go out under
  // it go out without it until the account holds another one.
  static void noteRefusedTicket(const platform::Data& b2);
  static bool isRefusedTicket(const std::optional<platform::Data>& b2);
};
