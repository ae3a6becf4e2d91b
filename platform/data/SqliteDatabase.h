#pragma once
// One SQLite connection of the store, with a cache of prepared statements (the store's own
// wrapper; sqlite3.h stays in the sources). Confined to the thread that uses the store.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/data/DataError.h"
#include "platform/data/SqliteStatement.h"

struct sqlite3;

namespace platform {

class SqliteDatabase {
 public:
  // Opens (creating when missing) the file in WAL mode; nothing with the reason in *error.
  static std::unique_ptr<SqliteDatabase> open(const std::filesystem::path& path, DataError* error);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs SQL text that takes no values (schema statements, transactions, pragmas).
  bool exec(const std::string& sql, DataError* error);
  // The prepared statement for the text, made once and kept (a fresh one while the kept one is
  // in use further up the stack); null with the reason in *error.
  std::shared_ptr<SqliteStatement> statement(const std::string& sql, DataError* error);
  // Fills *error from the connection's last error.
  bool fail(DataError* error, const std::string& what) const;

  bool inTransaction() const;
  std::string journalMode();

  // Called right before every commit of this process's stores (tests of interrupted saves).
  static void setBeforeCommitHookForTesting(std::function<void()> hook);
  // Asked right before every commit of this process's stores: true fails that commit (it is rolled
  // back, as when the disk is full). Tests of failed saves; an empty function lets every commit go.
  static void setCommitRefusalForTesting(std::function<bool()> refuse);

 private:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::unordered_map<std::string, std::shared_ptr<SqliteStatement>> statements_;
};

}  // namespace platform
