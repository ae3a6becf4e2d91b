#pragma once
// How far the heap grows at most while some work runs: the tests of the decoding bound measure
// what a decode holds, not only what it hands back.
//
// Under AddressSanitizer the allocator's own hooks count the bytes live (its shadow and the
// quarantine of freed memory would blur the resident size). Without it, the process's peak
// resident size is read around the work (/proc/self/clear_refs resets it), with the allocator as
// every program of the platform runs it (AllocatorSettings): nothing is set here.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "platform/foundation/AllocatorSettings.h"

// AddressSanitizer's allocator interface, present when its runtime is linked (the tests' own
// sources are built without instrumentation, so its header and macro are not relied on).
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace platform::testing_heap {

constexpr int64_t kMiB = 1024 * 1024;

struct Counts {
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> peak{0};
};

inline Counts& counts() {
  static Counts c;
  return c;
}

inline void onMalloc(const volatile void*, size_t size) {
  auto& c = counts();
  const int64_t now = c.live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + int64_t(size);
  int64_t peak = c.peak.load(std::memory_order_relaxed);
  while (now > peak && !c.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

inline void onFree(const volatile void* p) {
  if (!p) return;
  counts().live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

inline int64_t statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

// The most the heap grew above its size at the start of `work`, in bytes: the live bytes the
// sanitizer's allocator counts, or else the resident size (-1 when the system does not let its
// peak be reset).
inline int64_t peakGrowth(const std::function<void()>& work) {
  if (__sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)installed;
    auto& c = counts();
    const int64_t start = c.live.load();
    c.peak.store(start);
    work();
    return c.peak.load() - start;
  }
  (void)AllocatorSettings::applied();
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return -1;
  }
  const int64_t start = statusKiB("VmRSS");
  work();
  const int64_t peak = statusKiB("VmHWM");
  if (start < 0 || peak < 0) return -1;
  return (peak - start) * 1024;
}

}  // namespace platform::testing_heap
