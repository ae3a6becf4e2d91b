// The request profile store: records are taken once, and the store empties itself when it is full
// or old.

#include <gtest/gtest.h>

#include "KynSDK/Logic/ProfileData.h"
#include "platform/foundation/Clock.h"

namespace {

platform::Value record(int64_t n) {
  platform::Value v = platform::Value::emptyDictionary();
  v.set("n", n);
  return v;
}

TEST(ProfileDataTest, ARecordIsTakenOnceAndNoneIsNotStored) {
  platform::ManualClockScope clock;
  ProfileData store;
  store.putRequestData(7, record(7));
  store.putRequestData(8, std::nullopt);
  EXPECT_EQ(store.count(), 1u);
  auto taken = store.getRequestData(7);
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["n"].int64Value(), 7);
  EXPECT_FALSE(store.getRequestData(7));
  EXPECT_FALSE(store.getRequestData(8));
}

TEST(ProfileDataTest, AFullStoreEmptiesBeforeTheNextRecord) {
  platform::ManualClockScope clock;
  struct Case {
    size_t stored;
    size_t after;
  };
  // 100 stored: the next one is simply added; 101 stored: the store empties first.
  for (Case c : {Case{100, 101}, Case{101, 1}}) {
    SCOPED_TRACE(c.stored);
    ProfileData store;
    for (size_t i = 0; i < c.stored; ++i) store.putRequestData(static_cast<int32_t>(i), record(1));
    store.putRequestData(1000, record(2));
    EXPECT_EQ(store.count(), c.after);
    EXPECT_TRUE(store.getRequestData(1000));
  }
}

TEST(ProfileDataTest, AnOldStoreEmptiesBeforeTheNextRecord) {
  platform::ManualClockScope clock;
  ProfileData store;
  store.putRequestData(1, record(1));
  clock->advanceSeconds(299);
  store.putRequestData(2, record(2));
  EXPECT_EQ(store.count(), 2u);

  // A take resets the age.
  EXPECT_TRUE(store.getRequestData(2));
  clock->advanceSeconds(299);
  store.putRequestData(3, record(3));
  EXPECT_EQ(store.count(), 2u);

  clock->advanceSeconds(300);
  store.putRequestData(4, record(4));
  EXPECT_EQ(store.count(), 1u);
  EXPECT_TRUE(store.getRequestData(4));
  EXPECT_EQ(store.getTime(), platform::Date::now());
}

}  // namespace
