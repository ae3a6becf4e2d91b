#pragma once
// OrvoTransResponseProtocol: unwraps THWA_Rsp_t (gunzipping the body when cZip says so, under a
// cap) before storing the body. The request dispatcher's default response protocol.

#include <cstddef>

#include "SNSLib/Request/SNSResponseProtocol.h"

class OrvoTransResponseProtocol : public SNSResponseProtocol {
 public:
  // The largest answer body accepted after inflating; a larger one is dropped (no body).
  static constexpr size_t kMaxBodyBytes = 16u * 1024 * 1024;

  void setRawData(std::optional<platform::Data> data) override;
};
