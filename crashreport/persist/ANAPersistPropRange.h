#pragma once
// ANAPersistPropRange: a column's range in a store condition; each bound is inclusive and may be
// absent.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"

class ANAPersistPropRange : public platform::ValueObject {
 public:
  static platform::Value make(std::optional<int64_t> lower, std::optional<int64_t> upper) {
    auto range = std::make_shared<ANAPersistPropRange>();
    range->mix = lower;
    range->max = upper;
    return platform::Value(std::static_pointer_cast<platform::ValueObject>(range));
  }
  void setMix(int64_t value) { mix = value; }
  void setMax(int64_t value) { max = value; }
  std::string className() const override { return "ANAPersistPropRange"; }

  std::optional<int64_t> mix;  // lower bound
  std::optional<int64_t> max;  // upper bound
};
