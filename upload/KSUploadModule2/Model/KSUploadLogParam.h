#pragma once
// A packet's optional log parameter (put in KSUploadPacket::param by the caller): the time spent
// compressing the file before upload and the business that sent it. Archivable.

#include <string>

#include "platform/foundation/Coding.h"

class KSUploadLogParam : public platform::Coding {
 public:
  static constexpr const char* kClassName = "KSUploadLogParam";

  KSUploadLogParam();
  explicit KSUploadLogParam(platform::KeyedUnarchiver& coder);
  static void registerCodingClass();

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  double cTime = 0;  // seconds spent compressing
  std::string busiType;
};
