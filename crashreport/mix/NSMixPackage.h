#pragma once
// NSMixPackage: the body of a mixed batch (request 207) and of mixed replies (304, 305): a map
// from type number to an element, on the wire a Brio map at tag 0 from int32 to the element's own
// bytes.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/protocol/AnaLocalObjInitWithUvoProtocol.h"
#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"
#include "platform/foundation/Value.h"

class NSMixPackage : public platform::ValueObject,
                     public AnaNSObjTransToBrioBufferProtocol,
                     public AnaLocalObjInitWithUvoProtocol {
 public:
  using MixMap = std::map<int32_t, std::shared_ptr<platform::ValueObject>>;
  using Records = std::vector<std::shared_ptr<AnalyticsPersistObject>>;

  void setDataToBuffer(analyticstarn::OutputStream* out) override;
  void initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) override;
  std::string className() const override { return "NSMixPackage"; }

  void createUVOModle(std::map<int32_t, std::vector<char>>& model) const;
  void initWithMXUVOModel(const std::map<int32_t, std::vector<char>>& model);
  // Every registered request body type makes an element that keeps its own records.
  void addUploadElements(const Records& records);
  Records getUploadElements() const;

  MixMap mixMap() const;
  void setMixMap(MixMap map);

 private:
  mutable std::mutex mutex_;
  MixMap mixMap_;
};
