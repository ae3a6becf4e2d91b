// The mini game's CGIs: power and game ids, game over with the bests and ranks, the rank lists.

#include "devserver/cgi/CgiGame.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

// The game state of each backend (the backend's handlers own it).
std::mutex& cgiGameRegistryMutex() {
  // Allocated once and never freed, so the mutex stays usable even during static destruction.
  static auto* mutex = new std::mutex();
  return *mutex;
}
// The weak_ptr does not keep a server alive: the handler lambdas own it, and once they are gone
// of() returns nullptr.
std::map<const CgiBackend*, std::weak_ptr<CgiGameServer>>& cgiGameRegistry() {
  static auto* registry = new std::map<const CgiBackend*, std::weak_ptr<CgiGameServer>>();
  return *registry;
}

// Rounds toward negative infinity: -7 / 2 gives -3 - 1 = -4, while 7 / 2 stays 3.
int64_t cgiGameFloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::shared_ptr<CgiGameServer> CgiGameServer::of(const CgiBackend& backend) {
  std::lock_guard lock(cgiGameRegistryMutex());
  auto it = cgiGameRegistry().find(&backend);
  return it == cgiGameRegistry().end() ? nullptr : it->second.lock();
}

int64_t CgiGameServer::weekOf(int64_t now) const {
  // With now + weekShift_ in [k * kWeekSeconds, (k + 1) * kWeekSeconds), the week is k, even when
  // the sum is negative.
  return cgiGameFloorDiv(now + weekShift_, kWeekSeconds);
}

int64_t CgiGameServer::resetIn(int64_t now) const {
  // The seconds to the next week boundary, from 1 to kWeekSeconds.
  return (weekOf(now) + 1) * kWeekSeconds - (now + weekShift_);
}

// First brings every player up to date under the old shift, which regains power and clears stale
// week bests. It then picks the shift so that (now + shift) mod kWeekSeconds equals kWeekSeconds -
// seconds, which makes resetIn(now) exactly seconds. For example, seconds 10 puts the position 10
// short of a boundary. The double modulo keeps the shift non-negative.
void CgiGameServer::setResetIn(int64_t seconds) {
  std::lock_guard lock(mutex_);
  const auto now = static_cast<int64_t>(platform::Clock::wallTime());
  for (auto& [uin, p] : players_) playerAt(uin, now);
  seconds = std::clamp<int64_t>(seconds, 1, kWeekSeconds);
  const int64_t shift = ((kWeekSeconds - seconds - now) % kWeekSeconds + kWeekSeconds) % kWeekSeconds;
  weekShift_ = shift;
  // The bests stay: every account is already in the new week.
  for (auto& [uin, p] : players_) p.week = weekOf(now);
}

int64_t CgiGameServer::secondsToReset() const {
  std::lock_guard lock(mutex_);
  return resetIn(static_cast<int64_t>(platform::Clock::wallTime()));
}

// Power is clamped to 0 through kMaxPower and restarts its recovery from now. The bests are
// clamped to -1 through kMaxScore, where -1 means no score, and the history best is raised to at
// least the week best. played is only ever set here, never cleared.
void CgiGameServer::set(uint64_t uin, const Settings& settings) {
  std::lock_guard lock(mutex_);
  const auto now = static_cast<int64_t>(platform::Clock::wallTime());
  Player& p = playerAt(uin, now);
  if (settings.power) {
    p.power = std::clamp<int32_t>(*settings.power, 0, kMaxPower);
    p.recoverFrom = now;
  }
  if (settings.weekBest) p.weekBest = std::clamp<int64_t>(*settings.weekBest, -1, kMaxScore);
  if (settings.historyBest) p.historyBest = std::clamp<int64_t>(*settings.historyBest, -1, kMaxScore);
  p.historyBest = std::max(p.historyBest, p.weekBest);
  if (p.weekBest >= 0 || p.historyBest >= 0) p.played = true;
}

