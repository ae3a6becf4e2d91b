#pragma once
// What the device push registration service reports, once per request that went out, on the main
// thread. `cmd` is the request's command (1 register, 2 offline, 3 report).

#include <cstdint>
#include <optional>
#include <string>

class DevRegDelegate {
 public:
  virtual ~DevRegDelegate() = default;
  virtual void iosDevReg_succ(int32_t cmd) = 0;
  // `result`: 16 the server refused (no message), 17 unreadable reply or channel failure, 1 the
  // channel could not reach the server.
  virtual void iosDevReg_failed(int32_t cmd, int32_t result, const std::optional<std::string>& msg) = 0;
};
