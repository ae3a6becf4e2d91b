#pragma once
// The records of the game's server replies and their decoders. A decoder reads the reply's "data"
// as JSON text; members missing or of another kind take their defaults. Replies are bounded: the
// text, the rows of a rank list and each text member.

#include <cstddef>
#include <list>
#include <string>

struct BasicInfo {
  int power = 0;
  int recovertime = 0;
  int nextclean = 0;
  int mymaxscore = -1;
  int peermaxscore = -1;
  int weekmaxscore = -1;
  int myweekscore = -1;
  int peerweekscore = -1;
  int historymaxscore = -1;
  int myhistoryscore = -1;
  int peerhistoryscore = -1;
  int status = -1;
  int uingender = 1;
  int peergender = 1;
  std::string mynick;
  std::string peernick;
  std::string myhead;
  std::string peerhead;
};

struct RankInfo {
  int rankno = 0;
  int loverscore = -1;
  std::string uinnick;
  std::string peernick;
  std::string uinhead;
  std::string peerhead;
  int uinscore = -1;
  int peerscore = -1;
  int status = -1;
};

struct GameStartInfo {
  int power = 0;
  int recovertime = 0;
  std::string gameid;
};

struct GameOverInfo {
  int curscore = 0;
  int weekmaxscore = 0;
  int historymaxscore = 0;
  int frdrankno = 0;
  bool newrecord = false;
};

struct DummyInfo {};

struct GameReplyBounds {
  // Longest reply text decoded.
  static constexpr size_t kMaxReplyBytes = 256 * 1024;
  // Most rows of a rank list kept (the rest are dropped).
  static constexpr size_t kMaxRankRows = 200;
  // Longest text member kept (cut at a character boundary).
  static constexpr size_t kMaxTextBytes = 512;
};

struct BasicInfoDecoder {
  static bool fromJson(BasicInfo* out, const std::string& json);
};
// The rows of "list" (which must be an array of rows), then an end row carrying "myrankno".
struct RankInfoDecoder {
  static bool fromJson(std::list<RankInfo>* out, const std::string& json);
};
struct GameStartInfoDecoder {
  static bool fromJson(GameStartInfo* out, const std::string& json);
};
struct GameOverInfoDecoder {
  static bool fromJson(GameOverInfo* out, const std::string& json);
};
struct DummyDecoder {
  static bool fromJson(DummyInfo* out, const std::string& json);
};
