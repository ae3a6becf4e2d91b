#pragma once
// BrioEnumHelper: base of the classes that map the values of one enumeration to names. A helper is
// named after its enumeration with "Helper" appended ("ColorHelper" for the enumeration "Color");
// a value's full name is the enumeration's name, "_" and its short name ("Color_Red"). Helpers
// are stateless: their operations are those of the class.

#include <cstdint>
#include <optional>
#include <string>

class BrioEnumHelper {
 public:
  virtual ~BrioEnumHelper() = default;

  // The helper's class name; the enumeration's name is it without "Helper".
  virtual std::string className() const { return "BrioEnumHelper"; }
  // Value -> full name; absent in the base.
  virtual std::optional<std::string> etos(int32_t value) const;
  // Full name -> value; INT32_MIN when no value has that name (always, in the base).
  virtual int32_t stoe(const std::string& name) const;

  // Value -> short name: the full name without the enumeration's name and "_"; absent when the
  // full name is absent or empty.
  std::optional<std::string> eto_s(int32_t value) const;
  // Short name -> value, through the full name "<enumeration>_<short name>".
  int32_t _stoe(const std::string& shortName) const;
};
