#include "platform/foundation/Random.h"

#include <stdexcept>
#include <sys/random.h>

namespace platform {

void secureRandomFill(uint8_t* out, size_t count) {
  while (count > 0) {
    ssize_t n = getrandom(out, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    out += n;
    count -= static_cast<size_t>(n);
  }
}

Data secureRandomBytes(size_t count) {
  Data d(count);
  if (count) secureRandomFill(d.data(), count);
  return d;
}

uint32_t secureRandomUInt32() {
  uint32_t v;
  secureRandomFill(reinterpret_cast<uint8_t*>(&v), sizeof v);
  return v;
}

uint32_t secureRandomUniform(uint32_t bound) {
  if (bound < 2) return 0;
  uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
  for (;;) {
    uint32_t v = secureRandomUInt32();
    if (v < limit) return v % bound;
  }
}

Random& Random::shared() {
  static Random r([] {
    uint64_t s;
    secureRandomFill(reinterpret_cast<uint8_t*>(&s), sizeof s);
    return s;
  }());
  return r;
}

void Random::seed(uint64_t seed) {
  std::lock_guard lock(mutex_);
  engine_.seed(seed);
}

uint32_t Random::next() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(engine_() >> 32);
}

uint32_t Random::uniform(uint32_t bound) {
  if (bound < 2) return 0;
  std::lock_guard lock(mutex_);
  return std::uniform_int_distribution<uint32_t>(0, bound - 1)(engine_);
}

double Random::unit() {
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

}  // namespace platform
