// The love-record CGIs: write a record ("content") and read the couple's records.

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

CgiReply writeShare(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  auto content = request.param("content");
  if (!content || content->empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty record");
  couple->shares.push_back({world.nextId++, request.uin, *content, static_cast<int64_t>(platform::Clock::wallTime())});
  if (couple->shares.size() > CgiCoupleWorld::kMaxEntries) couple->shares.erase(couple->shares.begin());
  Value fields = Value::emptyDictionary();
  fields.set("id", static_cast<int64_t>(couple->shares.back().id));
  return CgiReply::ok(fields);
}

CgiReply byHouse(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  Value list = Value::emptyArray();
  for (auto it = couple->shares.rbegin(); it != couple->shares.rend(); ++it) {
    Value item = Value::emptyDictionary();
    item.set("id", static_cast<int64_t>(it->id));
    item.set("uin", std::to_string(it->author));
    item.set("content", it->text);
    item.set("time", it->time);
    list.push(item);
  }
  Value fields = Value::emptyDictionary();
  fields.set("list", list);
  return CgiReply::ok(fields);
}

// An anniversary card shared to the couple's timeline and the micro-blog ("kestrel"): under the
// default command, with the uploaded picture's address.
CgiReply shareToKestrel(const CgiRequest& request, CgiCoupleWorld& world) {
  constexpr size_t kMaxShareTextBytes = 4096;
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  if (request.command != "twyn.cgireq") return CgiReply::error(CgiBackend::kCodeBadRequest, "wrong command");
  const std::string picture = request.param("pic_url").value_or("");
  const std::string content = request.param("content").value_or("");
  if (picture.empty() || picture.size() > kMaxShareTextBytes || content.size() > kMaxShareTextBytes ||
      request.param("share_ctrl").value_or("").empty()) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad share");
  }
  couple->shares.push_back({world.nextId++, request.uin, content, static_cast<int64_t>(platform::Clock::wallTime())});
  if (couple->shares.size() > CgiCoupleWorld::kMaxEntries) couple->shares.erase(couple->shares.begin());
  Value fields = Value::emptyDictionary();
  fields.set("id", static_cast<int64_t>(couple->shares.back().id));
  fields.set("pic_url", picture);
  fields.set("picID", request.param("picID").value_or(""));
  fields.set("albumID", request.param("albumID").value_or(""));
  return CgiReply::ok(fields);
}

}  // namespace

void addShareHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_share_write", writeShare);
  backend.setHandler("twyn_share_getbyhouse", byHouse);
  backend.setHandler("twyn_share_mblo_and_kestrel", shareToKestrel);
}
