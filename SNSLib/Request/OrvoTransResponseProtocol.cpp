/*
 * Turns a serialised THWA_Rsp_t into the stored answer body. A missing or unparsable wrapper
 * stores no body. A plain body larger than kMaxBodyBytes is refused, and a compressed body is
 * inflated under the same cap.
 */
#include "SNSLib/Request/OrvoTransResponseProtocol.h"

#include "SNSLib/Request/THWA_Rsp_t.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Log.h"

void OrvoTransResponseProtocol::setRawData(std::optional<platform::Data> data) {
  if (!data) {
    storeRawData(std::nullopt);
    return;
  }
  auto rsp = THWA_Rsp_t::objectFromData(*data);
  if (!rsp) {
    storeRawData(std::nullopt);
    return;
  }
  if (rsp->cZip == 0) {
    if (rsp->sRspbuf.size() > kMaxBodyBytes) {
      TWYN_LOG_ERROR("answer body of {} bytes refused (limit {})", rsp->sRspbuf.size(), kMaxBodyBytes);
      storeRawData(std::nullopt);
      return;
    }
    storeRawData(std::move(rsp->sRspbuf));
    return;
  }
  // An empty compressed buffer stores an empty body rather than no body, without calling the
  // inflater.
  if (rsp->sRspbuf.empty()) {
    storeRawData(platform::Data{});
    return;
  }
  platform::CompressionError error = platform::CompressionError::kNone;
  auto body = platform::Compression::inflate(rsp->sRspbuf, platform::CompressionFormat::kAuto, kMaxBodyBytes, &error);
  // A failed inflate is logged with its cause, and the empty result is still stored, as no body.
  if (!body) {
    TWYN_LOG_ERROR("answer body of {} compressed bytes does not inflate ({})", rsp->sRspbuf.size(),
                   error == platform::CompressionError::kTooLarge ? "too large" : "corrupt");
  }
  storeRawData(std::move(body));
}
