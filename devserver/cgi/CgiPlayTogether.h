#pragma once
// Play together on the CGI backend, under "twyn.cgireq.game0": "twyn_game_list" lists the couple's
// games and web apps with each account's unread count, "twyn_app_game_info" adds to or clears the
// unread count of an app ("cmd" "addunread" for the partner, "clearunread" for the caller), and
// "twyn_game_update" names the package of an offline app's current version. The demo web app's
// "twyn_lovegame_move" records a move, counts it for the partner and pushes 102 to the partner.
//
// The standard world lists four entries, one of each type, whose icons, page and packages the
// resource server serves from devserver/fixtures/together (made by make_together_fixtures.py):
// the native game (2), the online web app (11), the offline app (12, versions 1 and 2) and an
// external app (13). The hostile packages lie beside them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

struct CgiPlayTogether {
  static constexpr const char* kCommand = "twyn.cgireq.game0";
  static constexpr int32_t kMovePushType = 102;
  static constexpr size_t kMaxMoveBytes = 256;
  static constexpr size_t kMaxMoves = 1000;

  struct Link {
    int32_t target = 1;
    std::string href;
  };
  struct App {
    int64_t id = 0;
    int32_t type = 0;
    std::string name;
    std::string icon;
    std::string update;
    std::vector<Link> links;
    int64_t version = 0;  // "sc_list_ver" of an offline app
  };
  struct Move {
    uint64_t uin = 0;
    int64_t app = 0;
    std::string move;
  };

  std::vector<App> apps;
  // Unread counts by account and app.
  std::map<std::pair<uint64_t, int64_t>, int64_t> unread;
  // Package URLs of the offline apps by app and version.
  std::map<int64_t, std::map<int64_t, std::string>> packages;
  std::vector<Move> moves;
  // The next list replies are refusals (code refusalCode).
  int refusalsNext = 0;
  int32_t refusalCode = 1005;

  App* app(int64_t id);
  // The account's unread game messages over every app.
  int64_t unreadTotal(uint64_t uin) const;
  // Moves the listed version of an offline app; false when no package has that version.
  bool setVersion(int64_t appId, int64_t version);

  // The four standard entries with their files under `base` (a URL ending in "/").
  static CgiPlayTogether standard(const std::string& base);
};
