// The mini game's CGIs: power and game ids, game over with the bests and ranks, the rank lists.

#include "devserver/cgi/CgiGame.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

int64_t cgiGameWeekOf(int64_t now) {
  return now / CgiGameServer::kWeekSeconds;
}

}  // namespace

std::shared_ptr<CgiGameServer> CgiGameServer::install(CgiBackend& backend) {
  auto server = std::make_shared<CgiGameServer>();
  for (const char* cgi : {"twyn_hm_get", "twyn_hm_set", "twyn_hm_share"}) {
    const std::string name = cgi;
    backend.setHandler(name, [server, name](const CgiRequest& request, CgiCoupleWorld& world) {
      return server->handle(name, request, world);
    });
  }
  return server;
}

void addGameHandlers(CgiBackend& backend) {
  CgiGameServer::install(backend);
}

void CgiGameServer::scriptError(const std::string& op, int32_t code, const std::string& message) {
  std::lock_guard lock(mutex_);
  scripts_[op].push_back({code, message, false});
}

void CgiGameServer::scriptSilence(const std::string& op) {
  std::lock_guard lock(mutex_);
  scripts_[op].push_back({0, "", true});
}

CgiGameServer::Player CgiGameServer::player(uint64_t uin) {
  std::lock_guard lock(mutex_);
  return playerAt(uin, static_cast<int64_t>(platform::Clock::wallTime()));
}

void CgiGameServer::setPlayer(uint64_t uin, const Player& player) {
  std::lock_guard lock(mutex_);
  players_[uin] = player;
}

size_t CgiGameServer::gamesStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

CgiGameServer::Player& CgiGameServer::playerAt(uint64_t uin, int64_t now) {
  auto [it, added] = players_.try_emplace(uin);
  Player& p = it->second;
  if (added) p.recoverFrom = now;
  if (p.power >= kMaxPower) {
    p.recoverFrom = now;
  } else if (now > p.recoverFrom) {
    const int64_t gained = (now - p.recoverFrom) / kRecoverSeconds;
    p.power = static_cast<int32_t>(std::min<int64_t>(kMaxPower, p.power + gained));
    p.recoverFrom = p.power >= kMaxPower ? now : p.recoverFrom + gained * kRecoverSeconds;
  }
  if (p.week != cgiGameWeekOf(now)) {
    p.week = cgiGameWeekOf(now);
    p.weekBest = -1;
  }
  return p;
}

CgiReply CgiGameServer::handle(const std::string& cgi, const CgiRequest& request, CgiCoupleWorld& world) {
  std::lock_guard lock(mutex_);
  if (request.command != kCommand) return CgiReply::error(CgiBackend::kCodeBadRequest, "wrong command");
  const std::string op = request.param("op").value_or("");
  if (auto it = scripts_.find(op); it != scripts_.end() && !it->second.empty()) {
    Script script = it->second.front();
    it->second.pop_front();
    if (script.silent) {
      CgiReply none;
      none.silent = true;
      return none;
    }
    return CgiReply::error(script.code, script.message);
  }
  const auto now = static_cast<int64_t>(platform::Clock::wallTime());
  if (cgi == "twyn_hm_get" && op == "getinfo") return getInfo(request, world, now);
  if (cgi == "twyn_hm_get" && op == "frdrank") return rank(request, world, now, true);
  if (cgi == "twyn_hm_get" && op == "toprank") return rank(request, world, now, false);
  if (cgi == "twyn_hm_set" && op == "gamestart") return gameStart(request, now);
  if (cgi == "twyn_hm_set" && op == "gameover") return gameOver(request, now);
  if (cgi == "twyn_hm_share" && op == "loverecord") return CgiReply::ok();
  return CgiReply::error(CgiBackend::kCodeBadRequest, "unknown op");
}

CgiReply CgiGameServer::getInfo(const CgiRequest& request, CgiCoupleWorld& world, int64_t now) {
  Player& me = playerAt(request.uin, now);
  const CgiCoupleWorld::User* user = world.user(request.uin);
  const CgiCoupleWorld::User* peer = user && user->partner ? world.user(user->partner) : nullptr;
  Player none;
  Player& them = peer ? playerAt(peer->uin, now) : none;
  Value data = Value::emptyDictionary();
  data.set("power", me.power);
  data.set("recovertime", me.power >= kMaxPower ? int64_t{0} : me.recoverFrom + kRecoverSeconds - now);
  data.set("nextclean", (cgiGameWeekOf(now) + 1) * kWeekSeconds - now);
  data.set("mymaxscore", me.historyBest);
  data.set("peermaxscore", them.historyBest);
  data.set("weekmaxscore", std::max(me.weekBest, them.weekBest));
  data.set("myweekscore", me.weekBest);
  data.set("peerweekscore", them.weekBest);
  data.set("historymaxscore", std::max(me.historyBest, them.historyBest));
  data.set("myhistoryscore", me.historyBest);
  data.set("peerhistoryscore", them.historyBest);
  data.set("status", me.played ? 1 : 0);
  data.set("uingender", user && user->sex == 1 ? 1 : 2);
  data.set("peergender", peer && peer->sex == 1 ? 1 : 2);
  data.set("mynick", user ? user->nick : std::string());
  data.set("peernick", peer ? peer->nick : std::string());
  data.set("myhead", user ? user->headUrl : std::string());
  data.set("peerhead", peer ? peer->headUrl : std::string());
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}

