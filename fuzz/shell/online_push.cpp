// An online push's bytes reshaped into a push payload: any bytes give either nothing or a
// payload of the platform's shape whose "data" is a dictionary.
#include <cstddef>
#include <cstdint>

#include "app/shell/push/THNotificationCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Data bytes(data, data + size);
  const auto payload = THNotificationCenter::payloadWithOnlinePush(bytes);
  if (!payload) return 0;
  if (size > THNotificationCenter::kMaxOnlinePushBytes) __builtin_trap();
  if (!(*payload)["aps"].isDictionary() || !(*payload)["aps"]["data"].isDictionary()) __builtin_trap();
  if (!(*payload)["aps"]["alert"].isString()) __builtin_trap();
  return 0;
}
