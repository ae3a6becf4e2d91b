#include "KynSDK/Protocol/RequestUtil.h"

#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "platform/foundation/Immortal.h"

std::shared_ptr<RequestUtil> RequestUtil::sharedInstance() {
  static const platform::Immortal<std::shared_ptr<RequestUtil>> instance(std::make_shared<RequestUtil>());
  return *instance;
}

std::unique_ptr<HXP_PROTOCAL::HxpDownstream> RequestUtil::unpackPacket(
    platform::ByteView packet, const std::shared_ptr<KynPacketWrapper>& wrapper) {
  if (wrapper) return kyn_unpack(packet, *wrapper);
  KynPacketWrapper fresh;
  return kyn_unpack(packet, fresh);
}

std::unique_ptr<HXP_PROTOCAL::HxpDownstream> RequestUtil::unpackPacket(platform::ByteView packet, uint8_t requestEnc) {
  return unpackPacket(packet, KynPacketWrapper::forRequest(requestEnc));
}
