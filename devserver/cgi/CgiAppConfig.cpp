// The business-configuration CGI: the client reports the version stamp of every configuration it
// knows ("data", a JSON object); the answer gives, for each of them, the server's whole
// configuration when its stamp differs, only the stamp when it is the same (nothing changes), and
// an empty object when the server has none (the client falls back to its default).

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

CgiReply appConfig(const CgiRequest& request, CgiCoupleWorld& world) {
  auto text = request.param("data");
  if (!text) return CgiReply::error(CgiBackend::kCodeBadRequest, "no data");
  auto reported = platform::Json::parse(*text);
  if (!reported || !reported->isDictionary()) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad data");
  Value answer = Value::emptyDictionary();
  for (const auto& [name, stamp] : reported->dictionary()) {
    if (!name.isString()) continue;
    auto it = world.bizConfigs.find(name.string());
    if (it == world.bizConfigs.end()) {
      answer.set(name, Value::emptyDictionary());
    } else if (it->second["updateTime"] == stamp) {
      Value same = Value::emptyDictionary();
      same.set("updateTime", stamp);
      answer.set(name, same);
    } else {
      answer.set(name, it->second);
    }
  }
  Value fields = Value::emptyDictionary();
  fields.set("data", answer);
  return CgiReply::ok(fields);
}

}  // namespace

void addAppConfigHandlers(CgiBackend& backend) { backend.setHandler("twyn_app_config", appConfig); }
