/*
 * Builds send orders for the handler queue. The constructor takes the default upload address, and
 * both factories overwrite the request, priority and address. Only the four-argument factory sets
 * a handler key. Retry settings and the envelope names keep their in-class defaults.
 */
#include "crashreport/protocol/AnaRequestDataPackage.h"

#include "crashreport/util/AnalyticsSettings.h"

AnaRequestDataPackage::AnaRequestDataPackage() : serverUrl(AnalyticsSettings::defaultUploadURL()) {}

std::shared_ptr<AnaRequestDataPackage> AnaRequestDataPackage::initWithRequestPackage(
    std::shared_ptr<NSRequestPackage> request, int32_t priority, const std::string& handlerKey,
    const std::string& serverUrl) {
  auto order = std::make_shared<AnaRequestDataPackage>();
  order->requestPackage = std::move(request);
  order->priority = priority;
  order->handlerKey = handlerKey;
  order->serverUrl = serverUrl;
  return order;
}

// The handler key is left empty here.
std::shared_ptr<AnaRequestDataPackage> AnaRequestDataPackage::initWithRequestPackage(
    std::shared_ptr<NSRequestPackage> request, int32_t priority, const std::string& serverUrl) {
  auto order = std::make_shared<AnaRequestDataPackage>();
  order->requestPackage = std::move(request);
  order->priority = priority;
  order->serverUrl = serverUrl;
  return order;
}

void AnaRequestDataPackage::setUvoPackageKey(const std::string& key, const std::string& servant,
                                             const std::string& func) {
  *this = AnaRequestDataPackage();
  reqKey = key;
  reqServant = servant;
  reqFunc = func;
}
