/*
 * Exercises the event store against its real SQLite database: storing, loading, marking, deleting
 * and uploading events, saving user and configuration records, and recovering from damaged files.
 * Store work runs on its own task queue, so each step is followed by idle() before results are
 * read. The tests read the events table back through their own read-only connection, so they see
 * what was committed and not only what the store reports. resetForTesting rebuilds singletons to
 * act as a new launch over the same files.
 */
#include <sqlite3.h>

#include <filesystem>
#include <future>

#include "EVRTestSupport.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRErrorEvent.h"
#include "analytics/EVRHelper.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"

namespace {

using evrtest::EVRTest;
using platform::Value;

// One row of the events table, where id is the event_id column and ts the stored seconds.
struct Row {
  uint32_t id;
  std::string eventId;  // "ei" of the stored text
  uint32_t status;
  uint32_t sendCount;
  uint32_t ts;
};

class EVRStoreTest : public EVRTest {
 protected:
  void SetUp() override {
    EVRTest::SetUp();
    EVRConfig::getInstance().setAutoExceptionCaught(false);
  }

  // Looked up on each call, so after resetForTesting the next call gets a fresh instance over the
  // same database.
  std::shared_ptr<EVRStore> store() { return EVRStore::getInstance(); }

  static EVREventPtr custom(const std::string& id, size_t padding = 0) {
    auto event = std::make_shared<EVRCustomEvent>();
    event->setEventID(id);
    // A nonzero padding adds one argument string of that many 'x' characters, which lengthens the
    // stored content. A padding of 0 leaves the event without arguments.
    if (padding) event->setArgs(Value(Value::Array{Value(std::string(padding, 'x'))}));
    return event;
  }

  void storeAll(std::initializer_list<const char*> ids) {
    for (const char* id : ids) store()->storeEvent(custom(id), nullptr);
    // A failing ASSERT here only returns from this helper, so the calling test carries on.
    ASSERT_TRUE(idle());
  }

  // The events table as the database holds it.
  std::vector<Row> rows() {
    std::vector<Row> out;
    sqlite3* db = nullptr;
    // A separate read-only connection sees only committed rows, ordered by event_id, which follows
    // insertion order. A row whose content is not JSON or lacks "ei" gets an empty eventId.
    EXPECT_EQ(sqlite3_open_v2(store()->databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select event_id, content, status, send_count, ts from events order by event_id", -1, &s,
                       nullptr);
    // The s check ends the loop at once when preparing failed, leaving the result empty.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      auto content = platform::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      out.push_back({static_cast<uint32_t>(sqlite3_column_int64(s, 0)), content ? (*content)["ei"].string() : "",
                     static_cast<uint32_t>(sqlite3_column_int64(s, 2)),
                     static_cast<uint32_t>(sqlite3_column_int64(s, 3)),
                     static_cast<uint32_t>(sqlite3_column_int64(s, 4))});
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const Row& r : rows()) ids.push_back(r.eventId);
    return ids;
  }

  static std::vector<std::string> idsOf(const std::vector<Value>& events) {
    std::vector<std::string> ids;
    for (const Value& e : events) ids.push_back(e["ei"].string());
    return ids;
  }
};

TEST_F(EVRStoreTest, StoresUnsentEventsOldestFirstAndLaunchReturnsInFlightOnes) {
  platform::ManualClockScope clock;
  store()->storeEvent(custom("b"), nullptr);
  // Five seconds between the two stores make their ts differ by exactly 5, which the load order is
  // checked against.
  clock->advanceSeconds(5);
  bool called = false;
  store()->storeEvent(custom("c"), [&] { called = true; });
  ASSERT_TRUE(idle());
  EXPECT_TRUE(called);
  EXPECT_EQ(store()->storedEventCount(), 2u);

  std::vector<EVRStoreEvent> loaded;
  store()->loadCachedEvents(loaded);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].ts() + 5, loaded[1].ts());
  EXPECT_EQ(platform::Json::parse(loaded[0].content())->operator[]("ei").string(), "b");

  // A process that ended in the middle of an upload left its events being sent.
  store()->updateEvents(loaded, EVRStoreEvent::kSending);
  ASSERT_TRUE(idle());
  // Events marked as sending no longer count, so the count drops from 2 to 0 while both rows
  // remain.
  EXPECT_EQ(store()->storedEventCount(), 0u);
  EVRStore::resetForTesting();
  // Launching a fresh instance turns rows left in the sending state back to unsent, which restores
  // the count of 2.
  store()->launch();
  ASSERT_TRUE(idle());
  EXPECT_EQ(store()->storedEventCount(), 2u);
  for (const Row& r : rows()) EXPECT_EQ(r.status, EVRStoreEvent::kUnsent);
}

