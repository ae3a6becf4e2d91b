/*
 * Puts the app's upload confirmer in front of the first send and every retry. When the order has
 * no engine yet, one is built from the local strategy's compression and cipher settings before the
 * base prepare runs.
 */
#include "crashreport/network/AnalyticsNetwokHandler.h"

#include "crashreport/core/Analytics.h"
#include "crashreport/strategy/AnaLocalStrategy.h"

bool AnalyticsNetwokHandler::confirmed() {
  auto confirmer = Analytics::getDefualtAnalytics()->uploadConfirmer();
  // With no confirmer installed, sends proceed.
  if (confirmer && !confirmer->confirmUpload()) {
    onRequestCancel();
    // The declined order leaves the queue.
    endRun();
    return false;
  }
  return true;
}

void AnalyticsNetwokHandler::prepare(const std::shared_ptr<AnaRequestDataPackage>& order) {
  if (!confirmed()) return;
  if (order && !engine()) {
    auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
    makeEngine(strategy->zipAlg(), strategy->encAlg(), strategy->encKey(), strategy->encPubKey());
  }
  AnaNetworkHandlerBase::prepare(order);
}

void AnalyticsNetwokHandler::retryRequest() {
  if (!confirmed()) return;
  AnaNetworkHandlerBase::retryRequest();
}
