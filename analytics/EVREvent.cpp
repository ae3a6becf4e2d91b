/*
 * Builds each event's JSON: the shared header from the environment, configuration and user, then
 * the subclass's keys through encode.
 */
#include "analytics/EVREvent.h"

#include <atomic>

#include "analytics/EVRConfig.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRLog.h"
#include "platform/foundation/Json.h"

namespace {
// Process-wide; fetch_add hands each toJsonString a distinct idx, even across threads.
std::atomic<int64_t> gSequence{1};
}

// ts is the creation time, not the send time.
EVREvent::EVREvent() : ts_(EVRHelper::now()) {}

int64_t EVREvent::nextSequenceNumber() {
  return gSequence.load();
}

void EVREvent::resetSequenceForTesting() {
  gSequence = 1;
}

std::string EVREvent::toJsonString() {
  auto helper = EVRHelper::getInstance();
  const EVREnv& env = helper->getEnv();
  EVRConfig& config = EVRConfig::getInstance();
  int32_t type = getType();

  platform::Value json = platform::Value::emptyDictionary();
  json.set("ts", ts_);
  json.set("si", sid_);
  // Taken even when writing fails later, so idx values can skip.
  json.set("idx", gSequence.fetch_add(1));
  // Type 2 events leave out sv, ut and ch.
  if (type != 2) {
    json.set("sv", env.sdk_version());
    // getUser may load the user and retag its type; "ut" is 0 without a user.
    auto user = helper->getUser();
    json.set("ut", user ? user->userType() : 0);
    if (auto channel = config.channel()) json.set("ch", *channel);
  }
  json.set("mc", EVRHelper::getMacAddress());
  if (auto cui = config.customerUserID()) json.set("cui", *cui);
  if (auto cav = config.customerAppVersion()) json.set("cav", *cav);
  json.set("ui", env.deviceid());
  if (env.ifa()) json.set("ifa", *env.ifa());
  if (env.ifv()) json.set("ifv", *env.ifv());
  json.set("et", type);
  if (auto key = config.appkey()) json.set("ky", *key);
  // Subclass keys are added after the header.
  encode(json);

  std::string error;
  auto text = platform::Json::write(json, false, &error);
  if (!text) {
    EVR_LOG_ERROR("[ERROR]Failed to encode event of type {}: {}", type, error);
    // sendEvent drops an empty text and reports it as sent.
    return {};
  }
  return *text;
}
