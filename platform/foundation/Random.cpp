#include "platform/foundation/Random.h"

#include <pthread.h>
#include <string.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace platform {

namespace {

void fillFromKernel(uint8_t* out, size_t count) {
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

// Small requests (pads, salts, per-request keys and codes) come from a per-thread pool filled from
// the kernel, so they cost no system call each. Bytes are wiped from the pool as they are handed
// out, and a forked child discards what its parent had drawn so the two never share bytes.
constexpr size_t kPoolSize = 512;
constexpr size_t kLargestPooledRequest = 64;

std::atomic<uint64_t> forkGeneration{0};

void noteFork() {
  forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

struct Pool {
  uint8_t bytes[kPoolSize];
  size_t available = 0;  // the unused bytes are the last `available` ones
  uint64_t generation = 0;
  ~Pool() { explicit_bzero(bytes, sizeof bytes); }
};

void fillFromPool(uint8_t* out, size_t count) {
  static const bool registered = [] { return pthread_atfork(nullptr, nullptr, noteFork) == 0; }();
  thread_local Pool pool;
  const uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
  if (!registered || pool.generation != generation) {
    explicit_bzero(pool.bytes, sizeof pool.bytes);
    pool.available = 0;
    pool.generation = generation;
    if (!registered) return fillFromKernel(out, count);
  }
  if (pool.available < count) {
    fillFromKernel(pool.bytes, kPoolSize);
    pool.available = kPoolSize;
  }
  uint8_t* source = pool.bytes + (kPoolSize - pool.available);
  memcpy(out, source, count);
  explicit_bzero(source, count);
  pool.available -= count;
}

}  // namespace

void secureRandomFill(uint8_t* out, size_t count) {
  if (count == 0) return;
  if (count <= kLargestPooledRequest)
    fillFromPool(out, count);
  else
    fillFromKernel(out, count);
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
