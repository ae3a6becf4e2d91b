/*
 * Two optional texts that start as "unknown". Reading from the wire or the compact form leaves a
 * text absent when its value was not valid UTF-8.
 */
#pragma once
// NSMobileInfo: the device identity of a crash record.

#include <optional>
#include <string>

#include "crashreport/protocol/MobileDetail.h"
#include "platform/foundation/Data.h"

class NSMobileInfo {
 public:
  void createUVOModel(exceptionupload::MobileDetail& model) const;
  void initWithUVOModel(const exceptionupload::MobileDetail& model);
  platform::Data encode() const;
  bool decode(platform::ByteView bytes);

  std::optional<std::string> symbol = std::string("unknown");
  std::optional<std::string> other = std::string("unknown");
};
