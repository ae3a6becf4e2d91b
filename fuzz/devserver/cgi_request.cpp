// A CGI request as the app writes it (the HTTP request text inside the request record) from one of
// the couple, a single account or an unknown one, under one of the service commands; the first
// byte chooses both. The backend parses the
// text, answers from the couple's world (changing it as the CGI says) and never fails; every
// answer is a reply packet with a body.

#include <cstddef>
#include <cstdint>

#include "SNSLib/Request/THWA_Req_t.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevRequest.h"
#include "fuzz/FuzzSetup.h"

namespace {

const uint64_t kAccounts[] = {10001, 10002, 10003, 0};
const char* const kCommands[] = {
    "twyn.cgireq",       "twyn.cgireq.chat",       "twyn.cgireq.gamehm", "twyn.cgireq.head",
    "twyn.cgireq.share", "twyn.cgireq.memoralday", "twyn.cgireq.other",  ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzSilenceLogs();
  (void)ready;
  if (size < 1) return 0;
  KynDevRequest packet;
  packet.accountUin = kAccounts[data[0] % 4];
  packet.upstream.ServiceCmd = kCommands[(data[0] >> 2) % (sizeof kCommands / sizeof kCommands[0])];
  THWA_Req_t record;
  record.cCmd = 1;
  record.sReqbuf.assign(data + 1, data + size);
  auto body = record.toData();
  if (!body) return 0;
  packet.body = std::move(*body);

  CgiBackend backend;
  KynDevReply reply = backend.handle(packet);
  (void)reply;
  return 0;
}
