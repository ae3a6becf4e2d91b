#pragma once
// Randomness. secureRandom* draw from the operating system's cryptographic source and are the
// only source for keys, pads, salts and codes. Random is a seedable generator for behaviour that
// only needs to look random (shuffles, back-off jitter), so tests can fix the sequence.

#include <cstdint>
#include <mutex>
#include <random>

#include "platform/foundation/Data.h"

namespace platform {

Data secureRandomBytes(size_t count);
void secureRandomFill(uint8_t* out, size_t count);
uint32_t secureRandomUInt32();
// Uniform in [0, bound) without modulo bias; 0 for bound 0.
uint32_t secureRandomUniform(uint32_t bound);

class Random {
 public:
  // The shared generator: seeded once from the secure source unless a test seeds it.
  static Random& shared();

  explicit Random(uint64_t seed) : engine_(seed) {}
  void seed(uint64_t seed);
  uint32_t next();
  // Uniform in [0, bound); 0 for bound 0.
  uint32_t uniform(uint32_t bound);
  double unit();  // [0, 1)

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace platform
