#pragma once
// The bodies of the service's own commands: each structure is packed bare into a buffer of 4096
// bytes, which becomes the request's business body.

#include <cstdint>
#include <optional>
#include <vector>

#include "Brio/PackUvo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "platform/foundation/Data.h"

constexpr int32_t kServiceBodyBuffer = 4096;

// The packed bytes; none when the structure does not fit the buffer (result: PackUvo's code).
template <typename T>
std::optional<platform::Data> packServiceBody(const T& value, int32_t* result = nullptr) {
  std::vector<char> buffer(kServiceBodyBuffer);
  int32_t length = kServiceBodyBuffer;
  int32_t ret = PackUvo(value, buffer.data(), length);
  if (result) *result = ret;
  if (ret < 0) return std::nullopt;
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// The user id bytes the configuration store keeps; empty when none is stored.
inline std::vector<char> storedUidBytes() {
  auto uid = DataStore::sharedInstance()->uid();
  return uid ? std::vector<char>(uid->begin(), uid->end()) : std::vector<char>();
}
