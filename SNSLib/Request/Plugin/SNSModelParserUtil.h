#pragma once
// SNSModelParserUtil: mock models from and to their property-list dictionaries.

#include <memory>

#include "platform/foundation/Value.h"

class SNSRequestMockModel;

class SNSModelParserUtil {
 public:
  static std::shared_ptr<SNSRequestMockModel> modelFromDict(const platform::Value& dict);
  static platform::Value dictDataFromMockModel(const SNSRequestMockModel& model);
};
