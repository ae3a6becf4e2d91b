// Reply text decoded as each of the game's records; a rank list stays within its row bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "Game/moatkeep/Classes/kyn/GameRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BasicInfo basic;
  if (BasicInfoDecoder::fromJson(&basic, text)) {
    if (basic.uingender != 1 && basic.uingender != 2) std::abort();
    if (basic.mynick.size() > GameReplyBounds::kMaxTextBytes) std::abort();
  }
  std::list<RankInfo> ranks;
  if (RankInfoDecoder::fromJson(&ranks, text) && ranks.size() > GameReplyBounds::kMaxRankRows + 1) std::abort();
  GameStartInfo start;
  GameStartInfoDecoder::fromJson(&start, text);
  GameOverInfo over;
  GameOverInfoDecoder::fromJson(&over, text);
  DummyInfo dummy;
  DummyDecoder::fromJson(&dummy, text);
  return 0;
}
