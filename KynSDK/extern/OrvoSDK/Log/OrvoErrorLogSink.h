#pragma once
// Where the login SDK's log sites keep every line: the SDK's own error log. The log facility
// builds the line (date, thread, file, line, function, the sink's uin, message) and hands it over
// without a line break; the sink adds one when it stores the line.

#include <cstdint>
#include <string>

class OrvoErrorLogSink {
 public:
  virtual ~OrvoErrorLogSink() = default;
  // Keeps one line; the result is the sink's own code (log sites ignore it).
  virtual int32_t writeLog(const std::string& line) = 0;
  // The account number stamped into every line; 0 until known.
  virtual uint32_t uin_() const = 0;
};
