#pragma once
// SNSMockResponse: one mocked answer pair and the condition ("normal" or "name=value") it is for.

#include <memory>
#include <string>

class SNSMockResponse {
 public:
  std::string successResponse;
  std::string errorResponse;
  std::string condition;

  static std::shared_ptr<SNSMockResponse> freshNormalResponse();
};
