// Any reply body read by the relation service as the answer of one of its CGIs (the first byte
// chooses which, or an answer that failed): the fields are read, the user's pairing state moves,
// and nothing fails.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/pair/THPairRelationService.h"
#include "fuzz/FuzzSetup.h"

namespace {

const char* const kCgis[] = {THPairRelationService::kInviteCgi, THPairRelationService::kAcceptCgi,
                             THPairRelationService::kByebyeCgi, THPairRelationService::kInvitersCgi,
                             THPairRelationService::kFriendsCgi};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzzSandbox("fuzz_shell_pair_replies");
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const size_t cgi = data[0] % (sizeof kCgis / sizeof kCgis[0]);
  auto protocol = std::make_shared<SNSResponseProtocol>();
  protocol->setIsSuccess((data[0] & 0x80) == 0);
  protocol->setUrl(THBaseService::cgiPathWithCgiName(kCgis[cgi]));
  protocol->setRawData(platform::Data(data + 1, data + size));

  THPairRelationService::responseFor(*protocol, THRequestOwner::current());
  return 0;
}
