/*
 * One Mersenne Twister engine, seeded from random_device at first use, serves every draw; next
 * keeps its low 31 bits, so draws are never negative.
 */
#include "Game/moatkeep/Classes/GameRandom.h"

#include <random>

namespace {
std::mt19937& gameRandomEngine() {
  static std::mt19937 engine(std::random_device{}());
  return engine;
}
}  // namespace

void GameRandom::seed(uint32_t seed) {
  gameRandomEngine().seed(seed);
}

int GameRandom::next() {
  return static_cast<int>(gameRandomEngine()() & 0x7FFFFFFFu);
}
