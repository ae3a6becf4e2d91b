// The HTTP request's reader of a reply body over any bytes: the first four bytes are the announced
// content length, the fifth chooses the read size, the rest is the body. Checks that the pieces
// handed up are the body's bytes in order, that units come only after a streamed head, are at
// least their 5 head bytes long and counted from 1 in their stream, that no more packets than the
// bound are read, and that the reader keeps no more than it has not handed up yet.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Connection/KynHttpRequest.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kynconn_http_body").string());
    KynLogger::setConsoleEchoEnabled(false);
    KynLogger::instance()->setLogLevel(-1);
    return true;
  }();
  (void)quiet;
  if (size < 5) return 0;
  const int64_t contentLength = getUint32BE(data) & 0xFFFFF;
  const size_t piece = 1 + data[4] % 97;
  const uint8_t* body = data + 5;
  const size_t bodySize = size - 5;

  auto request = KynHttpRequest::create("127.0.0.1", 80);
  size_t handedUp = 0;
  uint32_t nextIndex = 0;
  bool inStream = false;
  int32_t packets = 0;
  auto sink = [&](const std::shared_ptr<KynData>& item) {
    if (item->type() == KynData::kTypePacket) {
      if (inStream || item->tlvIndex() != 0) std::abort();
      if (++packets > KynHttpRequest::kMaxPacketsPerExchange) std::abort();
      inStream = !item->isTail();
      nextIndex = 1;
    } else {
      if (!inStream || item->tlvIndex() != nextIndex++) std::abort();
      if (item->data().size() < 5) std::abort();
      if (getUint32BE(item->data().data()) != item->data().size()) std::abort();
      if (item->isTail()) inStream = false;
    }
    if (!std::equal(item->data().begin(), item->data().end(), body + handedUp)) std::abort();
    handedUp += item->data().size();
  };
  size_t fed = 0;
  for (size_t at = 0; at < bodySize; at += piece) {
    size_t n = std::min(piece, bodySize - at);
    fed += n;
    if (!request->feedBodyForTesting(contentLength, platform::Data(body + at, body + at + n), sink)) break;
    if (request->cutUp() && request->responseData().size() > fed - handedUp) std::abort();
  }
  if (handedUp > fed) std::abort();
  return 0;
}
