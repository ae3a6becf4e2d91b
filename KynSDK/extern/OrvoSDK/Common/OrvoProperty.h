#pragma once
// A plain property of the SDK's value classes: `name()` reads it, `setName(v)` replaces it.
// Place these at the end of a class: the member itself is private.

#include <utility>

// clang-format off
#define ORVO_PROPERTY(Type, name, setter)                   \
 public:                                                    \
  const Type& name() const { return name##_; }              \
  void setter(Type value) { name##_ = std::move(value); }   \
                                                            \
 private:                                                   \
  Type name##_ {}
// clang-format on
