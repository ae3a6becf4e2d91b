/*
 * Exercises the default SQLite-backed persist handler with TestRecord objects. It covers saving,
 * reading back, updating, deleting, condition queries, the self-removal of rows that no longer
 * decode, and resets on a path or version change. The fixture registers TestRecord's type and then
 * takes the default handler. Its helpers save a record, collect the texts of a fetched list, and
 * run raw SQL on the same database file to change rows behind the handler's back. Several tests
 * rely on ids being handed out 1, 2, 3… in save order on an empty table.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/ANAPersistPropRange.h"
#include "crashreport/persist/AnaPersistOrderby.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "crashreport/tests/TestRecord.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace {

class ObjectStoreTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    // Registration maps TestRecord::kType to the class so that stored rows of that type can be
    // rebuilt into objects. An unregistered type is refused on save with code 5, as the error test
    // shows with type 12345.
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<TestRecord>(TestRecord::kType);
    store = AnaSqlitePersistHandler::getDefaultHandler();
    // Every later call needs an open database; after closeDB the handler reports code 3, "database
    // is nil".
    ASSERT_TRUE(store->isInited());
  }

  // Uses EXPECT rather than ASSERT so the test carries on after a failed save. The returned record
  // is the object the store filled in: its encLength is set after saving, as the first test
  // checks.
  std::shared_ptr<TestRecord> save(const std::string& text, int64_t time = 0, int32_t count = 0) {
    auto record = std::make_shared<TestRecord>(text);
    record->time = time;
    record->count = count;
    std::optional<AnalyticsError> error;
    // The error text is streamed only when the save fails and the optional was filled.
    EXPECT_TRUE(store->saveObject(record, &error)) << (error ? error->description : "");
    return record;
  }

  // A fetch that returned nullopt yields an empty list, so a failed or empty query both compare
  // equal to {}. Every fetched object must be a TestRecord for the cast to work.
  std::vector<std::string> texts(const std::optional<AnaSqlitePersistHandler::Objects>& objects) {
    std::vector<std::string> out;
    if (objects)
      for (const auto& o : *objects) out.push_back(std::dynamic_pointer_cast<TestRecord>(o)->text);
    return out;
  }

  // Runs a statement on the database file directly.
  void rawExec(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opens a separate connection to the handler's own file, so raw edits land in the rows the
    // handler reads next.
    ASSERT_EQ(sqlite3_open(store->dbFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  std::shared_ptr<AnaSqlitePersistHandler> store;
};

}  // namespace

TEST_F(ObjectStoreTest, ObjectsRoundTripEncipheredUnderTheLocalKey) {
  auto first = save("one", 1000, 2);
  save("two", 2000);
  // The database lives as a hidden file directly under the sandbox's documents directory.
  EXPECT_EQ(store->dbFile(), platform::Sandbox::documentsPath() + "/.analytics.db");
  EXPECT_GT(first->encLength, 0);
  auto all = store->getObjectsWithCountOfType(TestRecord::kType, 10);
  ASSERT_TRUE(all);
  // Rows come back in insertion order, so index 0 is the first record saved.
  EXPECT_EQ(texts(all), (std::vector<std::string>{"one", "two"}));
  auto one = std::dynamic_pointer_cast<TestRecord>((*all)[0]);
  EXPECT_EQ(one->time, 1000);
  EXPECT_EQ(one->count, 2);
  // Priority was never set by save(), so it is the constructor's default of 1.
  EXPECT_EQ(one->priority, 1);
  // The stored length survives the round trip and matches what the save reported.
  EXPECT_EQ(one->encLength, first->encLength);

  // The blob on disk is the DES form of the payload under "Yq]w=N;p".
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store->dbFile().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select encodeData from ana_persist where id = ?", -1, &statement, nullptr),
            SQLITE_OK);
  sqlite3_bind_int(statement, 1, one->id);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
  platform::Data sealed(blob, blob + sqlite3_column_bytes(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // The payload is "T:" plus the text, exactly as TestRecord::encodeData produces it.
  EXPECT_EQ(AnaEncryptUtil::deCryptDES(sealed, "Yq]w=N;p"), platform::dataFromString("T:one"));

  // Update replaces the row with the object's id.
  one->text = "uno";
  one->count = 5;
  // The update goes by one->id, so the row is rewritten in place rather than a new row being
  // added.
  EXPECT_TRUE(store->updateObject(one));
  auto again = std::dynamic_pointer_cast<TestRecord>(store->getObjectById(one->id));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, "uno");
  EXPECT_EQ(again->count, 5);
  // Still two rows: the update added none.
  EXPECT_EQ(store->getObjectCount(), 2);
}

TEST_F(ObjectStoreTest, WritesAndReadsReportTheirErrors) {
  std::optional<AnalyticsError> error;
  auto unknown = std::make_shared<TestRecord>("x");
  // No registration exists for this type, so the save fails before any encoding happens.
  unknown->type = 12345;
  EXPECT_FALSE(store->saveObject(unknown, &error));
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->description, "unsupported persist type ,must regist in AnalyticsPersistObjectRegister");
  error.reset();
  // The "unencodable" text makes encodeData return nullopt, which the insert refuses.
  EXPECT_FALSE(store->saveObject(std::make_shared<TestRecord>("unencodable"), &error));
  EXPECT_EQ(error->description, "analytics persist object insert got nil nsdata ");
  error.reset();
  // Zero is refused; a count must be at least 1.
  EXPECT_FALSE(store->getObjectsWithCount(0, &error));
  EXPECT_EQ(error->code, 5);
  EXPECT_EQ(error->description, "count must > 0");
  error.reset();
  // An empty type list gives -1 rather than a count of 0.
  EXPECT_EQ(store->getObjectCountOfTypes({}, &error), -1);
  EXPECT_EQ(error->description, "must set one typs");
  error.reset();
  // Once the database is closed, every write fails with code 3 until initDB opens it again.
  store->closeDB();
  EXPECT_FALSE(store->saveObject(std::make_shared<TestRecord>("x"), &error));
  EXPECT_EQ(error->code, 3);
  EXPECT_EQ(error->description, "database is nil");

  // A batch stops at its first failure and keeps the rows before it.
  ASSERT_TRUE(store->initDB());
  error.reset();
  EXPECT_FALSE(store->saveObjects({std::make_shared<TestRecord>("a"), std::make_shared<TestRecord>("unencodable"),
                                   std::make_shared<TestRecord>("c")},
                                  &error));
  EXPECT_EQ(error->description, "analytics persist object insert got nil nsdata ");
  EXPECT_EQ(texts(store->getObjectsWithCount(10)), std::vector<std::string>{"a"});
}

TEST_F(ObjectStoreTest, RowsThatNoLongerDecodeRemoveThemselves) {
  save("good");
  save("throw");
  save("x");
  save("extra");
  // Rows 1 to 4 in order. Row 3 enciphered under another key, row 4 a payload the class refuses;
  // row 2 makes the class's decoder throw.
  auto otherKey = AnaEncryptUtil::enCryptDES(platform::dataFromString("T:other"), "another!");
  // hexString turns the enciphered bytes into an SQL blob literal of the form x'…'.
  rawExec("update ana_persist set encodeData = x'" + platform::hexString(*otherKey) + "' where id = 3");
  auto wrongPayload = AnaEncryptUtil::enCryptDES(platform::dataFromString("not mine"), "Yq]w=N;p");
  rawExec("update ana_persist set encodeData = x'" + platform::hexString(*wrongPayload) + "' where id = 4");

  // Counting does not decode rows, so all four still count.
  EXPECT_EQ(store->getObjectCount(), 4);
  // Fetching decodes each row. Row 2 throws, row 3 fails to decipher under the local key, and row
  // 4 lacks the "T:" prefix. Each such row is deleted, so only "good" comes back.
  EXPECT_EQ(texts(store->getObjectsWithCount(10)), std::vector<std::string>{"good"});
  // The failed rows were deleted for good: 4 rows before the fetch, 1 after.
  EXPECT_EQ(store->getObjectCount(), 1);
  // Row 2 was removed during the fetch above, so lookup by its id finds nothing.
  EXPECT_FALSE(store->getObjectById(2));
  EXPECT_TRUE(store->getObjectById(1));
}

TEST_F(ObjectStoreTest, DeletesByIdListsTypesAndObjects) {
  std::vector<std::shared_ptr<TestRecord>> records;
  for (int i = 0; i < 6; ++i) records.push_back(save("r" + std::to_string(i)));
  // All six rows, r0 to r5 in save order, supply the ids used below.
  auto all = *store->getObjectsWithCount(10);
  EXPECT_TRUE(store->deleteObjectById(all[0]->id));
  EXPECT_TRUE(store->deleteObjectsByIds({all[1]->id}));
  EXPECT_TRUE(store->deleteObjectsByIds({all[2]->id, all[3]->id, all[4]->id}));
  EXPECT_EQ(texts(store->getObjectsWithCount(10)), std::vector<std::string>{"r5"});
  std::optional<AnalyticsError> error;
  // An empty id list is refused rather than treated as deleting nothing.
  EXPECT_FALSE(store->deleteObjectsByIds({}, &error));
  EXPECT_EQ(error->description, "analytics persist objects delete,ids or count is nil");
  error.reset();
  EXPECT_FALSE(store->deleteObjects({}, &error));
  EXPECT_EQ(error->description, "analytics persist objects delete,src array is nnil");
  // Deleting by object goes through the object's id, here the row of r5.
  EXPECT_TRUE(store->deleteObjects({all[5]}));
  save("t");
  // Deleting by type removes every row of kType, including the freshly saved "t".
  EXPECT_TRUE(store->deleteObjectsByType(TestRecord::kType));
  EXPECT_EQ(store->getObjectCount(), 0);
}

TEST_F(ObjectStoreTest, ConditionsBindValuesAndAcceptOnlyTheTablesColumns) {
  // Time and count give each record distinct values to filter and sort on; "it's" carries a quote.
  save("a", 100, 0);
  save("b", 200, 1);
  save("c", 300, 2);
  save("it's", 400, 3);

  using platform::Value;
  // Builds a condition dictionary from key/value pairs; keys are column names or the "order by"
  // and "limit" directives.
  auto condition = [](std::initializer_list<std::pair<const char*, Value>> entries) {
    Value dictionary = Value::emptyDictionary();
    for (const auto& [key, value] : entries) dictionary.set(key, value);
    return dictionary;
  };
  struct Case {
    std::string name;
    Value condition;
    std::vector<std::string> expected;
  } cases[] = {
      {"equal number", condition({{"count", Value(1)}}), {"b"}},
      {"any of", condition({{"count", Value(Value::Array{Value(0), Value(2)})}}), {"a", "c"}},
      {"range both", condition({{"time", ANAPersistPropRange::make(200, 300)}}), {"b", "c"}},
      {"range upper", condition({{"time", ANAPersistPropRange::make(std::nullopt, 200)}}), {"a", "b"}},
      {"order desc, limit",
       condition({{"order by", AnaPersistOrderby::make("time", false)}, {"limit", Value(2)}}),
       {"it's", "c"}},
      {"limit 0 adds none", condition({{"limit", Value(0)}}), {"a", "b", "c", "it's"}},
      // A text with a quote is bound, not pasted into the statement.
      {"quote", condition({{"type", Value(std::to_string(TestRecord::kType) + "' or '1'='1")}}), {}},
  };
  for (const auto& c : cases) {
    std::optional<AnalyticsError> error;
    EXPECT_EQ(texts(store->getObjectsByCondition(c.condition, &error)), c.expected) << c.name;
    EXPECT_FALSE(error) << c.name;
    // The count is checked only for cases without a limit, where the expected list is every
    // matching row. For example, count = 1 matches only "b", so the count is 1.
    if (!c.condition.contains("limit")) {
      EXPECT_EQ(store->getObjectcountsByCondition(c.condition), static_cast<int32_t>(c.expected.size())) << c.name;
    }
  }

  // Names outside the table's columns, and values of other kinds, are refused.
  const Value refused[] = {
      condition({{"encodeData", Value(1)}}),
      condition({{"count) or (1", Value(1)}}),
      condition({{"order by", AnaPersistOrderby::make("time; drop table ana_persist", true)}}),
      condition({{"count", Value(platform::Data{1})}}),
      condition({{"count", Value(Value::Array{})}}),
      condition({{"time", ANAPersistPropRange::make(std::nullopt, std::nullopt)}}),
  };
  for (const auto& c : refused) {
    std::optional<AnalyticsError> error;
    EXPECT_FALSE(store->getObjectsByCondition(c, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 5);
  }
  // None of the refused conditions touched the table: all four rows remain.
  EXPECT_EQ(store->getObjectCount(), 4);

  // The text built for a range with only an upper bound.
  std::vector<Value> binds;
  // Only a placeholder appears in the text, so no value is pasted into the statement.
  EXPECT_EQ(store->createSqlByAnaRangey(ANAPersistPropRange::make(std::nullopt, 5), "time", binds, nullptr),
            "(  time <= ?  )");
}

TEST_F(ObjectStoreTest, PathChangesAndRebuildAfterAnUpdate) {
  save("kept");
  auto file = platform::testing::tempDir() / "file";
  ASSERT_TRUE(platform::FileManager::writeAtomically(file.string(), platform::Data{1}));
  // A path that is an existing regular file is refused as a database location.
  EXPECT_FALSE(store->setDBPathStr(file.string()));
  EXPECT_FALSE(store->setDBPathStr(std::nullopt));
  // Setting the path that is already in use returns false.
  EXPECT_FALSE(store->setDBPathStr(store->getDBPath()));
  auto other = platform::testing::tempDir() / "other";
  ASSERT_TRUE(platform::FileManager::createDirectory(other.string()));
  // The new directory gets a fresh ".analytics.db"; the row saved earlier stays in the old file,
  // so the count here is 0.
  EXPECT_TRUE(store->resetDBWithNewPath(other.string()));
  EXPECT_EQ(store->getObjectCount(), 0);
  EXPECT_TRUE(platform::FileManager::fileExists((other / ".analytics.db").string()));

  // A process whose app version differs from the stored hash empties the store at its first open.
  AnaSqlitePersistHandler::resetForTesting();
  store = AnaSqlitePersistHandler::getDefaultHandler();
  ASSERT_TRUE(AnaModel::getDefualtAnaModel()->isVersionChanged());
  EXPECT_EQ(store->getObjectCount(), 0);
  save("after");
  // The version still reads as changed, so this reopen also empties the store and "after" is gone.
  AnaSqlitePersistHandler::resetForTesting();
  store = AnaSqlitePersistHandler::getDefaultHandler();
  EXPECT_EQ(store->getObjectCount(), 0);

  // With the version unchanged the rows stay.
  AnaModel::resetForTesting();
  ASSERT_FALSE(AnaModel::getDefualtAnaModel()->isVersionChanged());
  AnaSqlitePersistHandler::resetForTesting();
  store = AnaSqlitePersistHandler::getDefaultHandler();
  save("stays");
  AnaSqlitePersistHandler::resetForTesting();
  EXPECT_EQ(AnaSqlitePersistHandler::getDefaultHandler()->getObjectCount(), 1);
}
