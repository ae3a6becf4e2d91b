/*
 * Decodes the game's server replies from JSON into record structs. Each decoder rejects a null
 * output and any reply that is too long or does not parse. It then reads fields through two
 * helpers that never fail: one for integers with a fallback per field, and one for strings capped
 * in size. Only the rank decoder rejects JSON of the wrong shape.
 */
#include "Game/moatkeep/Classes/kyn/GameRecords.h"

#include <limits>
#include <optional>

#include "platform/foundation/Json.h"

namespace {

using platform::Value;

std::optional<Value> gameRecordsParse(const std::string& json) {
  // Overlong replies are refused before parsing.
  if (json.size() > GameReplyBounds::kMaxReplyBytes) return std::nullopt;
  return platform::Json::parse(json);
}

// Numbers and booleans are accepted within int range, and NaN fails that test too. Strings go
// through std::stoi, which reads a leading number, so "12abc" gives 12. A missing key, another
// type, or an out-of-range or unparsable value gives the fallback.
int gameRecordsInt(const Value& object, const char* key, int fallback) {
  if (!object.isDictionary()) return fallback;
  const Value* v = object.find(Value(key));
  if (!v) return fallback;
  if (v->isNumber() || v->isBool()) {
    const double d = v->doubleValue();
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return fallback;
    return static_cast<int>(v->int64Value());
  }
  if (v->isString()) {
    try {
      return std::stoi(v->string());
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

// A missing or non-string value gives an empty string. Overlong text is cut at the cap; if the
// byte at the cap continues a UTF-8 character, the cut moves back to that character's start so
// none is split.
std::string gameRecordsText(const Value& object, const char* key) {
  if (!object.isDictionary()) return "";
  const Value* v = object.find(Value(key));
  if (!v || !v->isString()) return "";
  std::string s = v->string();
  if (s.size() > GameReplyBounds::kMaxTextBytes) {
    size_t cut = GameReplyBounds::kMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  return s;
}

}  // namespace

bool BasicInfoDecoder::fromJson(BasicInfo* out, const std::string& json) {
  if (!out) return false;
  auto parsed = gameRecordsParse(json);
  if (!parsed) return false;
  const Value& d = *parsed;
  // Built in a local and moved in at the end, so out is replaced only on success.
  BasicInfo info;
  info.power = gameRecordsInt(d, "power", 0);
  info.recovertime = gameRecordsInt(d, "recovertime", 0);
  info.nextclean = gameRecordsInt(d, "nextclean", 0);
  // Score fields missing from the reply default to -1; power and the times default to 0.
  info.mymaxscore = gameRecordsInt(d, "mymaxscore", -1);
  info.peermaxscore = gameRecordsInt(d, "peermaxscore", -1);
  info.weekmaxscore = gameRecordsInt(d, "weekmaxscore", -1);
  info.myweekscore = gameRecordsInt(d, "myweekscore", -1);
  info.peerweekscore = gameRecordsInt(d, "peerweekscore", -1);
  info.historymaxscore = gameRecordsInt(d, "historymaxscore", -1);
  info.myhistoryscore = gameRecordsInt(d, "myhistoryscore", -1);
  info.peerhistoryscore = gameRecordsInt(d, "peerhistoryscore", -1);
  info.status = gameRecordsInt(d, "status", -1);
  // A value of 1 stays 1, and every other number becomes 2; a missing value counts as 1.
  info.uingender = gameRecordsInt(d, "uingender", 1) == 1 ? 1 : 2;
  info.peergender = gameRecordsInt(d, "peergender", 1) == 1 ? 1 : 2;
  info.mynick = gameRecordsText(d, "mynick");
  info.peernick = gameRecordsText(d, "peernick");
  info.myhead = gameRecordsText(d, "myhead");
  info.peerhead = gameRecordsText(d, "peerhead");
  *out = std::move(info);
  return true;
}

bool RankInfoDecoder::fromJson(std::list<RankInfo>* out, const std::string& json) {
  if (!out) return false;
  // Text that is not JSON leaves the list as it was; any JSON reply replaces it.
  auto parsed = gameRecordsParse(json);
  if (!parsed) return false;
  out->clear();
  if (!parsed->isDictionary()) return false;
  const Value* list = parsed->find(Value("list"));
  if (!list || !list->isArray()) return false;
  // At most kMaxRankRows rows are copied; further rows are skipped.
  for (size_t i = 0; i < list->size() && out->size() < GameReplyBounds::kMaxRankRows; ++i) {
    const Value& row = list->at(i);
    // A non-dictionary row ends decoding with false, leaving the rows read so far and no trailing
    // entry.
    if (!row.isDictionary()) return false;
    RankInfo info;
    info.rankno = gameRecordsInt(row, "rankno", 0);
    info.loverscore = gameRecordsInt(row, "loverscore", -1);
    info.uinnick = gameRecordsText(row, "uinnick");
    info.peernick = gameRecordsText(row, "peernick");
    info.uinhead = gameRecordsText(row, "uinhead");
    info.peerhead = gameRecordsText(row, "peerhead");
    info.uinscore = gameRecordsInt(row, "uinscore", -1);
    info.peerscore = gameRecordsInt(row, "peerscore", -1);
    info.status = gameRecordsInt(row, "status", -1);
    out->push_back(std::move(info));
  }
  // A trailing entry with rankno -2 carries the player's own rank, taken from myrankno, in its
  // uinscore field.
  RankInfo mine;
  mine.rankno = -2;
  mine.uinscore = gameRecordsInt(*parsed, "myrankno", -1);
  mine.loverscore = 0;
  mine.peerscore = 0;
  mine.status = 0;
  out->push_back(std::move(mine));
  return true;
}

bool GameStartInfoDecoder::fromJson(GameStartInfo* out, const std::string& json) {
  if (!out) return false;
  auto parsed = gameRecordsParse(json);
  if (!parsed) return false;
  // Fields go straight into out, but only after the reply has parsed, so a rejected reply leaves
  // out untouched.
  out->power = gameRecordsInt(*parsed, "power", 0);
  out->recovertime = gameRecordsInt(*parsed, "recovertime", 0);
  out->gameid = gameRecordsText(*parsed, "gameid");
  return true;
}

bool GameOverInfoDecoder::fromJson(GameOverInfo* out, const std::string& json) {
  if (!out) return false;
  auto parsed = gameRecordsParse(json);
  if (!parsed) return false;
  out->curscore = gameRecordsInt(*parsed, "curscore", 0);
  out->weekmaxscore = gameRecordsInt(*parsed, "weekmaxscore", 0);
  out->historymaxscore = gameRecordsInt(*parsed, "historymaxscore", 0);
  out->frdrankno = gameRecordsInt(*parsed, "frdrankno", 0);
  // newrecord is true only for exactly 1.
  out->newrecord = gameRecordsInt(*parsed, "newrecord", 0) == 1;
  return true;
}

bool DummyDecoder::fromJson(DummyInfo* out, const std::string& json) {
  // Only checks that the reply parses; out is never written.
  return out && gameRecordsParse(json).has_value();
}
