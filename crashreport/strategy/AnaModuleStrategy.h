#pragma once
// AnaModuleStrategy: one module's entry of the common strategy: its key, whether it wants the
// detailed crash strategy, and its upload address. Archived by key ("uploadUrl", "moduleKey",
// "needDetail").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Coding.h"

namespace platform {
class KeyedUnarchiver;
}

class AnaModuleStrategy : public platform::Coding {
 public:
  static constexpr const char* kClassName = "AnaModuleStrategy";

  AnaModuleStrategy() = default;
  AnaModuleStrategy(int32_t key, bool detail, std::optional<std::string> url)
      : moduleKey(key), needDetail(detail), uploadUrl(std::move(url)) {}
  // Reads only the keys that are present.
  explicit AnaModuleStrategy(platform::KeyedUnarchiver& coder);
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  std::string className() const override { return kClassName; }

  // Registers the class with the platform's unarchiver (once).
  static void registerCoding();

  int32_t moduleKey = 0;
  bool needDetail = false;
  std::optional<std::string> uploadUrl;
};
