// The play-together CGIs and the demo web app's move; see CgiPlayTogether.h.

#include "devserver/cgi/CgiPlayTogether.h"

#include <charconv>

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

// Reads the parameter as a whole signed decimal number, with absent read as empty. from_chars
// stops at the first non-digit, so end must reach the text's end: "12" gives 12, while "12a", "
// 12", "+12" and "" give nothing, and a value outside int64_t fails through ec.
std::optional<int64_t> cgiPlayTogetherId(const CgiRequest& request, const char* name) {
  const std::string text = request.param(name).value_or("");
  int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

CgiReply cgiPlayTogetherList(const CgiRequest& request, CgiCoupleWorld& world) {
  auto& together = world.playTogether;
  // Each scripted refusal is used up by one call: with refusalsNext 2, the next two lists answer
  // refusalCode and the third lists normally.
  if (together.refusalsNext > 0) {
    --together.refusalsNext;
    return CgiReply::error(together.refusalCode, "列表暂不可用");
  }
  Value list = Value::emptyArray();
  for (const auto& app : together.apps) {
    Value entry = Value::emptyDictionary();
    entry.set("type", app.type);
    entry.set("id", app.id);
    entry.set("name", app.name);
    entry.set("icon", app.icon);
    entry.set("update", app.update);
    // Only type-2 apps carry the version that setVersion moves and cgiPlayTogetherUpdate looks up.
    if (app.type == 2) entry.set("sc_list_ver", app.version);
    // Counts are keyed by the caller's account and the app, so each partner sees their own; an app
    // never counted reads 0.
    auto count = together.unread.find({request.uin, app.id});
    entry.set("update_count", count == together.unread.end() ? int64_t{0} : count->second);
    Value links = Value::emptyArray();
    for (const auto& link : app.links) {
      Value l = Value::emptyDictionary();
      l.set("target", link.target);
      l.set("href", link.href);
      links.push(l);
    }
    entry.set("link", links);
    list.push(entry);
  }
  Value fields = Value::emptyDictionary();
  fields.set("list", list);
  return CgiReply::ok(fields);
}

CgiReply cgiPlayTogetherInfo(const CgiRequest& request, CgiCoupleWorld& world) {
  const auto id = cgiPlayTogetherId(request, "id");
  // Both commands need a listed app, so a missing, malformed or unknown id fails before cmd is
  // read.
  if (!id || !world.playTogether.app(*id)) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such app");
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd == "clearunread") {
    world.playTogether.unread[{request.uin, *id}] = 0;
  } else if (cmd == "addunread") {
    const auto* me = world.user(request.uin);
    if (!me || !me->partner) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
    // operator[] starts an absent count at 0, so the partner's first addunread for an app makes it
    // 1.
    ++world.playTogether.unread[{me->partner, *id}];
  } else {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "unknown cmd");
  }
  return CgiReply::ok();
}

CgiReply cgiPlayTogetherUpdate(const CgiRequest& request, CgiCoupleWorld& world) {
  const auto id = cgiPlayTogetherId(request, "appid");
  const auto* app = id ? world.playTogether.app(*id) : nullptr;
  if (!app || app->type != 2) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such offline app");
  // operator[] adds an empty version map for an app with no packages, and the lookup then answers
  // "no package". For standard app 12 at version 1 this finds base + "offline_v1.zip".
  const auto& versions = world.playTogether.packages[*id];
  auto package = versions.find(app->version);
  if (package == versions.end()) return CgiReply::error(CgiBackend::kCodeBadRequest, "no package");
  Value fields = Value::emptyDictionary();
  fields.set("updatepkg", package->second);
  fields.set("updatebak", package->second);
  return CgiReply::ok(fields);
}

CgiReply cgiPlayTogetherMove(const CgiRequest& request, CgiCoupleWorld& world) {
  const auto id = cgiPlayTogetherId(request, "appid");
  const auto* app = id ? world.playTogether.app(*id) : nullptr;
  const std::string move = request.param("move").value_or("");
  if (!app || move.empty() || move.size() > CgiPlayTogether::kMaxMoveBytes)
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad move");
  const auto* me = world.user(request.uin);
  if (!me || !me->partner) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  auto& moves = world.playTogether.moves;
  // The move log is shared by every account and app; pushing before trimming keeps the newest
  // kMaxMoves, so the 1001st move drops the oldest.
  moves.push_back({request.uin, *id, move});
  if (moves.size() > CgiPlayTogether::kMaxMoves) moves.erase(moves.begin());
  // The same count twyn_game_list reports as the partner's update_count and unreadTotal sums.
  ++world.playTogether.unread[{me->partner, *id}];
  Value data = Value::emptyDictionary();
  data.set("appid", std::to_string(*id));
  world.outbox.push_back({me->partner, CgiPlayTogether::kMovePushType, me->nick + "在" + app->name + "里等你", data});
  Value fields = Value::emptyDictionary();
  fields.set("move", move);
  // Counts the whole shared log, not only this couple's moves, so it tops out at kMaxMoves.
  fields.set("moves", static_cast<int64_t>(moves.size()));
  return CgiReply::ok(fields);
}

}  // namespace

// Linear search; the pointer points into apps and is usable only until apps changes.
CgiPlayTogether::App* CgiPlayTogether::app(int64_t id) {
  for (auto& a : apps)
    if (a.id == id) return &a;
  return nullptr;
}

int64_t CgiPlayTogether::unreadTotal(uint64_t uin) const {
  int64_t total = 0;
  for (const auto& [key, count] : unread)
    if (key.first == uin) total += count;
  return total;
}

bool CgiPlayTogether::setVersion(int64_t appId, int64_t version) {
  auto* a = app(appId);
  // For the standard world, setVersion(12, 2) succeeds, while setVersion(12, 3) and setVersion(11,
  // 1) fail and change nothing.
  if (!a || a->type != 2) return false;
  auto versions = packages.find(appId);
  if (versions == packages.end() || !versions->second.count(version)) return false;
  a->version = version;
  return true;
}

// The aggregates follow App's field order (id, type, name, icon, update, links, version), so the
// first entry has id 2 and type 0, and the third id 12, type 2 and version 1.
CgiPlayTogether CgiPlayTogether::standard(const std::string& base) {
  CgiPlayTogether together;
  together.apps.push_back({2, 0, "打地鼠", base + "icon1.png", "和TA比比谁的手更快", {}, 0});
  together.apps.push_back(
      {11, 1, "一起种花", base + "icon2.png", "今天轮到你浇水啦[em]e100[/em]", {{1, base + "web/lovegame.html"}}, 0});
  together.apps.push_back(
      {12, 2, "心动连连看", base + "icon3.png", "离线也能玩，新关卡上线", {{1, "/game/index.html"}}, 1});
  together.apps.push_back(
      {13,
       3,
       "情侣相册",
       base + "icon4.png",
       "",
       {{1, "twynalbum://open?from=together"}, {2, "from=together&ios_url=http://apps.twynhome.com/album"}},
       0});
  // Packages exist for app 12 only, so cgiPlayTogetherUpdate and setVersion succeed for no other
  // app.
  together.packages[12] = {{1, base + "offline_v1.zip"}, {2, base + "offline_v2.zip"}};
  return together;
}

void addPlayTogetherHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_game_list", cgiPlayTogetherList);
  backend.setHandler("twyn_app_game_info", cgiPlayTogetherInfo);
  backend.setHandler("twyn_game_update", cgiPlayTogetherUpdate);
  backend.setHandler("twyn_lovegame_move", cgiPlayTogetherMove);
}
