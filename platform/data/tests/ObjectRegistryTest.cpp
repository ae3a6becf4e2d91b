#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/data/ObjectRegistry.h"

namespace platform::testing {
namespace {

// Stand-ins for live objects: the table only compares and hands back the pointers.
ManagedObject* objectRegistryFake(int64_t n) {
  return reinterpret_cast<ManagedObject*>(static_cast<uintptr_t>(n) * 16);
}

// Checks the table against a plain map after every step of the churn.
void objectRegistryExpectSame(const ObjectRegistry& registry, const std::map<int64_t, ManagedObject*>& expected,
                              int64_t highest) {
  for (int64_t k = 1; k <= highest; ++k) {
    auto it = expected.find(k);
    ASSERT_EQ(registry.find(k), it == expected.end() ? nullptr : it->second) << "row " << k;
  }
  size_t seen = 0;
  registry.forEach([&](ManagedObject*) { ++seen; });
  EXPECT_EQ(seen, expected.size());
}

TEST(ObjectRegistryTest, RunsOfRowsInsertedAndRemovedStayFindable) {
  // Batches of consecutive rows come and go, as inserts and trims do; the rows left behind at
  // any point must still be found, and rows gone must not.
  ObjectRegistry registry;
  std::map<int64_t, ManagedObject*> expected;
  std::mt19937 random(56);
  int64_t next = 1;
  for (int round = 0; round < 40; ++round) {
    const int64_t first = next;
    const int batch = 50 + static_cast<int>(random() % 400);
    for (int i = 0; i < batch; ++i, ++next) {
      registry.slot(next) = objectRegistryFake(next);
      expected[next] = objectRegistryFake(next);
    }
    // Remove most of the older rows (oldest first, like a trim) and a few scattered new ones.
    std::vector<int64_t> doomed;
    for (auto& [k, o] : expected) {
      if ((k < first && random() % 10 < 8) || random() % 20 == 0) doomed.push_back(k);
    }
    for (int64_t k : doomed) {
      registry.erase(k, objectRegistryFake(k));
      expected.erase(k);
    }
    objectRegistryExpectSame(registry, expected, next);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Erasing needs the row's own object; a missing row is no change.
  const int64_t kept = expected.begin()->first;
  registry.erase(kept, objectRegistryFake(kept + 1));
  registry.erase(next + 100, nullptr);
  objectRegistryExpectSame(registry, expected, next + 100);
  // slot() of a known row hands back its entry; of a new row an empty one.
  EXPECT_EQ(registry.slot(kept), objectRegistryFake(kept));
  EXPECT_EQ(registry.slot(next + 5), nullptr);
}

}  // namespace
}  // namespace platform::testing