TEST_F(EVRStoreTest, FullStoreErasesTheOldestOncePerOverflow) {
  platform::ManualClockScope clock;
  // With a limit of 3, storing c finds a1, a2 and b already there. Erasing works by second, so
  // both events of the oldest second go, leaving 2. Storing d then brings the count back to
  // exactly 3 with no erase.
  EVRConfig::getInstance().setMaxStoreEventCount(3);
  evrtest::LogCapture log;
  storeAll({"a1", "a2"});  // the same second
  clock->advanceSeconds(1);
  storeAll({"b"});
  clock->advanceSeconds(1);
  storeAll({"c"});  // full: both of the oldest second go
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(store()->storedEventCount(), 2u);
  clock->advanceSeconds(1);
  storeAll({"d"});  // fits again: nothing erased
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"b", "c", "d"}));
  // One erase logs one line, so d did not trigger a second one.
  EXPECT_EQ(log.count("Too many events stored in db, erase oldest event"), 1u);
}

TEST_F(EVRStoreTest, LengthLimitSparesErrorEvents) {
  evrtest::LogCapture log;
  bool customDone = false;
  // The 5000-character argument exceeds the length limit, so the event is refused with an error
  // log, yet its completion still runs.
  store()->storeEvent(custom("long", 5000), [&] { customDone = true; });
  auto error = std::make_shared<EVRErrorEvent>();
  error->setError(std::string(5000, 'e'));
  // An error event of the same size is kept, so the limit does not apply to it.
  store()->storeEvent(error, nullptr);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(customDone);
  EXPECT_TRUE(log.contains("[ERROR]Too large event content length to report:"));
  auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].eventId, "");  // the error event (no "ei")
}

TEST_F(EVRStoreTest, BatchesOfThirtyUntilNoneIsLeft) {
  auto& server = startServer();
  for (int i = 0; i < 70; ++i) store()->storeEvent(custom("e" + std::to_string(i)), nullptr);
  // This one call keeps posting until nothing is left: 70 events give batches of 30, 30 and 10,
  // sent in stored order.
  store()->sendCachedEvents(-1);
  ASSERT_TRUE(idle());
  auto batches = server.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].events.size(), 30u);
  EXPECT_EQ(batches[1].events.size(), 30u);
  EXPECT_EQ(batches[2].events.size(), 10u);
  auto ids = idsOf(server.events());
  for (int i = 0; i < 70; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], "e" + std::to_string(i));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(store()->storedEventCount(), 0u);
}

TEST_F(EVRStoreTest, SendsQueuedBackToBackNeverLoadTheSameEventsTwice) {
  auto& server = startServer();
  for (int i = 0; i < 10; ++i) store()->storeEvent(custom("e" + std::to_string(i)), nullptr);
  // Three sends are queued before any runs. Each later one finds the earlier batches already
  // taken, so the server sees each of the 10 events once.
  store()->sendCachedEvents(-1);
  store()->sendCachedEvents(-1);
  store()->sendCachedEvents(5);
  ASSERT_TRUE(idle());
  EXPECT_EQ(server.events().size(), 10u);
  EXPECT_TRUE(rows().empty());
}

