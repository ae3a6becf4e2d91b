// The setting CGIs: the device's platform push token of the account ("twyn_applekey_set": type
// "0" sets "key", type "1" clears it).

#include "devserver/cgi/CgiBackend.h"

namespace {

// Tokens are hexadecimal text of at most this many characters.
constexpr size_t kMaxPushKeyLength = 512;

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

}  // namespace

void addSettingHandlers(CgiBackend& backend) { backend.setHandler("twyn_applekey_set", applekeySet); }
