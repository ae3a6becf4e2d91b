/*
 * Builds the session-start event. Environment fields go into a nested "ev" dictionary, with "os"
 * fixed to 2 and channel, carrier and network type added only when known. The user type (0 without
 * a user), a jailbreak flag only when set, and the holder's configuration versions go at the top
 * level.
 */
#include "analytics/EVRSessionEnv.h"

#include "analytics/EVRConfig.h"
#include "analytics/EVRDataConfigHolder.h"
#include "analytics/EVRHelper.h"

void EVRSessionEnv::encode(platform::Value& json) {
  auto helper = EVRHelper::getInstance();
  const EVREnv& env = helper->getEnv();
  platform::Value ev = platform::Value::emptyDictionary();
  ev.set("pl", env.platform());
  ev.set("tz", env.timezone());
  ev.set("ov", env.os_version());
  ev.set("av", env.app_version());
  ev.set("os", 2);
  ev.set("sv", env.sdk_version());
  ev.set("lg", env.language());
  ev.set("sr", env.resolution());
  if (env.mccmnc()) ev.set("op", *env.mccmnc());
  ev.set("md", env.devicename());
  ev.set("mf", env.modulename());
  if (auto channel = EVRConfig::getInstance().channel()) ev.set("ch", *channel);
  if (auto network = EVRHelper::networkTypeText()) ev.set("cn", *network);
  json.set("ev", std::move(ev));

  auto user = helper->getUser();
  json.set("ut", user ? user->userType() : 0);
  if (env.jailbroken()) json.set("jb", 1);
  EVRDataConfigHolder::encode(json);
}
