#pragma once
// The game's own random draws: enemy holes, lover rolls and lover delays. Seedable (tests seed it
// for repeatable games); nothing outside the game draws from it or reseeds it.

#include <cstdint>

class GameRandom {
 public:
  // Restarts the sequence from the seed.
  static void seed(uint32_t seed);
  // A draw in [0, 2^31 - 1], as the C library's rand() answers.
  static int next();
};
