#pragma once
// One store file on SQLite: a table per entity, a column per stored attribute and to-one
// relationship, WAL journal. Opening a file written by an older model adds the new entities and
// attributes in place (lightweight migration); a change it cannot make in place (an attribute
// that changed type) fails the open and leaves the file untouched. Each name is its own file, so
// switching stores is opening another one; a store serves one context at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/ManagedObjectModel.h"

namespace platform {

class SqliteDatabase;

struct PersistentStoreOptions {
  // Adds what a newer model declares to a file written by an older one; off, such a file fails
  // to open with ModelMismatch.
  bool migrateAutomatically = true;
};

class PersistentStore {
 public:
  // Opens or creates the store file for the (validated) model. Nothing, with the reason in
  // *error, when the file cannot be opened, is not a store, or cannot be migrated.
  static std::shared_ptr<PersistentStore> open(const std::filesystem::path& path,
                                               std::shared_ptr<const ManagedObjectModel> model,
                                               PersistentStoreOptions options = {}, DataError* error = nullptr);
  ~PersistentStore();
  PersistentStore(const PersistentStore&) = delete;
  PersistentStore& operator=(const PersistentStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::shared_ptr<const ManagedObjectModel>& model() const { return model_; }
  // The model version the file held before this open ("" for a new file), and whether the
  // open changed the file's schema.
  const std::string& previousModelVersion() const { return previousVersion_; }
  bool didMigrate() const { return migrated_; }
  // "wal" for every open store.
  std::string journalMode() const;

  // The connection, for the context that owns the store.
  SqliteDatabase& database() const { return *database_; }
  // Claims the store for a context; false when another context holds it.
  bool attachContext();
  void detachContext();
  // A row number for a new object of the entity.
  int64_t nextPrimaryKey(const EntityDescription& entity);

 private:
  PersistentStore() = default;
  bool prepareSchema(const PersistentStoreOptions& options, DataError* error);

  std::filesystem::path path_;
  std::shared_ptr<const ManagedObjectModel> model_;
  std::unique_ptr<SqliteDatabase> database_;
  std::string previousVersion_;
  bool migrated_ = false;
  bool attached_ = false;
  std::vector<int64_t> nextKeys_;  // per entity; 0 until read from the file
};

}  // namespace platform
