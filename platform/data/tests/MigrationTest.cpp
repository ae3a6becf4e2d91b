/*
 * Checks how PersistentStore::open treats an existing file whose model differs from the one that
 * wrote it. Additive changes are migrated in place. Changes it cannot make, files that are not
 * stores, foreign databases and unvalidated models are refused with a specific error code. The
 * fixture writes a small store with the default test model before each test. The tests then reopen
 * that file with altered models and check the data, the error codes and, for each refusal, the
 * file's raw bytes before and after.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "platform/data/tests/TestModel.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {
namespace {

// Reads the whole file as raw bytes, so refusal tests can show that an open wrote nothing at all.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MigrationTest : public ::testing::Test {
 protected:
  // Seeds one book named "old" holding three notes titled n0, n1 and n2, saved with the default
  // model; the tests rely on these exact titles and on the count of three.
  void SetUp() override {
    path_ = tempDir() / "Twynhome_7_8.sqlite";
    auto context = openContext(path_, makeTestModel());
    ASSERT_TRUE(context);
    auto book = context->insertNewObject<TestBook>("Book");
    book->setName("old");
    for (int i = 0; i < 3; ++i) {
      auto n = context->insertNewObject<TestNote>("Note");
      n->setTitle("n" + std::to_string(i));
      book->addNote(n);
    }
    ASSERT_TRUE(context->save());
  }
  std::filesystem::path path_;
};

TEST_F(MigrationTest, ANewerModelAddsAttributesAndEntitiesToTheFile) {
  TestModelOptions v2;
  v2.version = "2";
  v2.withCaption = true;
  auto model = makeTestModel(v2);
  DataError error;
  // The file was written with version "1" of the model, so this open must migrate it and report
  // that earlier version.
  auto store = PersistentStore::open(path_, model, {}, &error);
  ASSERT_TRUE(store) << error.message;
  EXPECT_TRUE(store->didMigrate());
  EXPECT_EQ(store->previousModelVersion(), "1");
  auto context = ManagedObjectContext::create(store);
  FetchRequest request("Note");
  request.setSortDescriptors({SortDescriptor("title")});
  auto notes = context->fetch<TestNote>(request);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 3u);
  // Sorting by title puts n0, n1 and n2 at indices 0 to 2, so each title can be checked by
  // position, and each note must still reach its book after migration.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*notes)[i]->title(), "n" + std::to_string(i));
    EXPECT_EQ((*notes)[i]->valueForKey("caption").string(), "none");  // the new attribute's default
    ASSERT_TRUE((*notes)[i]->book());
    EXPECT_EQ((*notes)[i]->book()->name(), "old");
  }
  // The new attribute and entity work as any other.
  (*notes)[0]->setValue(Value("first"), "caption");
  // Label exists only in the newer model, so saving one shows its table was created by the
  // migration.
  context->insertNewObject("Label")->setValue(Value("new"), "text");
  ASSERT_TRUE(context->save(&error)) << error.message;
  request.setPredicate(Predicate::withFormat("caption == 'first'"));
  EXPECT_EQ(context->countForFetchRequest(request), 1u);
  // Context and store are released first, so the next open starts from the file as saved.
  context.reset();
  store.reset();

  // Opening again with the same model changes nothing.
  store = PersistentStore::open(path_, model, {}, &error);
  ASSERT_TRUE(store) << error.message;
  EXPECT_FALSE(store->didMigrate());
  EXPECT_EQ(store->previousModelVersion(), "2");
}

TEST_F(MigrationTest, ChangesThatCannotBeMadeInPlaceLeaveTheFileAlone) {
  struct Case {
    const char* what;
    std::function<void(ManagedObjectModel&)> change;
    PersistentStoreOptions options;
  };
  // Each case builds a fresh model, version "9", holding only the changed entity; it must pass
  // validate, so the refusal comes from the mismatch with the file and not from an invalid model.
  const std::vector<Case> cases = {
      {"attribute changed type",
       [](ManagedObjectModel& m) { m.addEntity("Note").addAttribute("title", AttributeType::Integer64); },
       {}},
      {"relationship changed destination",
       [](ManagedObjectModel& m) {
         m.addEntity("Other");
         m.addEntity("Note").addToOne("book", "Other");
       },
       {}},
      {"required attribute without default on existing rows",
       [](ManagedObjectModel& m) {
         m.addEntity("Note").addAttribute("mandatory", AttributeType::String).setOptional(false);
       },
       {}},
      {"migration switched off",
       [](ManagedObjectModel& m) { m.addEntity("Note").addAttribute("extra", AttributeType::String); },
       {.migrateAutomatically = false}},
  };
  for (const auto& c : cases) {
    // Read anew each round, so each case is checked against the file as the previous refused open
    // left it.
    std::string before = fileBytes(path_);
    auto model = std::make_shared<ManagedObjectModel>("9");
    c.change(*model);
    ASSERT_TRUE(model->validate()) << c.what;
    DataError error;
    EXPECT_FALSE(PersistentStore::open(path_, model, c.options, &error)) << c.what;
    EXPECT_EQ(error.code, DataErrorCode::ModelMismatch) << c.what << ": " << error.message;
    EXPECT_EQ(fileBytes(path_), before) << c.what;
  }
  // The old model still opens it with everything in place.
  auto context = openContext(path_, makeTestModel());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->countForFetchRequest(FetchRequest("Note")), 3u);
}

TEST_F(MigrationTest, AWholeNumberWidensInPlaceAndNeverNarrowsBack) {
  TestModelOptions wide;
  wide.wideRank = true;
  {
    auto context = openContext(path_, makeTestModel(wide));
    ASSERT_TRUE(context);
    FetchRequest request("Note");
    request.setSortDescriptors({SortDescriptor("title")});
    auto notes = context->fetch<TestNote>(request);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 3u);
    (*notes)[0]->setValue(Value(int64_t{4294967297}), "rank");
    ASSERT_TRUE(context->save());
  }
  {
    auto context = openContext(path_, makeTestModel(wide));
    ASSERT_TRUE(context);
    FetchRequest request("Note");
    // A fresh context queries by the exact value, so a match proves it was stored and compared
    // without being cut.
    request.setPredicate(Predicate::compare("rank", Predicate::Operator::EqualTo, Value(int64_t{4294967297})));
    auto notes = context->fetch<TestNote>(request);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0]->valueForKey("title").string(), "n0");
  }
  // The 32-bit model would cut the stored numbers: the file is refused and kept.
  const std::string before = fileBytes(path_);
  DataError error;
  // Opening with the default 32-bit model after the widening is refused as a mismatch.
  EXPECT_FALSE(PersistentStore::open(path_, makeTestModel(), {}, &error));
  EXPECT_EQ(error.code, DataErrorCode::ModelMismatch) << error.message;
  EXPECT_EQ(fileBytes(path_), before);
}

TEST(StoreFileTest, AFileThatIsNotAStoreIsReportedAndKept) {
  auto path = tempDir() / "Twynhome_garbage.sqlite";
  const std::string garbage = "this is not a database, and it must stay exactly as it is.";
  // The text is the file's whole content, so it has no SQLite header.
  std::ofstream(path, std::ios::binary) << garbage;
  DataError error;
  EXPECT_FALSE(PersistentStore::open(path, makeTestModel(), {}, &error));
  EXPECT_EQ(error.code, DataErrorCode::StoreOpen);
  EXPECT_EQ(fileBytes(path), garbage);

  EXPECT_FALSE(PersistentStore::open(tempDir() / "no" / "such" / "folder.sqlite", makeTestModel(), {}, &error));
  EXPECT_EQ(error.code, DataErrorCode::StoreOpen);

  // Another program's database with a table of an entity's name is not taken over.
  auto foreign = tempDir() / "foreign.sqlite";
  {
    // A plain SQLite file made outside the store, with a Note table of its own shape; open must
    // see a different schema instead of adopting or altering it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE Note (x TEXT); INSERT INTO Note VALUES ('theirs')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_FALSE(PersistentStore::open(foreign, makeTestModel(), {}, &error));
  EXPECT_EQ(error.code, DataErrorCode::ModelMismatch);
  {
    // Reading the row back through the raw SQLite API confirms the foreign table and its data are
    // untouched.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM Note", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "theirs");
    sqlite3_finalize(s);
    sqlite3_close(db);
  }

  // A model that was never validated cannot open a store.
  auto raw = std::make_shared<ManagedObjectModel>();
  raw->addEntity("Note");
  EXPECT_FALSE(PersistentStore::open(tempDir() / "raw.sqlite", raw, {}, &error));
  EXPECT_EQ(error.code, DataErrorCode::InvalidModel);
}

}  // namespace
}  // namespace platform::testing
