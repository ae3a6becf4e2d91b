#pragma once
// valueFromKey<T>: the configuration code's guarded read of one value out of an attribute set.
// Answers 1 when the value was read, 0 (with one log line, value unchanged) when anything derived
// from std::exception was raised. Never raises.

#include <cstdint>
#include <exception>
#include <string>

#include "Brio/BrioLogger.h"
#include "Brio/tarn/BrioException.h"
#include "Brio/uvo/UniAttribute.h"

template <typename T, typename Writer, typename Reader>
int8_t valueFromKey(const uvo::UniAttribute<Writer, Reader>& attributes, std::string key, T& value) {
  try {
    attributes.get(key, value);
    return 1;
  } catch (const std::exception& e) {
    BrioLogger::write(0, "KynSDK/Configuration/ConfigHandler", "valueFromKey", 283,
                      tarn::brioFormat("Setting config parse failed, exception=[%s]", e.what()));
    return 0;
  }
}
