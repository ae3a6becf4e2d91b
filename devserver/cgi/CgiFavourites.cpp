// The favourites CGIs: "twyn_earwordbox_write" ("cmd" 1 adds "content", "cmd" 2 removes the ids
// of "idlist", comma-separated) and "twyn_earwordbox_read" ("startindex", "num", newest first).

#include <algorithm>
#include <cstdlib>

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

// The most entries one read answers.
constexpr size_t kMaxPage = 100;

CgiReply writeFavourite(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd == "1") {
    auto content = request.param("content");
    if (!content || content->empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty favourite");
    couple->favourites.push_back(
        {world.nextId++, request.uin, *content, static_cast<int64_t>(platform::Clock::wallTime())});
    if (couple->favourites.size() > CgiCoupleWorld::kMaxEntries) couple->favourites.erase(couple->favourites.begin());
    Value fields = Value::emptyDictionary();
    fields.set("id", static_cast<int64_t>(couple->favourites.back().id));
    return CgiReply::ok(fields);
  }
  if (cmd == "2") {
    const std::string ids = request.param("idlist").value_or("");
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find(',', start);
      if (end == std::string::npos) end = ids.size();
      const uint64_t id = std::strtoull(ids.substr(start, end - start).c_str(), nullptr, 10);
      std::erase_if(couple->favourites, [id](const auto& f) { return f.id == id; });
      start = end + 1;
    }
    return CgiReply::ok();
  }
  return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
}

CgiReply readFavourites(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const size_t startIndex = std::strtoull(request.param("startindex").value_or("0").c_str(), nullptr, 10);
  const size_t num = std::min<size_t>(std::strtoull(request.param("num").value_or("20").c_str(), nullptr, 10), kMaxPage);
  Value list = Value::emptyArray();
  size_t index = 0;
  for (auto it = couple->favourites.rbegin(); it != couple->favourites.rend() && list.size() < num; ++it, ++index) {
    if (index < startIndex) continue;
    Value item = Value::emptyDictionary();
    item.set("id", static_cast<int64_t>(it->id));
    item.set("author", std::to_string(it->author));
    item.set("content", it->content);
    item.set("ts", it->time);
    list.push(item);
  }
  Value fields = Value::emptyDictionary();
  fields.set("list", list);
  fields.set("total", static_cast<int64_t>(couple->favourites.size()));
  return CgiReply::ok(fields);
}

}  // namespace

void addFavouriteHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_earwordbox_write", writeFavourite);
  backend.setHandler("twyn_earwordbox_read", readFavourites);
}
