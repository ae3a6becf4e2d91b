#pragma once
// One account of a search result: its account text and its attributes in wire order.

#include <memory>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountAttrInfo.h"

class OrvoAccountInfo {
 public:
  using AttrArray = std::vector<std::shared_ptr<OrvoAccountAttrInfo>>;

  ORVO_PROPERTY(std::string, account, setAccount);
  ORVO_PROPERTY(AttrArray, attrArray, setAttrArray);

 public:
  AttrArray& mutableAttrArray() { return attrArray_; }
};
