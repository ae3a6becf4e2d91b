#pragma once
// AnalyticsModule: a module of the SDK core. The core calls checkAndEnable and
// uploadModuleHistoryData; the strategy processor hands module upload addresses to setUploadUrl.

#include <cstdint>
#include <optional>
#include <string>

class AnalyticsModule {
 public:
  virtual ~AnalyticsModule() = default;
  virtual int32_t moduleKey() const = 0;
  virtual bool isEnabled() const = 0;
  // Brings the module into the state the strategy asks for; true when that changed it.
  virtual bool checkAndEnable() { return false; }
  virtual bool uploadModuleHistoryData() { return false; }
  virtual void setUploadUrl(const std::optional<std::string>& /*url*/) {}
  virtual std::optional<std::string> uploadUrl() const { return std::nullopt; }
  // Optional work run after a mixed batch or a mixed strategy reply; false when the module has
  // none.
  virtual bool executeFunction() { return false; }
};
