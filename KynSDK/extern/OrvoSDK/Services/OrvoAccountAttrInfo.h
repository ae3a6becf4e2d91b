#pragma once
// One attribute of an account as the binding service sends and receives it: an id whose meaning
// is the server's, and its data (passed through unchanged).

#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "platform/foundation/Data.h"

class OrvoAccountAttrInfo {
 public:
  OrvoAccountAttrInfo() = default;
  explicit OrvoAccountAttrInfo(uint16_t id, platform::Data data = {}) : wAttrId_(id), attrData_(std::move(data)) {}

  ORVO_PROPERTY(uint16_t, wAttrId, setWAttrId);
  ORVO_PROPERTY(platform::Data, attrData, setAttrData);
};
