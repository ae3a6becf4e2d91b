#pragma once
// SNSReturnCodeUtil: the report codes of the CGIs ({"reportCode": {cgi url: number}}), imported
// from a resource named by the caller; unknown CGIs report 0.

#include <cstdint>
#include <string>

class SNSReturnCodeUtil {
 public:
  // The entry every report-code file must hold as a number.
  static constexpr const char* kProbeKey = "http://report.twynhome.example/v2/cgi-bin/probe";

  static bool importConfigWithFileName(const std::string& name);
  static int32_t reportCodeWithCGIPath(const std::string& cgiPath);
  static void resetForTesting();
};
