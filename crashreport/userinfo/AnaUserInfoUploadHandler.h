#pragma once
// AnaUserInfoUploadHandler: sends the user info (command 110) once per process, after a strategy
// reply has enabled the crash module; a failure leaves it to the next strategy reply.

#include <memory>

#include "crashreport/network/AnalyticsNetwokHandler.h"

class AnaUserInfoUploadHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaUserInfoUploadHandler";

  static std::shared_ptr<AnaUserInfoUploadHandler> sharedInstance();
  static void resetForTesting();

  void startUserInfoUpload();
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  std::string className() const override { return "AnaUserInfoUploadHandler"; }

  static bool uploaded();
};
