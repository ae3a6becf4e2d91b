// The head CGIs under "twyn.cgireq.head": the recommended portrait suits with both partners'
// current heads ("twyn_recommend_head_list": "list", "myhead", "loverhead" at the top level), and
// the caller's choice ("twyn_user_head_set": "type" 1 wears the portrait "url" of suit "id",
// "type" 0 goes back to the default head). A chosen head is the one every main page shows, the
// caller's own and the partner's.

#include "devserver/cgi/CgiPortrait.h"

#include <charconv>

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

CgiReply headList(const CgiRequest& request, CgiCoupleWorld& world) {
  const CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  Value list = Value::emptyArray();
  for (size_t i = 0; i < world.portraitSuits.size() && i < CgiPortrait::kMaxListedSuits; ++i) {
    const auto& suit = world.portraitSuits[i];
    Value item = Value::emptyDictionary();
    item.set("id", static_cast<int64_t>(suit.id));
    item.set("url_male", suit.male);
    item.set("url_fmale", suit.female);
    list.push(std::move(item));
  }
  const CgiCoupleWorld::User* partner = me->partner ? world.user(me->partner) : nullptr;
  Value fields = Value::emptyDictionary();
  fields.set("list", std::move(list));
  fields.set("myhead", me->headUrl);
  fields.set("loverhead", partner ? partner->headUrl : std::string());
  return CgiReply::ok(std::move(fields));
}

std::optional<uint64_t> cgiPortraitId(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return v;
}

CgiReply headSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  if (world.headRefusalsNext > 0) {
    --world.headRefusalsNext;
    return CgiReply::error(world.headRefusalCode, "head not changed");
  }
  const std::string type = request.param("type").value_or("");
  if (type == "0") {
    me->headUrl.clear();
    return CgiReply::ok();
  }
  if (type != "1") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad type");
  const auto id = cgiPortraitId(request.param("id"));
  const std::string url = request.param("url").value_or("");
  // Only a portrait of the named suit may be worn: the head is shown to the partner.
  for (const auto& suit : world.portraitSuits) {
    if (id && suit.id == *id && !url.empty() && (url == suit.male || url == suit.female)) {
      me->headUrl = url;
      return CgiReply::ok();
    }
  }
  return CgiReply::error(CgiBackend::kCodeBadRequest, "no such portrait");
}

}  // namespace

std::vector<CgiCoupleWorld::PortraitSuit> CgiPortrait::standardSuits(const std::string& base) {
  std::vector<CgiCoupleWorld::PortraitSuit> suits;
  for (uint64_t n = 1; n <= 3; ++n) {
    suits.push_back({n, base + std::to_string(n) + "_male.png", base + std::to_string(n) + "_female.png"});
  }
  return suits;
}

void addPortraitHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_recommend_head_list", headList);
  backend.setHandler("twyn_user_head_set", headSet);
}