// Replaces any earlier registration for this backend. Each of the three handlers captures the
// shared_ptr, which keeps the server alive while the backend holds them.
std::shared_ptr<CgiGameServer> CgiGameServer::install(CgiBackend& backend) {
  auto server = std::make_shared<CgiGameServer>();
  {
    std::lock_guard lock(cgiGameRegistryMutex());
    cgiGameRegistry()[&backend] = server;
  }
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

// Scripted outcomes queue per op, in order. handle uses them up before normal dispatch, whichever
// of the three CGIs carries the op.
void CgiGameServer::scriptError(const std::string& op, int32_t code, const std::string& message) {
  std::lock_guard lock(mutex_);
  scripts_[op].push_back({code, message, false});
}

void CgiGameServer::scriptSilence(const std::string& op) {
  std::lock_guard lock(mutex_);
  scripts_[op].push_back({0, "", true});
}

// Returns a copy of the player after bringing it up to date, creating the player if it is absent.
CgiGameServer::Player CgiGameServer::player(uint64_t uin) {
  std::lock_guard lock(mutex_);
  return playerAt(uin, static_cast<int64_t>(platform::Clock::wallTime()));
}

// Replaces the record as given, with no clamping; the stored week and recoverFrom are kept until
// playerAt next sees them.
void CgiGameServer::setPlayer(uint64_t uin, const Player& player) {
  std::lock_guard lock(mutex_);
  players_[uin] = player;
}

size_t CgiGameServer::gamesStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

// Every caller holds mutex_, and this method does not lock. Power gains one point for each whole
// kRecoverSeconds since recoverFrom, and recoverFrom advances only by whole intervals so leftover
// time carries over. For example, power 2 after 2.5 intervals becomes 4, with half an interval
// kept; reaching kMaxPower resets recoverFrom to now. A new week resets weekBest to -1 and keeps
// historyBest.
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
  if (p.week != weekOf(now)) {
    p.week = weekOf(now);
    p.weekBest = -1;
  }
  return p;
}

