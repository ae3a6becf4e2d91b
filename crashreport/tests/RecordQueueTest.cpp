/*
 * Tests the bounded in-memory queue that orders records by priority, and the record interface that
 * collects saves in such a queue before writing them to the SQLite store. A flush happens when a
 * 30-second timer fires, at once when the queue fills, or on a synchronous call. Time is driven by
 * a manual clock, and AnalyticsOperationCenter is waited on so the asynchronous writes land before
 * counting rows.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnalyticsOperationCenter.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/record/AnaDataPersistQueue.h"
#include "crashreport/record/AnaLocalDataRecordInterface.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "crashreport/tests/TestRecord.h"
#include "platform/foundation/Clock.h"

namespace {

// Every object in these queues is a TestRecord, so the static cast holds.
std::vector<std::string> texts(const std::vector<AnaDataPersistQueue::Object>& objects) {
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(std::static_pointer_cast<TestRecord>(o)->text);
  return out;
}

struct CountingListener : AnaPersistListener {
  // Atomic because onPersist may run on an operation thread while the test reads the count.
  std::atomic<int> calls{0};
  void onPersist() override { calls++; }
};

class RecordQueueTest : public CrashReportTest {};

}  // namespace

TEST_F(RecordQueueTest, HeadObjectsPushOutTailObjectsWithinTheBound) {
  // Priorities 0 and 1 are head objects and 2 and 3 are tail objects. Trace: t1, t2, h1 fill the
  // bound of 3 in the order h1, t1, t2. t3 finds no room. h2 evicts the last tail, t2, giving h1,
  // h2, t1. Priority 7 is dropped.
  AnaDataPersistQueue queue(3);
  queue.addObject(std::make_shared<TestRecord>("t1", 2));
  queue.addObject(std::make_shared<TestRecord>("t2", 3));
  queue.addObject(std::make_shared<TestRecord>("h1", 0));
  EXPECT_EQ(queue.getCurrSize(), 3);
  queue.addObject(std::make_shared<TestRecord>("t3", 2));   // full: dropped
  queue.addObject(std::make_shared<TestRecord>("h2", 1));   // replaces the last tail object
  queue.addObject(std::make_shared<TestRecord>("odd", 7));  // unknown priority: dropped
  EXPECT_EQ(texts(queue.getAllObjects()), (std::vector<std::string>{"h1", "h2", "t1"}));
  EXPECT_EQ(queue.getCurrSize(), 3);
  // The selector maps each object to a key, here its text, and the queue returns the object whose
  // key equals "t1".
  auto found = queue.findObjBySelector(
      [](const AnalyticsPersistObject& o) {
        return std::optional<std::string>(static_cast<const TestRecord&>(o).text);
      },
      "t1");
  ASSERT_TRUE(found);
  // Raising the bound changes no contents; the three objects stay.
  queue.setMaxSize(5);
  EXPECT_EQ(queue.getMaxSize(), 5);
  // Returns the objects in queue order and leaves the queue empty.
  EXPECT_EQ(texts(queue.fetchAllObjectsAndClean()), (std::vector<std::string>{"h1", "h2", "t1"}));
  EXPECT_EQ(queue.getCurrSize(), 0);

  // The bound of 20 with 20 tail objects: a head object takes the last tail's place; another
  // tail object is dropped.
  AnaDataPersistQueue twenty(20);
  for (int i = 0; i < 20; ++i) twenty.addObject(std::make_shared<TestRecord>("t" + std::to_string(i), 2));
  // The queue is full and this is a tail object, so it is dropped.
  twenty.addObject(std::make_shared<TestRecord>("tail", 2));
  // The head object goes to the front and evicts the last tail, t19, so t18 becomes the last.
  twenty.addObject(std::make_shared<TestRecord>("head", 1));
  auto all = texts(twenty.getAllObjects());
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front(), "head");
  EXPECT_EQ(all.back(), "t18");
}

TEST_F(RecordQueueTest, TimerFlushStoresTheCollectedObjectsAndTellsTheListener) {
  platform::ManualClockScope clock;
  // Registration lets the flush store TestRecord rows.
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<TestRecord>(TestRecord::kType);
  auto records = AnaLocalDataRecordInterface::sharedInstance();
  auto listener = std::make_shared<CountingListener>();
  records->setPersistListener(listener);
  records->saveObject(std::make_shared<TestRecord>("a"));
  // The first save into an empty queue starts the flush timer.
  EXPECT_TRUE(records->hasTimer());
  clock->advanceSeconds(29);
  records->saveObject(std::make_shared<TestRecord>("b"));
  auto store = AnaSqlitePersistHandler::getDefaultHandler();
  // At 29 seconds nothing has been written; the timer runs from the first save, not the second.
  EXPECT_EQ(store->getObjectCount(), 0);
  clock->advanceSeconds(1);
  // The 30th second fires the timer; waiting on the operation center lets the asynchronous write
  // finish before counting.
  AnalyticsOperationCenter::sharedInstance().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(store->getObjectCount(), 2);
  EXPECT_EQ(listener->calls.load(), 1);
  // After the flush the timer is cleared; the next save starts a new one.
  EXPECT_FALSE(records->hasTimer());

  // A full queue flushes at once without waiting for a timer.
  for (int i = 0; i < 20; ++i) records->saveObject(std::make_shared<TestRecord>("f" + std::to_string(i)));
  AnalyticsOperationCenter::sharedInstance().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(store->getObjectCount(), 22);
  EXPECT_EQ(listener->calls.load(), 2);

  // The synchronous flush of background entry.
  records->saveObject(std::make_shared<TestRecord>("late"));
  // The flush is synchronous: the row is counted with no waiting on the operation center.
  records->flushObjectsToDB();
  EXPECT_EQ(store->getObjectCount(), 23);
}
