#pragma once
// NSExceptionUploadPackage: the body of the crash upload (command 206): a list of crash records,
// written as a Brio list at tag 0.

#include <memory>
#include <optional>
#include <vector>

#include "crashreport/crash/NSExpUpload.h"
#include "crashreport/mix/AnaMixPackageElement.h"
#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"
#include "platform/foundation/Value.h"

class NSExceptionUploadPackage : public platform::ValueObject,
                                 public AnaNSObjTransToBrioBufferProtocol,
                                 public AnaMixPackageElement {
 public:
  // Keeps exactly the crash records of the array, in order; an empty array changes nothing.
  void addPkgElements(const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records) override;
  std::vector<std::shared_ptr<AnalyticsPersistObject>> getPkgElements() const override;
  void createUVOModel(exceptionupload::ExceptionUploadPackage& model) const;
  void setDataToBuffer(analyticstarn::OutputStream* out) override;
  std::string className() const override { return "NSExceptionUploadPackage"; }

  std::optional<std::vector<std::shared_ptr<NSExpUpload>>> list;
};
