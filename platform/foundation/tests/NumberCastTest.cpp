// A double turned into an integer type stays within the type's range (the sanitized build stops on a
// cast past it), with NaN as 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/NumberCast.h"

namespace {

TEST(NumberCast, EndsHoldAndValuesWithinPassTruncated) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int64_t asInt32;
    int64_t asInt64;
  };
  const Case cases[] = {
      {0.0, 0, 0},
      {41.9, 41, 41},
      {-41.9, -41, -41},
      {1.61325e10, INT32_MAX, 16132500000},  // a span from a start time never set, in milliseconds
      {-3e9, INT32_MIN, -3000000000},
      {1e300, INT32_MAX, INT64_MAX},
      {-1e300, INT32_MIN, INT64_MIN},
      {9223372036854775807.0, INT32_MAX, INT64_MAX},  // 2^63 as a double: just past int64's range
      {inf, INT32_MAX, INT64_MAX},
      {-inf, INT32_MIN, INT64_MIN},
      {std::nan(""), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(platform::saturatingCast<int32_t>(c.value), c.asInt32);
    EXPECT_EQ(platform::saturatingCast<int64_t>(c.value), c.asInt64);
  }
  EXPECT_EQ(platform::saturatingCast<uint16_t>(-5.0), 0);
  EXPECT_EQ(platform::saturatingCast<uint16_t>(70000.0), 65535);
}

}  // namespace
