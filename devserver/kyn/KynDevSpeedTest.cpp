/*
 * Installs two command handlers on a KynDevServer that share one State with this object through a
 * shared_ptr. The handlers keep only weak pointers, so once this object is gone they answer an
 * empty reply and touch no state. "kyn.gettestip" notes the requested Apn and answers the stored
 * addresses, and "kyn.speed4test" keeps each report that decodes. The accessors copy the vectors
 * out under the same mutex the handlers take.
 */
#include "devserver/kyn/KynDevSpeedTest.h"

#include "Brio/PackUvo.h"
#include "devserver/kyn/KynDevServer.h"

namespace {

// Packs into a buffer of room bytes, with length passed in as the capacity and then used as the
// packed size; a nonzero result gives empty data.
template <typename T>
platform::Data packed(const T& value, size_t room) {
  std::vector<char> buffer(room);
  int32_t length = static_cast<int32_t>(buffer.size());
  if (PackUvo(value, buffer.data(), length) != 0) return {};
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

}  // namespace

KynDevSpeedTest::KynDevSpeedTest(KynDevServer& server) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  server.setHandler("kyn.gettestip", [weak](const KynDevRequest& request) {
    auto state = weak.lock();
    if (!state) return KynDevReply();
    HXP_SERVICE::KynCmdGetTestSpeedIpListReq asked;
    // The unpack result is not checked, so the Apn noted below is whatever asked holds after the
    // attempt.
    UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()), asked);
    HXP_SERVICE::KynCmdGetTestSpeedIpListRsp rsp;
    // The buffer size is estimated as 64 bytes plus 16 and the domain length for each address. For
    // example, domains of 10 and 0 characters give 64 + 26 + 16 = 106 bytes.
    size_t room = 64;
    {
      std::lock_guard lock(state->mutex);
      state->askedApns.push_back(asked.Apn);
      for (const auto& a : state->addresses) {
        HXP_SERVICE::KynSpeedTestIpInfo entry;
        entry.Ip = static_cast<int>(a.ip);
        entry.Domain = a.domain;
        entry.Port = static_cast<short>(a.port);
        rsp.IpList.push_back(entry);
        room += a.domain.size() + 16;
      }
    }
    return KynDevReply::with(packed(rsp, room));
  });
  server.setHandler("kyn.speed4test", [weak](const KynDevRequest& request) {
    auto state = weak.lock();
    if (!state) return KynDevReply();
    HXP_SERVICE::KynCmdSpeed4TestReq report;
    // Only a report that unpacks with result 0 is kept; any other body is dropped and still gets
    // an empty reply.
    if (UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()),
                  report) == 0) {
      std::lock_guard lock(state->mutex);
      state->reports.push_back(std::move(report));
    }
    return KynDevReply();
  });
}

void KynDevSpeedTest::setAddresses(std::vector<Address> addresses) {
  std::lock_guard lock(state_->mutex);
  state_->addresses = std::move(addresses);
}

std::vector<int> KynDevSpeedTest::askedApns() const {
  std::lock_guard lock(state_->mutex);
  return state_->askedApns;
}

std::vector<HXP_SERVICE::KynCmdSpeed4TestReq> KynDevSpeedTest::reports() const {
  std::lock_guard lock(state_->mutex);
  return state_->reports;
}
