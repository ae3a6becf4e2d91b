// The album CGIs: the couple's home picture ("twyn_app_picwall_set": "cmd" 0 sets "picurl",
// "cmd" 1 removes it).

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/URL.h"

namespace {

// The longest picture URL kept.
constexpr size_t kMaxUrlBytes = 2048;

CgiReply picwallSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd == "1") {
    couple->homePicture.clear();
    return CgiReply::ok();
  }
  if (cmd != "0") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
  if (auto url = request.param("picurl")) {
    auto parsed = platform::URL::parse(*url);
    if (url->size() > kMaxUrlBytes || !parsed || !parsed->isHTTP()) {
      return CgiReply::error(CgiBackend::kCodeBadRequest, "bad picture url");
    }
    couple->homePicture = *url;
  }
  return CgiReply::ok();
}

}  // namespace

void addAlbumHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_app_picwall_set", picwallSet);
}
