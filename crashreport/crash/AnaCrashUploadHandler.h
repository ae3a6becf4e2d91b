#pragma once
// AnaCrashUploadHandler: handles the server's reply to a crash upload: a crash strategy riding on
// it goes into use, the uploaded records are post-processed (unless that happened when the
// package was built), the upload counters grow and the reporter's delegate hears the outcome.

#include "crashreport/network/AnalyticsNetwokHandler.h"

class AnaCrashUploadHandler : public AnalyticsNetwokHandler {
 public:
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  std::string className() const override { return "AnaCrashUploadHandler"; }
};
