#pragma once
// exceptionupload::ExceptionUpload: one crash record on the wire (19 fields), and the payload of
// the crash upload (command 206). Writers write every field in tag order; readers leave an absent
// optional field as it was and fail on an absent required one.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/protocol/AppInfo.h"
#include "crashreport/protocol/Attachment.h"
#include "crashreport/protocol/ContactInfo.h"
#include "crashreport/protocol/MobileDetail.h"
#include "crashreport/protocol/RunInfo.h"

namespace exceptionupload {

struct ExceptionUpload : analyticstarn::BrioStructBase {
  std::string exceptionType;
  std::string excepitonAddress;
  std::string hash;
  long long cashTime = 0;
  std::vector<Attachment> attachmentList;
  std::string threadName;
  std::string callStack;
  std::string causedBy;
  MobileDetail mobileInfo;
  RunInfo runInfo;
  ContactInfo contactInfo;
  std::string spareText;
  std::vector<AppInfo> appInfoList;
  long long count = 0;
  std::string memo;
  std::string appArch;
  std::string appName;
  std::string appUUID;
  std::string crashType;

  static std::string className() { return "exceptionupload.ExceptionUpload"; }

  // Empties the top-level texts and zeroes the time and the count; lists and nested structs stay.
  void resetDefautlt() {
    for (std::string* text : {&exceptionType, &excepitonAddress, &hash, &threadName, &callStack, &causedBy, &spareText,
                              &memo, &appArch, &appName, &appUUID, &crashType})
      text->clear();
    cashTime = 0;
    count = 0;
  }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(exceptionType, 0);
    out.write(excepitonAddress, 1);
    out.write(hash, 2);
    out.write(cashTime, 3);
    out.write(attachmentList, 4);
    out.write(threadName, 5);
    out.write(callStack, 6);
    out.write(causedBy, 7);
    out.write(mobileInfo, 8);
    out.write(runInfo, 9);
    out.write(contactInfo, 10);
    out.write(spareText, 11);
    out.write(appInfoList, 12);
    out.write(count, 13);
    out.write(memo, 14);
    out.write(appArch, 15);
    out.write(appName, 16);
    out.write(appUUID, 17);
    out.write(crashType, 18);
  }

  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    resetDefautlt();
    in.read(exceptionType, 0, true);
    in.read(excepitonAddress, 1, false);
    in.read(hash, 2, false);
    in.read(cashTime, 3, true);
    in.read(attachmentList, 4, true);
    in.read(threadName, 5, false);
    in.read(callStack, 6, false);
    in.read(causedBy, 7, false);
    in.read(mobileInfo, 8, false);
    in.read(runInfo, 9, false);
    in.read(contactInfo, 10, false);
    in.read(spareText, 11, false);
    in.read(appInfoList, 12, false);
    in.read(count, 13, false);
    in.read(memo, 14, false);
    in.read(appArch, 15, false);
    in.read(appName, 16, false);
    in.read(appUUID, 17, false);
    in.read(crashType, 18, false);
  }
};

// The payload of command 206: tag 0, a list of records.
using ExceptionUploadPackage = std::vector<ExceptionUpload>;

}  // namespace exceptionupload