CgiReply CgiGameServer::handle(const std::string& cgi, const CgiRequest& request, CgiCoupleWorld& world) {
  std::lock_guard lock(mutex_);
  // The command is checked before the scripts, so a wrong command never uses one up.
  if (request.command != kCommand) return CgiReply::error(CgiBackend::kCodeBadRequest, "wrong command");
  const std::string op = request.param("op").value_or("");
  if (auto it = scripts_.find(op); it != scripts_.end() && !it->second.empty()) {
    Script script = it->second.front();
    it->second.pop_front();
    // A scripted silence returns a reply marked silent instead of an error.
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
  // Acknowledged with an empty success, and no state changes.
  if (cgi == "twyn_hm_share" && op == "loverecord") return CgiReply::ok();
  return CgiReply::error(CgiBackend::kCodeBadRequest, "unknown op");
}

CgiReply CgiGameServer::getInfo(const CgiRequest& request, CgiCoupleWorld& world, int64_t now) {
  Player& me = playerAt(request.uin, now);
  const CgiCoupleWorld::User* user = world.user(request.uin);
  const CgiCoupleWorld::User* peer = user && user->partner ? world.user(user->partner) : nullptr;
  Player none;
  // Looking up the partner creates their player record. An unpaired caller is compared against a
  // default-constructed Player.
  Player& them = peer ? playerAt(peer->uin, now) : none;
  Value data = Value::emptyDictionary();
  // A score not yet made reads as 0.
  auto score = [](int64_t best) { return std::max<int64_t>(0, best); };
  data.set("power", me.power);
  // The seconds until the next power point, or 0 at full power.
  data.set("recovertime", me.power >= kMaxPower ? int64_t{0} : me.recoverFrom + kRecoverSeconds - now);
  data.set("nextclean", resetIn(now));
  data.set("mymaxscore", score(me.historyBest));
  data.set("peermaxscore", score(them.historyBest));
  data.set("weekmaxscore", score(std::max(me.weekBest, them.weekBest)));
  data.set("myweekscore", score(me.weekBest));
  data.set("peerweekscore", score(them.weekBest));
  data.set("historymaxscore", score(std::max(me.historyBest, them.historyBest)));
  data.set("myhistoryscore", score(me.historyBest));
  data.set("peerhistoryscore", score(them.historyBest));
  data.set("status", peer ? kPairedStatus : kUnpairedStatus);
  // Reported as 1 only when sex is 1; anything else, including a missing account, reports 2.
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

CgiReply CgiGameServer::rank(const CgiRequest& request, CgiCoupleWorld& world, int64_t now, bool friends) {
  // One row per couple (an unpaired player alone) that played this week, by the sum of the
  // partners' week bests.
  struct Row {
    uint64_t uin;
    uint64_t peer;
    int64_t uinScore;
    int64_t peerScore;
  };
  std::vector<Row> rows;
  std::set<uint64_t> seen;
  const CgiCoupleWorld::User* requester = world.user(request.uin);
  const uint64_t requesterPeer = requester ? requester->partner : 0;
  // Gives -1 for an account with no player record, without creating one.
  auto weekScore = [&](uint64_t uin) {
    auto it = players_.find(uin);
    return it == players_.end() ? int64_t{-1} : playerAt(uin, now).weekBest;
  };
  std::vector<uint64_t> uins;
  for (const auto& [uin, p] : players_) uins.push_back(uin);
  for (uint64_t uin : uins) {
    if (seen.count(uin)) continue;
    const CgiCoupleWorld::User* user = world.user(uin);
    uint64_t peer = user ? user->partner : 0;
    uint64_t first = uin;
    // The requester's couple is told from the requester's side.
    if (peer && (peer == request.uin || (peer < uin && uin != request.uin))) std::swap(first, peer);
    seen.insert(first);
    if (peer) seen.insert(peer);
    const int64_t a = weekScore(first);
    const int64_t b = peer ? weekScore(peer) : -1;
    // A couple where neither partner has a week best is left out.
    if (a < 0 && b < 0) continue;
    rows.push_back({first, peer, std::max<int64_t>(0, a), std::max<int64_t>(0, b)});
  }
  // The stable sort keeps ascending-uin order among rows with equal sums.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return x.uinScore + x.peerScore > y.uinScore + y.peerScore;
  });
  (void)friends;  // every couple of the devserver's world counts as a friend's
  Value list = Value::emptyArray();
  int32_t mine = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const bool own = r.uin == request.uin || (requesterPeer && r.uin == requesterPeer) || r.peer == request.uin;
    // Rows past kMaxRankRows are neither listed nor able to set mine, so a couple ranked below
    // that limit gets 0.
    if (i >= kMaxRankRows) continue;
    if (own) mine = static_cast<int32_t>(i + 1);
    const CgiCoupleWorld::User* user = world.user(r.uin);
    const CgiCoupleWorld::User* peer = r.peer ? world.user(r.peer) : nullptr;
    Value row = Value::emptyDictionary();
    row.set("rankno", static_cast<int64_t>(i + 1));
    row.set("loverscore", r.uinScore + r.peerScore);
    row.set("uinnick", user ? user->nick : std::string());
    row.set("peernick", peer ? peer->nick : std::string());
    row.set("uinhead", user ? user->headUrl : std::string());
    row.set("peerhead", peer ? peer->headUrl : std::string());
    row.set("uinscore", r.uinScore);
    row.set("peerscore", r.peerScore);
    // The status comes from whether the partner's account exists.
    row.set("status", peer ? kPairedStatus : kUnpairedStatus);
    list.push(row);
  }
  Value data = Value::emptyDictionary();
  data.set("list", list);
  // 0: the couple is not in the list.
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
  // The game id is "<uin>-<counter>", where the counter is shared by every player. When more than
  // kMaxOpenGames are open, the oldest is dropped and its game-over is later refused.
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

// The rank is 1 plus the number of other players with a higher week best; ties share a rank. For
// example, with week bests 50, 80 and 80, the player with 50 is 3rd. Every player is brought up to
// date along the way.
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
  // Each open game can be submitted once; a second game-over for it gets kCodeGameUnknown.
  if (id.empty() || open == me.openGames.end()) return CgiReply::error(kCodeGameUnknown, "本局成绩已提交或已过期");
  const std::string text = request.param("score").value_or("");
  int64_t score = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), score);
  if (ec != std::errc() || end != text.data() + text.size() || score < 0 || score > kMaxScore) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad score");
  }
  // The game is closed only after the score passes validation, so a bad score leaves it open for a
  // retry.
  me.openGames.erase(open);
  // Compared before the best is raised: a score equal to the old history best is no record.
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
