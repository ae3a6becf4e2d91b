#pragma once
// The mini game's CGIs under "twyn.cgireq.gamehm" ("op" names the call): "twyn_hm_get" (getinfo,
// frdrank, toprank), "twyn_hm_set" (gamestart, gameover) and "twyn_hm_share" (loverecord). Each
// account holds five power units, spends one per game start and gets one back every 600 s of the
// devserver's clock; every game id it was handed is accepted once at game over; bests are kept per
// week and for all time. Tests script an error code or silence for the next call of an op.
// The rank lists rank couples (an unpaired player alone) by the sum of the partners' week bests;
// the week turns over on the devserver's clock, at a moment the control channel can move.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "devserver/cgi/CgiBackend.h"

class CgiGameServer {
 public:
  static constexpr const char* kCommand = "twyn.cgireq.gamehm";
  static constexpr int32_t kMaxPower = 5;
  static constexpr int64_t kRecoverSeconds = 600;
  static constexpr int64_t kWeekSeconds = 7 * 86400;
  // Game over answers.
  static constexpr int32_t kCodeNoPower = -61011;
  static constexpr int32_t kCodeGameUnknown = -82002;
  // Most game ids an account holds open, most rows in a rank list, highest score taken.
  static constexpr size_t kMaxOpenGames = 32;
  static constexpr size_t kMaxRankRows = 50;
  static constexpr int64_t kMaxScore = 1000000;
  // "status" of a player: paired, or not.
  static constexpr int32_t kPairedStatus = 3;
  static constexpr int32_t kUnpairedStatus = 1;

  struct Player {
    int32_t power = kMaxPower;
    int64_t recoverFrom = 0;  // when the unit now recovering started
    std::deque<std::string> openGames;
    int64_t week = -1;  // the week the week best belongs to
    int64_t weekBest = -1;
    int64_t historyBest = -1;
    bool played = false;
  };

  // Installs fresh game handlers on the backend (replacing earlier ones) and answers their state.
  static std::shared_ptr<CgiGameServer> install(CgiBackend& backend);
  // The game state installed on a backend (null when none is).
  static std::shared_ptr<CgiGameServer> of(const CgiBackend& backend);

  // Sets what is given of an account's state: power (0 to 5), this week's and the all-time best
  // (-1: none).
  struct Settings {
    std::optional<int32_t> power;
    std::optional<int64_t> weekBest;
    std::optional<int64_t> historyBest;
  };
  void set(uint64_t uin, const Settings& settings);
  // The weekly reset comes this many seconds from now (1 to a week); the bests stay.
  void setResetIn(int64_t seconds);
  int64_t secondsToReset() const;

  // The next call of `op` (any account) answers this code and message, or nothing at all.
  void scriptError(const std::string& op, int32_t code, const std::string& message);
  void scriptSilence(const std::string& op);
  // A copy of an account's state (under the backend's lock).
  Player player(uint64_t uin);
  void setPlayer(uint64_t uin, const Player& player);
  size_t gamesStarted() const;

  CgiReply handle(const std::string& cgi, const CgiRequest& request, CgiCoupleWorld& world);

 private:
  struct Script {
    int32_t code = 0;
    std::string message;
    bool silent = false;
  };
  Player& playerAt(uint64_t uin, int64_t now);
  CgiReply getInfo(const CgiRequest& request, CgiCoupleWorld& world, int64_t now);
  CgiReply rank(const CgiRequest& request, CgiCoupleWorld& world, int64_t now, bool friends);
  CgiReply gameStart(const CgiRequest& request, int64_t now);
  CgiReply gameOver(const CgiRequest& request, int64_t now);
  int32_t friendRank(uint64_t uin, int64_t now);
  int64_t weekOf(int64_t now) const;
  int64_t resetIn(int64_t now) const;

  mutable std::mutex mutex_;
  std::map<uint64_t, Player> players_;
  std::map<std::string, std::deque<Script>> scripts_;
  uint64_t nextGame_ = 1;
  // Added to the clock when telling the week (moves the weekly reset).
  int64_t weekShift_ = 0;
  size_t started_ = 0;
};