TEST_F(EVRStoreTest, FailedUploadsKeepEveryEventUntilTheServerTakesIt) {
  auto& server = startServer();
  server.setReplyStatus(500);
  storeAll({"x", "y"});
  // Each post answered with 500 returns both rows to unsent and raises send_count by one, so after
  // attempt n each row shows n.
  for (uint32_t attempt = 1; attempt <= 4; ++attempt) {
    store()->sendCachedEvents(-1);
    ASSERT_TRUE(idle());
    auto stored = rows();
    ASSERT_EQ(stored.size(), 2u) << "attempt " << attempt;
    for (const Row& r : stored) {
      EXPECT_EQ(r.status, EVRStoreEvent::kUnsent);
      EXPECT_EQ(r.sendCount, attempt);
    }
    EXPECT_EQ(store()->storedEventCount(), 2u);
  }
  EXPECT_EQ(server.postCount(), 4u);
  EXPECT_TRUE(server.events().empty());

  // A refused connection fails the same way.
  server.setRefusing(true);
  // A refused connection keeps both rows in place, just as a 500 reply does.
  store()->sendCachedEvents(-1);
  ASSERT_TRUE(idle());
  EXPECT_EQ(rows().size(), 2u);

  server.setRefusing(false);
  server.setReplyStatus(200);
  // Once the server answers 200, the same two rows go in stored order and are deleted.
  store()->sendCachedEvents(-1);
  ASSERT_TRUE(idle());
  EXPECT_EQ(idsOf(server.events()), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(rows().empty());
}

TEST_F(EVRStoreTest, EventsStoredTogetherGoInOneTransactionAndKeepTheirOrderWithOtherWork) {
  platform::ManualClockScope clock;
  // Creating the store and waiting first keeps the database's creation out of the log size
  // baseline measured below.
  store();
  ASSERT_TRUE(idle());
  const std::string wal = store()->databasePath() + "-wal";
  auto walSize = [&] { return std::filesystem::exists(wal) ? std::filesystem::file_size(wal) : 0; };
  const auto walBefore = walSize();

  // The store's queue is held while the app stores 40 events, then asks for the first two to be
  // marked, then stores one more.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // This task blocks the store's queue until release is set. The 40 stores, the mark and the late
  // store therefore queue behind it in call order.
  store()->getTaskQueue()->async([held] { held.wait(); });
  std::vector<int> completions;
  for (int i = 0; i < 40; ++i) store()->storeEvent(custom("e" + std::to_string(i)), [&, i] { completions.push_back(i); });
  std::vector<EVRStoreEvent> firstTwo(2);
  // Ids 1 and 2 are the event_id values the first two of the 40 receive in this fresh database, as
  // the row check below confirms.
  firstTwo[0].setEventId(1);
  firstTwo[1].setEventId(2);
  store()->updateEvents(firstTwo, EVRStoreEvent::kSending);
  store()->storeEvent(custom("late"), nullptr);
  release.set_value();
  ASSERT_TRUE(idle());

  auto stored = rows();
  ASSERT_EQ(stored.size(), 41u);
  for (uint32_t i = 0; i < 41; ++i) {
    EXPECT_EQ(stored[i].id, i + 1);
    EXPECT_EQ(stored[i].eventId, i < 40 ? "e" + std::to_string(i) : "late");
    // The mark ran after the 40 and before the last one.
    EXPECT_EQ(stored[i].status, i < 2 ? EVRStoreEvent::kSending : EVRStoreEvent::kUnsent) << i;
  }
  ASSERT_EQ(completions.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(completions[static_cast<size_t>(i)], i);
  // 41 rows minus the 2 marked as sending gives 39.
  EXPECT_EQ(store()->storedEventCount(), 39u);
  // One commit for the 40: a few pages in the write-ahead log, not one commit (page) each.
  EXPECT_LT(walSize() - walBefore, 20u * 4096u);
}

TEST_F(EVRStoreTest, AFailingStatementRollsTheWholeBatchBack) {
  storeAll({"a", "b", "c"});
  std::vector<EVRStoreEvent> loaded;
  store()->loadCachedEvents(loaded);
  ASSERT_EQ(loaded.size(), 3u);
  // The database refuses to delete the second event.
  sqlite3* db = nullptr;
  // The trigger is added through a second connection, so the store only meets it when it runs the
  // delete.
  ASSERT_EQ(sqlite3_open(store()->databasePath().c_str(), &db), SQLITE_OK);
  std::string trigger =
      "create trigger keep before delete on events when old.event_id = " + std::to_string(loaded[1].eventId()) +
      " begin select raise(abort, 'kept'); end";
  ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // Deleting all three in one batch hits the trigger on the second delete. The whole batch is
  // rolled back, so the delete of a is undone too.
  store()->deleteEvents(loaded);
  ASSERT_TRUE(idle());
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"a", "b", "c"}));  // the first delete undone
  store()->deleteEvents({loaded[0]});                                 // alone: no transaction
  ASSERT_TRUE(idle());
  // Only a goes. The trigger stays in the file, so b could still not be deleted.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(store()->storedEventCount(), 2u);
}