CgiReply CgiGameServer::rank(const CgiRequest& request, CgiCoupleWorld& world, int64_t now, bool week) {
  struct Row {
    uint64_t uin;
    int64_t score;
  };
  std::vector<Row> rows;
  for (auto& [uin, p] : players_) {
    Player& current = playerAt(uin, now);
    const int64_t score = week ? current.weekBest : current.historyBest;
    if (score >= 0) rows.push_back({uin, score});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.score > b.score; });
  Value list = Value::emptyArray();
  int32_t mine = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].uin == request.uin) mine = static_cast<int32_t>(i + 1);
    if (i >= kMaxRankRows) continue;
    const CgiCoupleWorld::User* user = world.user(rows[i].uin);
    const CgiCoupleWorld::User* peer = user && user->partner ? world.user(user->partner) : nullptr;
    const Player* them = nullptr;
    if (peer) them = &playerAt(peer->uin, now);
    const int64_t peerScore = them ? (week ? them->weekBest : them->historyBest) : -1;
    Value row = Value::emptyDictionary();
    row.set("rankno", static_cast<int64_t>(i + 1));
    row.set("loverscore", rows[i].score + std::max<int64_t>(0, peerScore));
    row.set("uinnick", user ? user->nick : std::string());
    row.set("peernick", peer ? peer->nick : std::string());
    row.set("uinhead", user ? user->headUrl : std::string());
    row.set("peerhead", peer ? peer->headUrl : std::string());
    row.set("uinscore", rows[i].score);
    row.set("peerscore", peerScore);
    row.set("status", 1);
    list.push(row);
  }
  Value data = Value::emptyDictionary();
  data.set("list", list);
  data.set("myrankno", mine);
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}

CgiReply CgiGameServer::gameStart(const CgiRequest& request, int64_t now) {
  Player& me = playerAt(request.uin, now);
  if (me.power <= 0) return CgiReply::error(kCodeNoPower, "体力不足，请稍后再来");
  if (me.power >= kMaxPower) me.recoverFrom = now;
  --me.power;
  const std::string id = std::to_string(request.uin) + "-" + std::to_string(nextGame_++);
  me.openGames.push_back(id);
  if (me.openGames.size() > kMaxOpenGames) me.openGames.pop_front();
  me.played = true;
  ++started_;
  Value data = Value::emptyDictionary();
  data.set("power", me.power);
  data.set("recovertime", me.power >= kMaxPower ? int64_t{0} : me.recoverFrom + kRecoverSeconds - now);
  data.set("gameid", id);
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}

int32_t CgiGameServer::friendRank(uint64_t uin, int64_t now) {
  const int64_t mine = playerAt(uin, now).weekBest;
  int32_t rank = 1;
  for (auto& [other, p] : players_) {
    if (other != uin && playerAt(other, now).weekBest > mine) ++rank;
  }
  return rank;
}

CgiReply CgiGameServer::gameOver(const CgiRequest& request, int64_t now) {
  Player& me = playerAt(request.uin, now);
  const std::string id = request.param("gameid").value_or("");
  auto open = std::find(me.openGames.begin(), me.openGames.end(), id);
  if (id.empty() || open == me.openGames.end()) return CgiReply::error(kCodeGameUnknown, "本局成绩已提交或已过期");
  const std::string text = request.param("score").value_or("");
  int64_t score = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), score);
  if (ec != std::errc() || end != text.data() + text.size() || score < 0 || score > kMaxScore) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad score");
  }
  me.openGames.erase(open);
  const bool record = score > me.historyBest;
  me.weekBest = std::max(me.weekBest, score);
  me.historyBest = std::max(me.historyBest, score);
  Value data = Value::emptyDictionary();
  data.set("curscore", score);
  data.set("weekmaxscore", me.weekBest);
  data.set("historymaxscore", me.historyBest);
  data.set("frdrankno", friendRank(request.uin, now));
  data.set("newrecord", record ? 1 : 0);
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}
