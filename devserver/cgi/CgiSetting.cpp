// The setting CGIs: the device's platform push token of the account ("twyn_applekey_set": type
// "0" sets "key", type "1" clears it); the app settings with the couple's score
// ("twyn_app_setting"), the push-detail switch ("twyn_house_set"), the version check
// ("twyn_app_version", answered from the world's scripted fields) and the two visibility rights
// ("twyn_authority_get", "twyn_authority_set": the caller's love-state level, the couple's house
// level with the nick and time of its last change; setting the level already in place answers
// -61201), and the log upload of a remote-control order ("twyn_log_upload": "logs" kept for the
// account, the latest few).

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

// Tokens are hexadecimal text of at most this many characters.
constexpr size_t kMaxPushKeyLength = 512;
constexpr const char* kLogUploadCgi = "twyn_log_upload";
constexpr size_t kKeptLogUploads = 4;

CgiReply applekeySet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  const std::string type = request.param("type").value_or("");
  if (type == "1") {
    me->pushKey.clear();
    return CgiReply::ok();
  }
  if (type != "0") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad type");
  const std::string key = request.param("key").value_or("");
  if (key.size() > kMaxPushKeyLength) return CgiReply::error(CgiBackend::kCodeBadRequest, "key too long");
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return CgiReply::error(CgiBackend::kCodeBadRequest, "key is not hexadecimal");
    }
  }
  me->pushKey = key;
  return CgiReply::ok();
}

constexpr int32_t kSettingAlreadySetCode = -61201;

CgiReply appSetting(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  platform::Value house = platform::Value::emptyDictionary();
  house.set("push", couple->pushDetail ? 0 : 1);
  house.set("exp", couple->exp);
  platform::Value fields = platform::Value::emptyDictionary();
  fields.set("house", house);
  fields.set("expDetail", couple->expDetail);
  return CgiReply::ok(fields);
}

CgiReply houseSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  if (request.param("subcmd") != std::optional<std::string>("4")) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad subcmd");
  }
  const std::string push = request.param("push").value_or("");
  if (push != "0" && push != "1") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad push");
  couple->pushDetail = push == "0";
  return CgiReply::ok();
}

CgiReply appVersion(const CgiRequest& request, CgiCoupleWorld& world) {
  if (request.param("cmd") != std::optional<std::string>("0")) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
  }
  return CgiReply::ok(world.appVersion);
}

CgiReply authorityGet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  CgiCoupleWorld::User* lover = world.user(me->partner);
  platform::Value house = platform::Value::emptyDictionary();
  house.set("level", couple->houseLevel);
  if (!couple->houseLevelNick.empty()) house.set("nick", couple->houseLevelNick);
  if (couple->houseLevelTime != 0) house.set("time", couple->houseLevelTime);
  platform::Value user = platform::Value::emptyDictionary();
  user.set("level", me->loveStateLevel);
  platform::Value profile = platform::Value::emptyDictionary();
  profile.set("user", user);
  if (lover) {
    platform::Value loverLevel = platform::Value::emptyDictionary();
    loverLevel.set("level", lover->loveStateLevel);
    profile.set("lover", loverLevel);
  }
  platform::Value fields = platform::Value::emptyDictionary();
  fields.set("houseAuthority", house);
  fields.set("profile", profile);
  return CgiReply::ok(fields);
}

CgiReply authoritySet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  if (world.authorityRefusalsNext > 0) {
    --world.authorityRefusalsNext;
    return CgiReply::error(world.authorityRefusalCode, "refused");
  }
  const std::string cmd = request.param("cmd").value_or("");
  const std::string level = request.param("level").value_or("");
  if (cmd == "1") {
    if (level != "1" && level != "2" && level != "4") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad level");
    const int32_t value = level[0] - '0';
    // The choice is made: the main page stops asking for it.
    me->appAuthFlag = 0;
    if (value == me->loveStateLevel) return CgiReply::error(kSettingAlreadySetCode, "already set");
    me->loveStateLevel = value;
    return CgiReply::ok();
  }
  if (cmd == "2") {
    if (level != "1" && level != "2" && level != "3" && level != "4") {
      return CgiReply::error(CgiBackend::kCodeBadRequest, "bad level");
    }
    const int32_t value = level[0] - '0';
    if (value == couple->houseLevel) return CgiReply::error(kSettingAlreadySetCode, "already set");
    couple->houseLevel = value;
    couple->houseLevelNick = me->nick;
    couple->houseLevelTime = static_cast<int64_t>(platform::Clock::wallTime());
    return CgiReply::ok();
  }
  return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
}

// The app's log folder, sent on a remote-control order: kept for the account, a few at a time.
CgiReply logUpload(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  auto logs = request.param("logs");
  if (!logs) return CgiReply::error(CgiBackend::kCodeBadRequest, "no logs");
  if (me->uploadedLogs.size() >= kKeptLogUploads) me->uploadedLogs.erase(me->uploadedLogs.begin());
  me->uploadedLogs.push_back(std::move(*logs));
  return CgiReply::ok();
}

}  // namespace

void addSettingHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_applekey_set", applekeySet);
  backend.setHandler("twyn_app_setting", appSetting);
  backend.setHandler("twyn_house_set", houseSet);
  backend.setHandler("twyn_app_version", appVersion);
  backend.setHandler("twyn_authority_get", authorityGet);
  backend.setHandler("twyn_authority_set", authoritySet);
  backend.setHandler(kLogUploadCgi, logUpload);
}
