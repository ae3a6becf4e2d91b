// The raw HTTP stream's reply parser over any bytes, fed in reads of a size the first byte
// chooses. Checks what the stream promises its owner: the response comes once and first, body
// bytes never exceed what was fed, and exactly one of finish or failure ends the exchange, after
// which nothing more is reported.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "KynSDK/Connection/RawHttpStream.h"
#include "platform/foundation/Log.h"

namespace {

class Checker : public KynHttpStreamDelegate {
 public:
  void connectiondidReceiveResponse(RawHttpStream& stream) override {
    if (responses++ || ended) std::abort();
    if (stream.iContentLen() < 0 || stream.iContentLen() > stream.maxContentLength()) std::abort();
    if (stream.iStatusCode() != 200) std::abort();
  }
  void connectionDidReceiveData(RawHttpStream&, const platform::Data& data) override {
    if (!responses || ended || data.empty()) std::abort();
    bodyBytes += data.size();
  }
  void connectionDidFinishLoading(RawHttpStream& stream) override {
    if (!responses || ended++) std::abort();
    if (static_cast<int64_t>(bodyBytes) < stream.iContentLen()) std::abort();
  }
  void connectionDidFailWithError(RawHttpStream&, const platform::NetError& error) override {
    if (ended++) std::abort();
    if (error.code > -1001 || error.code < -1009) std::abort();
  }

  int responses = 0;
  int ended = 0;
  size_t bodyBytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64 * 211;  // 1 .. 13294: small reads and reads past the buffer
  auto checker = std::make_shared<Checker>();
  auto stream = std::make_shared<RawHttpStream>("127.0.0.1", 80, checker);
  stream->setMaxContentLength(1 << 20);
  for (size_t at = 1; at < size; at += piece) {
    size_t n = std::min(piece, size - at);
    stream->consumeReplyBytes(platform::ByteView(data + at, n));
  }
  if (checker->bodyBytes > size) std::abort();
  if (checker->ended > 1) std::abort();
  return 0;
}
