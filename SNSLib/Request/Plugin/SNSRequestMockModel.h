#pragma once
// SNSRequestMockModel: how one URL is mocked: enabled, success or error text, the responses by
// condition, and a delay that is kept but not used.

#include <memory>
#include <string>
#include <vector>

#include "SNSLib/Request/Plugin/SNSMockResponse.h"

class SNSRequestMockModel {
 public:
  bool enable = true;
  bool expectSuccess = true;
  std::string url;
  std::vector<std::shared_ptr<SNSMockResponse>> responses;
  double delay = 1.0;

  static std::shared_ptr<SNSRequestMockModel> freshModel();
  // Appends the condition's response (the second argument is not used).
  void addCondition(const std::shared_ptr<SNSMockResponse>& condition, const std::shared_ptr<SNSMockResponse>& response);
};
