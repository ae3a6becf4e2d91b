#pragma once
// Type codes of a Brio field head (the low four bits of its first byte). Codes 14 and 15 are not
// defined; readers refuse them.

#include <cstdint>

enum BrioType : uint8_t {
  BRIO_TYPE_INT1 = 0,
  BRIO_TYPE_INT2 = 1,
  BRIO_TYPE_INT4 = 2,
  BRIO_TYPE_INT8 = 3,
  BRIO_TYPE_FLOAT = 4,
  BRIO_TYPE_DOUBLE = 5,
  BRIO_TYPE_STRING1 = 6,
  BRIO_TYPE_STRING4 = 7,
  BRIO_TYPE_MAP = 8,
  BRIO_TYPE_LIST = 9,
  BRIO_TYPE_STRUCT_S = 10,
  BRIO_TYPE_STRUCT_E = 11,
  BRIO_TYPE_ZERO_TAG = 12,
  BRIO_TYPE_SIMPLE_LIST = 13,
};

// Containers and records nest at most this deep in input that a reader accepts; deeper input is a
// decode error rather than unbounded recursion.
inline constexpr int kBrioMaxNestingDepth = 100;
