/*
 * Converts enumeration values to short names and back by adding or removing the enumeration's
 * name, which it derives from the helper's class name. Subclasses supply etos and stoe.
 */
#include "Brio/BrioEnumHelper.h"

#include <climits>

std::optional<std::string> BrioEnumHelper::etos(int32_t) const {
  return std::nullopt;
}

int32_t BrioEnumHelper::stoe(const std::string&) const {
  return INT32_MIN;
}

std::optional<std::string> BrioEnumHelper::eto_s(int32_t value) const {
  std::optional<std::string> full = etos(value);
  if (!full || full->empty()) return std::nullopt;
  std::string name = className();
  // For "ColorHelper" (11 characters) the prefix is 6, the length of "Color_", so "Color_Red"
  // yields "Red".
  size_t prefix = name.size() > 5 ? name.size() - 5 : 0;
  if (prefix > full->size()) return std::string();
  return full->substr(prefix);
}

int32_t BrioEnumHelper::_stoe(const std::string& shortName) const {
  std::string name = className();
  std::string enumeration = name.size() > 6 ? name.substr(0, name.size() - 6) : std::string();
  return stoe(enumeration + "_" + shortName);
}
