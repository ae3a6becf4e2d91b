#pragma once
// AnaRequestDataPackage: one send order for the network handler queue: the request, the handler
// key naming the handler class, priority, retries, the address and the envelope's names.

#include <cstdint>
#include <memory>
#include <string>

#include "crashreport/protocol/NSRequestPackage.h"

class AnaRequestDataPackage {
 public:
  // The defaults: priority 1, no retry, 3 retries 30 s apart, the default upload address,
  // "detail" / "upload" / "access".
  AnaRequestDataPackage();
  static std::shared_ptr<AnaRequestDataPackage> initWithRequestPackage(std::shared_ptr<NSRequestPackage> request,
                                                                       int32_t priority, const std::string& handlerKey,
                                                                       const std::string& serverUrl);
  static std::shared_ptr<AnaRequestDataPackage> initWithRequestPackage(std::shared_ptr<NSRequestPackage> request,
                                                                       int32_t priority, const std::string& serverUrl);
  // Restores every default, then sets the three names.
  void setUvoPackageKey(const std::string& key, const std::string& servant, const std::string& func);

  std::shared_ptr<NSRequestPackage> requestPackage;
  std::string handlerKey;
  int32_t priority = 1;  // 0 low, 1 normal, 2 high
  bool needRetry = false;
  int32_t retryCount = 3;
  double retryDuratuion = 30.0;
  std::string serverUrl;
  std::string reqKey = "detail";
  std::string reqServant = "upload";
  std::string reqFunc = "access";
};
