#pragma once
// One request packet as the long-connection server read it: where it came from, its head, its
// upstream (with the long identifier filled in from the connection when the client left it out),
// the Extra attribute set and the business body (inflated when "busiCompCtl" says so).

#include <cstdint>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "platform/foundation/Data.h"

struct KynDevRequest {
  enum class Transport { Tcp, Http };

  Transport transport = Transport::Tcp;
  uint16_t localPort = 0;
  uint64_t connectionId = 0;  // one per TCP connection or HTTP exchange
  KynPacketHead head;
  HXP_PROTOCAL::HxpUpstream upstream;
  uvo::UniAttribute<> extra;
  platform::Data body;
  // The account whose ticket opened the packet (0 for modes 0 and 2).
  uint64_t accountUin = 0;

  const std::string& command() const { return upstream.ServiceCmd; }
};
