/*
 * Declares the shared report object that forwards common data and events to the statistics
 * manager.
 */
#pragma once
// KynDataReport: forwards events to the count-sampled statistics manager.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class KynDataReport {
 public:
  static std::shared_ptr<KynDataReport> sharedInstance();
  void setCommonData(const platform::Value& data);
  // Arguments are forwarded unchanged, so any optional text field may be left empty.
  void reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin, int32_t tmcost,
                  int32_t reqsize, int32_t rspsize, const std::optional<std::string>& sdkversion,
                  const std::optional<std::string>& seq, const std::optional<std::string>& serverip, int32_t port,
                  const std::optional<std::string>& detail);
};
