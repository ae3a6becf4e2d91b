/*
 * Unpacks received packets into HxpDownstream replies and picks out the relogin answers a server
 * sends in the clear. It also keeps one refused B2 ticket for the whole process, guarded by one
 * mutex: noteRefusedTicket writes it and isRefusedTicket compares against it.
 */
#include "KynSDK/Protocol/RequestUtil.h"

#include <mutex>

#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "platform/foundation/Immortal.h"

namespace {
std::mutex gRefusedTicketMutex;
constinit platform::Immortal<platform::Data> gRefusedTicket;
}  // namespace

std::shared_ptr<RequestUtil> RequestUtil::sharedInstance() {
  static const platform::Immortal<std::shared_ptr<RequestUtil>> instance(std::make_shared<RequestUtil>());
  return *instance;
}

std::unique_ptr<HXP_PROTOCAL::HxpDownstream> RequestUtil::unpackPacket(
    platform::ByteView packet, const std::shared_ptr<KynPacketWrapper>& wrapper) {
  // A given wrapper is used as is; without one, a default-constructed wrapper lives only for this
  // call.
  if (wrapper) return kyn_unpack(packet, *wrapper);
  KynPacketWrapper fresh;
  return kyn_unpack(packet, fresh);
}

std::unique_ptr<HXP_PROTOCAL::HxpDownstream> RequestUtil::unpackPacket(platform::ByteView packet, uint8_t requestEnc) {
  return unpackPacket(packet, KynPacketWrapper::forRequest(requestEnc));
}

bool RequestUtil::isReloginCode(int32_t kynCode) {
  switch (kynCode) {
    case 1052:
    case 1903:
    case 1904:
    case 1906:
    case 1907:
    case 1909:
    case 1910:
      return true;
    default:
      return false;
  }
}

std::optional<int32_t> RequestUtil::ticketRefusal(platform::ByteView packet, int64_t seqNo) {
  // A refusal comes in the clear, so the wrapper is made for kKynEncNone.
  auto down = kyn_unpack(packet, *KynPacketWrapper::forRequest(kKynEncNone));
  // A failed unpack, a sequence number other than seqNo, or a code outside the relogin list all
  // give nullopt.
  if (!down || down->Seq != seqNo || !isReloginCode(down->KynCode)) return std::nullopt;
  return static_cast<int32_t>(down->KynCode);
}

void RequestUtil::noteRefusedTicket(const platform::Data& b2) {
  std::lock_guard lock(gRefusedTicketMutex);
  *gRefusedTicket = b2;
}

bool RequestUtil::isRefusedTicket(const std::optional<platform::Data>& b2) {
  // An absent or empty ticket returns false before the lock is taken.
  if (!b2 || b2->empty()) return false;
  std::lock_guard lock(gRefusedTicketMutex);
  return *gRefusedTicket == *b2;
}
