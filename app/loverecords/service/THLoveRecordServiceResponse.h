#pragma once
// THLoveRecordServiceResponse: the answer of one love-record request: code (0, -404 for a failed
// transfer, or the server's), message and the reply dictionary; for a timeline fetch
// ("twyn_share_getbyhouse") that worked, the number of records its "data" holds.

#include <cstdint>
#include <optional>

#include "SNSLib/Service/THBaseServiceResponse.h"

class THLoveRecordServiceResponse : public THBaseServiceResponse {
 public:
  // Set only on a successful timeline fetch (0 when "data" is missing, not a list or empty).
  std::optional<int64_t> recordCount;
};