TEST_F(EVRStoreTest, TextsWithQuotesAreStoredAsTheyAre) {
  auto user = store()->loadUser();
  ASSERT_TRUE(user);
  // Quotes and statement fragments in the user and event texts come back unchanged after a new
  // instance reopens the database, and the events table is still there to read.
  user->setAppVer("1.0'); delete from events; --");
  user->setUserType(3);
  store()->storeUser(user);
  storeAll({"it's", "x\"); drop table events; --"});
  EVRStore::resetForTesting();
  auto again = store()->loadUser();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->appVer(), "1.0'); delete from events; --");
  EXPECT_EQ(again->userType(), 3);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"it's", "x\"); drop table events; --"}));
}

TEST_F(EVRStoreTest, ConfigurationsPersistOnePerType) {
  // Two configurations of type 1 are stored, versions 1 then 2. After reopening only one is loaded
  // and it is version 2, so a later one replaces the earlier of its type. The md5 value carries a
  // quote that must survive too.
  for (uint32_t version : {1u, 2u}) {
    EVRDataConfig config;
    config.setType(1);
    config.setContent("{\"rs\":" + std::to_string(version) + "}");
    config.setMd5("m'd5");
    config.setVersion(version);
    store()->storeConfig(config);
  }
  ASSERT_TRUE(idle());
  EVRStore::resetForTesting();
  std::vector<EVRDataConfig> loaded;
  store()->loadConfig([&](const EVRDataConfig& c) { loaded.push_back(c); });
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].version(), 2u);
  EXPECT_EQ(loaded[0].content(), "{\"rs\":2}");
  EXPECT_EQ(loaded[0].md5(), "m'd5");
}

TEST_F(EVRStoreTest, DatabaseThatIsNoDatabaseIsReplacedByAnEmptyOne) {
  // A 4096-byte file of 'z' takes the database's place before the store first opens it.
  std::string path = platform::Sandbox::documentsPath() + "/" + EVRStore::kDatabaseName;
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::dataFromString(std::string(4096, 'z'))));
  evrtest::LogCapture log;
  storeAll({"after"});
  // The first statement fails on this file and is logged. The store then works in a new empty
  // database holding only the new event.
  EXPECT_TRUE(log.contains("Failed to execute sql:"));
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"after"}));
}

TEST_F(EVRStoreTest, CorruptPagesAreFoundByAStatementAndReplaced) {
  storeAll({"a", "b"});
  // The reset closes the instance after storing. store() then opens a new one just to learn the
  // path, and the second reset closes that one before the file is changed under it.
  EVRStore::resetForTesting();
  // Damage the events table's page (the schema page stays readable).
  std::string path = store()->databasePath();
  EVRStore::resetForTesting();
  auto bytes = platform::FileManager::contentsAtPath(path);
  ASSERT_TRUE(bytes);
  // Over 8192 bytes means that overwriting from offset 4096 on damages more than one full
  // 4096-byte page, while the first page stays as it was.
  ASSERT_GT(bytes->size(), 8192u);
  for (size_t i = 4096; i < bytes->size(); ++i) (*bytes)[i] = 0xA5;
  ASSERT_TRUE(platform::FileManager::writeInPlace(path, *bytes));

  store()->launch();  // its update finds the damage
  ASSERT_TRUE(idle());
  storeAll({"fresh"});
  // Neither a nor b survives the replacement, so only the event stored after launch is there.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"fresh"}));
}

}  // namespace
