// Any answer bytes through the response protocol: the reply record is unwrapped (and inflated
// within the cap) or dropped, the body reads as text and JSON without failing, and a body always
// stays within the cap. The first byte chooses whether the bytes are the record itself or the body
// wrapped in a record (plain or gzipped), so that the fuzzer reaches the body's readers quickly.

#include <cstddef>
#include <cstdint>

#include "SNSLib/Request/OrvoTransResponseProtocol.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "fuzz/FuzzSetup.h"
#include "platform/foundation/Compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzSilenceLogs();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  platform::Data bytes(data + 1, data + size);

  platform::Data answer;
  if (mode == 0) {
    answer = bytes;
  } else {
    THWA_Rsp_t record;
    record.cZip = mode == 2 ? 1 : 0;
    if (mode == 2) {
      auto packed = platform::Compression::deflate(bytes, platform::CompressionFormat::kGzip);
      if (!packed) return 0;
      record.sRspbuf = std::move(*packed);
    } else {
      record.sRspbuf = bytes;
    }
    auto recordBytes = record.toData();
    if (!recordBytes) return 0;
    answer = std::move(*recordBytes);
  }

  OrvoTransResponseProtocol response;
  response.setRawData(answer);
  if (response.rawData() && response.rawData()->size() > OrvoTransResponseProtocol::kMaxBodyBytes) __builtin_trap();
  if (mode != 0 && (!response.rawData() || *response.rawData() != bytes)) __builtin_trap();
  (void)response.rawDataString();
  platform::Value first = response.jsonData();
  // The parse is kept: a second read gives the same value without parsing again.
  const int parses = response.parseCount();
  if (!first.isNull() && (response.jsonData() != first || response.parseCount() != parses)) __builtin_trap();

  // The plain protocol reads the bytes as the body itself.
  SNSResponseProtocol plain;
  plain.setRawData(bytes);
  (void)plain.rawDataString();
  (void)plain.jsonData();
  return 0;
}
