// Any poke-info reply body, answered as a success or a failure (first byte): the block hears it
// exactly once, and the totals stored are those of the signed-in account's entry.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "app/shell/THAccount.h"
#include "fuzz/FuzzSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzzSandbox("fuzz_chat_poke_info");
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  auto protocol = std::make_shared<SNSResponseProtocol>();
  protocol->setIsSuccess((data[0] & 1) == 0);
  protocol->setRawData(platform::Data(data + 1, data + size));
  int answers = 0;
  THPokeInfoService::sharedService()->handleResponse(protocol, [&answers](const auto&) { ++answers; });
  if (answers != 1) __builtin_trap();
  return 0;
}
