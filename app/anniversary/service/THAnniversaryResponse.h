#pragma once
// THAnniversaryResponse: what the anniversary service hands its callers: the code and reply of
// every service response, plus the anniversaries of the list, the one anniversary of a detail or
// a save, or the festival reminder offsets (numbers of seconds) of the festival detail.

#include <memory>
#include <vector>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/anniversary/model/THAnniversaryData.h"

class THAnniversaryResponse : public THBaseServiceResponse {
 public:
  std::optional<std::vector<std::shared_ptr<THAnniversaryData>>> anniversaries;
  std::optional<std::vector<double>> festivalOffsets;
};
