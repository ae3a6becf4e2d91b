/*
 * Writes one monitored call under short JSON keys, adding the app version, carrier code and
 * network type; writes nothing when there is no stat or it has no interface.
 */
#include "analytics/EVRMonitorStatEvent.h"

#include "analytics/EVRHelper.h"

void EVRMonitorStatEvent::encode(platform::Value& json) {
  if (!stat_ || !stat_->interface()) return;
  json.set("na", *stat_->interface());
  // Every number of this event is written as a signed 32-bit number.
  json.set("rq", static_cast<int32_t>(stat_->requestPackageSize()));
  json.set("rp", static_cast<int32_t>(stat_->responsePackageSize()));
  json.set("tm", static_cast<int32_t>(static_cast<uint32_t>(stat_->consumedMilliseconds() & 0xFFFFFFFFu)));
  json.set("rc", stat_->returnCode());
  // A sampling of 0 is changed to 1 on the stat itself before it is written.
  if (stat_->sampling() == 0) stat_->setSampling(1);
  json.set("sp", static_cast<int32_t>(stat_->sampling()));
  json.set("rt", stat_->resultType());
  const EVREnv& env = EVRHelper::getInstance()->getEnv();
  json.set("av", env.app_version());
  if (env.mccmnc()) json.set("op", *env.mccmnc());
  if (auto network = EVRHelper::networkTypeText()) json.set("cn", *network);
}
