#pragma once
// SLCGIReturnReportor: sends a CGI's result code and duration to the speed-report endpoint as a
// GET through the HTTP queue; the reply is logged, failures ignored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSLoader.h"

class SLCGIReturnReportor : public SNSLoaderDelegate, public std::enable_shared_from_this<SLCGIReturnReportor> {
 public:
  static constexpr const char* kDefaultReportURL = "http://report.twynhome.com/cgi-bin/v.cgi";

  static std::shared_ptr<SLCGIReturnReportor> sharedReportor();
  static void resetForTesting();
  // Where reports go (the endpoint's path is /cgi-bin/v.cgi on the report server).
  static void setReportURL(std::string url);
  static std::string reportURL();

  void reportWithCGIFlag(int32_t flag, double costTime, int32_t returnCode);

  void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) override;
  void loaderDidError(SNSLoader& loader) override;

  const std::vector<std::shared_ptr<SNSLoader>>& loaders() const { return loaders_; }

 private:
  std::vector<std::shared_ptr<SNSLoader>> loaders_;
};
