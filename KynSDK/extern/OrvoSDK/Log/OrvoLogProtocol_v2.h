#pragma once
// The app's log delegate of the login SDK: receives the lines whose severity the SDK's log level
// reaches. The SDK relies on nothing it does.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class OrvoLogProtocol_v2 {
 public:
  virtual ~OrvoLogProtocol_v2() = default;
  // file: the source file's full path; func: the function's name; msg: the message alone.
  virtual void log(const std::string& file, const std::string& func, int32_t line, const std::string& msg) = 0;
  // One finished login step record (a dictionary of texts with its "log" array of network steps).
  virtual void loginInfo(const platform::Value& record) { (void)record; }
};
