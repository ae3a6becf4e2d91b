/*
 * Holds three optional texts for one image entry. Each is absent when unset, or when its wire or
 * compact value was not valid UTF-8.
 */
#pragma once
// NSAppInfo: one loaded image of a crash record.

#include <optional>
#include <string>

#include "crashreport/protocol/AppInfo.h"
#include "platform/foundation/Data.h"

class NSAppInfo {
 public:
  void createUVOModel(exceptionupload::AppInfo& model) const;
  void initWithUVOModel(const exceptionupload::AppInfo& model);
  platform::Data encode() const;
  bool decode(platform::ByteView bytes);

  std::optional<std::string> processName;
  std::optional<std::string> cpuArchVersion;
  std::optional<std::string> processUUID;
};
