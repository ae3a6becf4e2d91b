// A URL with which the app is opened, as if from the messaging app, with a request of each kind on
// its way: callbacks are parsed, checked against what was sent, and records read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLOpener.h"
#include "share/PYApi.h"
#include "share/PayReq.h"
#include "share/SendAuthReq.h"
#include "share/URLArgumentEscaping.h"

namespace {
class Delegate : public PYApiDelegate {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)PYApi::parseURLParams(text);
  (void)urlArgumentUnescapedString(text);
  (void)jsonAndUrlUnescapedString(text);

  platform::URLOpener::resetForTesting();
  platform::Pasteboard::resetForTesting();
  PYApi::resetForTesting();
  platform::URLOpener::shared().registerApplication("com.parley.messenger", {"parley"}, nullptr);
  PYApi::registerApp("pyfuzz");
  auto auth = std::make_shared<SendAuthReq>();
  auth->setScope("snsapi_userinfo");
  auth->setState("state-1");
  PYApi::auth(auth);
  auto pay = std::make_shared<PayReq>();
  pay->setPartnerId("p");
  pay->setPrepayId("q");
  pay->setNonceStr("n");
  pay->setPackage("k");
  pay->setSign("s");
  PYApi::pay(pay);
  platform::RunLoop::main()->drain();
  auto delegate = std::make_shared<Delegate>();
  (void)PYApi::handleOpenURL("pyfuzz://" + text, "com.parley.messenger", delegate);
  return 0;
}
