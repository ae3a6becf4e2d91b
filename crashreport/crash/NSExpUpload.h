#pragma once
// NSExpUpload: one crash record (stored as type 3). Its payload in the store is the
// exceptionupload::ExceptionUpload struct's fields; the record's repeat counter travels as tag 13.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/crash/NSAppInfo.h"
#include "crashreport/crash/NSContactInfo.h"
#include "crashreport/crash/NSExpAttachment.h"
#include "crashreport/crash/NSMobileInfo.h"
#include "crashreport/crash/NSRunInfo.h"
#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/protocol/ExceptionUpload.h"

class NSExpUpload : public AnalyticsPersistObject {
 public:
  static constexpr int32_t kPersistType = 3;
  using Text = std::optional<std::string>;

  NSExpUpload() { type = kPersistType; }

  void createUVOModel(exceptionupload::ExceptionUpload& model) const;
  void initWithUVOModel(const exceptionupload::ExceptionUpload& model);
  std::optional<platform::Data> encodeData() const override;
  // Raises the runtime's decode exception for a payload that does not read.
  bool setEncodeData(platform::ByteView data) override;
  std::string className() const override { return "NSExpUpload"; }

  // The attachment of that name, or none.
  std::shared_ptr<NSExpAttachment> attachmentNamed(const std::string& name) const;

  Text exceptionType;
  Text excepitonAddress;
  Text hash;
  std::optional<std::vector<std::shared_ptr<NSExpAttachment>>> attachmentList;
  int64_t cashTime = 0;
  Text threadName;
  Text callStack;
  Text causedBy;
  std::shared_ptr<NSRunInfo> runInfo;
  std::shared_ptr<NSMobileInfo> mobileInfo;
  std::shared_ptr<NSContactInfo> contactInfo;
  std::optional<std::vector<std::shared_ptr<NSAppInfo>>> appInfoList;
  Text memo;
  Text appName;
  Text appArch;
  Text appUUID;
  Text crashType;
};
