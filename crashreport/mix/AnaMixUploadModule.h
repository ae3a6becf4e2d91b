#pragma once
// AnaMixUploadModule: a module whose records go up in mixed batches: the persist types that hold
// them, and optionally its own upload address.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AnaMixUploadModule {
 public:
  virtual ~AnaMixUploadModule() = default;
  virtual int32_t moduleKey() const = 0;
  virtual std::vector<int32_t> getModuleUploadPersistTypes() const = 0;
  virtual std::optional<std::string> uploadUrl() const { return std::nullopt; }
};
