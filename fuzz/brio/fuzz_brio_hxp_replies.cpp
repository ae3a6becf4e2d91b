// The network service's structures read from outside bytes: the downstream and every command
// reply and server order, then what the service does with a downstream (its body, its extra set,
// a heartbeat's configuration, a push's messages).

#include <cstddef>
#include <cstdint>
#include <exception>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_LOG.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/HxpPacketBody.h"
#include "Brio/hxp/PUSHAPI.h"
#include "platform/foundation/Log.h"

namespace {

// Unpacks a T and traps on any result code other than 0, -1, -101, -103 or -104; the code is
// passed out when asked for, and the value is returned even when unpacking failed.
template <typename T>
T unpack(const uint8_t* data, size_t size, int32_t* code = nullptr) {
  T value;
  int32_t result = UnpackUvo(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), value);
  if (result != 0 && result != -1 && result != -101 && result != -103 && result != -104) __builtin_trap();
  if (code) *code = result;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return true;
  }();
  (void)quiet;

  int32_t code = 0;
  auto down = unpack<HXP_PROTOCAL::HxpDownstream>(data, size, &code);
  // Only a downstream that unpacked fully is taken further into the service's handling of it.
  if (code == 0) {
    // Exceptions from the body and heartbeat readers are accepted outcomes; only a crash or a trap
    // fails the run.
    try {
      (void)HXP_PROTOCAL::HxpPacketBody::downstreamBody(down);
    } catch (const std::exception&) {
    }
    try {
      uvo::UniAttribute<> extra;
      extra.decode(down.Extra);
      (void)HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(extra);
    } catch (const std::exception&) {
    }
    // The downstream's business buffer is read as a Push and its messages dispatched with the
    // push's own time; a failed unpack still gives a default Push.
    auto push = unpack<PUSHAPI::Push>(reinterpret_cast<const uint8_t*>(down.BusiBuff.data()), down.BusiBuff.size());
    (void)PUSHAPI::messagesToDispatch(push.MsgList, push.PushTime);
  }
  (void)unpack<HXP_PROTOCAL::mobile_get_config_rsp>(data, size);
  (void)unpack<HXP_PROTOCAL::HxpBusiControl>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdLoginRsp>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdHandShakeRsp>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdPushRegisterRsp>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdServerListRsp>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdSettingRsp>(data, size);
  (void)unpack<HXP_SERVICE::KynCmdGetTestSpeedIpListRsp>(data, size);
  (void)unpack<HXP_LOG::KynCmdLogControlReq>(data, size);
  (void)unpack<HXP_LOG::KynCmdLogUploadReq>(data, size);
  // The whole input is also read as a Push and dispatched with push time 0.
  auto push = unpack<PUSHAPI::Push>(data, size);
  (void)PUSHAPI::messagesToDispatch(push.MsgList, 0);
  return 0;
}
