#pragma once
// AnalyticsNetwokHandler: the base of every request handler of the SDK. Asks the app's upload
// confirmer before each send and makes its engine with the envelope settings of the current
// common strategy (compression, cipher, request key, reply key).

#include "crashreport/network/AnaNetworkHandlerBase.h"

class AnalyticsNetwokHandler : public AnaNetworkHandlerBase {
 public:
  void prepare(const std::shared_ptr<AnaRequestDataPackage>& order) override;
  void retryRequest() override;
  // A send the confirmer declined.
  virtual void onRequestCancel() {}
  std::string className() const override { return "AnalyticsNetwokHandler"; }

 private:
  bool confirmed();
};
