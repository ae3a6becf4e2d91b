#pragma once
// A row of a section of a table.

#include <compare>
#include <cstdint>
#include <string>

namespace platform {

struct IndexPath {
  int64_t section = 0;
  int64_t row = 0;

  static IndexPath forRow(int64_t row, int64_t section) { return IndexPath{section, row}; }
  auto operator<=>(const IndexPath&) const = default;
  std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }
};

}  // namespace platform
