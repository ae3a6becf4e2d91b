// Packets a client sends to the long-connection server. The first byte chooses the input:
//  0: the bytes are the packet itself (head, cipher and body as they come);
//  1: the bytes are a business body, packed into an unkeyed packet for one of the server's commands;
//  2: as 1, with the body marked compressed to a length the next four bytes name.
// The server answers each with frames or a refusal and never fails.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/hxp/HxpKeys.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "devserver/kyn/KynDevServer.h"
#include "fuzz/FuzzSetup.h"

namespace {

const char* const kCommands[] = {"kyn.handshake", "kyn.heartbeat", "kyn.login", "kyn.getconfig", "twyn.cgi", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzzSilenceLogs();
    KynLogger::setConsoleEchoEnabled(false);
    KynLogger::instance()->setLogLevel(-1);
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t choice = data[1];
  data += 2;
  size -= 2;

  platform::Data packet;
  if (mode == 0) {
    packet.assign(data, data + size);
  } else {
    HXP_PROTOCAL::HxpUpstream up;
    up.Seq = 1;
    up.Appid = 1000005;
    up.Uin = 10001;
    up.ServiceCmd = kCommands[choice % (sizeof kCommands / sizeof kCommands[0])];
    up.sessionID = choice & 0x80 ? 7 : 0;
    if (mode == 2) {
      uint32_t origin = 0;
      const size_t n = size < sizeof origin ? size : sizeof origin;
      std::memcpy(&origin, data, n);
      data += n;
      size -= n;
      HXP_PROTOCAL::HxpBusiControl control;
      control.CompressFlag = 1;
      control.OriginLength = origin;
      uvo::UniAttribute<> extra;
      extra.put(HxpKeys::kBusiCompCtl, control);
      extra.encode(up.Extra);
    }
    up.BusiBuff.assign(data, data + size);
    auto packed = kyn_pack(kKynCurrentVersion, kKynEncNone, 1, 0, 1000005, 10001, {}, {}, &up);
    if (!packed) return 0;
    packet = std::move(*packed);
  }
  // A server of its own for each input: what a server keeps (requests, errors, sessions) is freed
  // with it, so that the leak check only sees what the packet's reading leaks.
  KynDevServer server("fuzz");
  auto session = server.openSession(KynDevRequest::Transport::Tcp, 0, nullptr);
  (void)server.handlePacket(*session, packet);
  server.closeSession(session);
  return 0;
}
