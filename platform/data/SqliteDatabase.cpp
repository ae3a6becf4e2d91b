/*
 * Opens the store's SQLite connection, tunes it and caches its prepared statements. open() sets
 * extended result codes, a busy timeout, the commit hook and the string-comparison SQL function
 * before touching the file, then switches to WAL journaling. statement() hands out one cached
 * statement per SQL text and prepares a fresh one while the cached one is busy under a
 * SqliteStatement::Scope. Two process-wide test hooks, guarded by one mutex, are consulted by
 * every connection's commit hook.
 */
#include "platform/data/SqliteDatabase.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <mutex>

namespace platform {

namespace {

// Guards both test hooks, which may be set from a test thread while a store commits on another.
std::mutex gHookMutex;
// Function-local statics, so every connection in the process sees the same hook.
std::function<void()>& commitHook() {
  static std::function<void()> hook;
  return hook;
}
std::function<bool()>& commitRefusal() {
  static std::function<bool()> refuse;
  return refuse;
}

// Registered as the commit hook of every opened connection. The hooks are copied under the lock
// and called outside it, so a hook that sets a hook does not deadlock.
int onCommit(void*) {
  std::function<void()> hook;
  std::function<bool()> refuse;
  {
    std::lock_guard lock(gHookMutex);
    hook = commitHook();
    refuse = commitRefusal();
  }
  if (hook) hook();
  // Non-zero turns the commit into a rollback.
  return refuse && refuse() ? 1 : 0;
}

// String comparisons of predicates: byte-exact, or after case folding ([c]) and removal of
// combining marks ([d]).
enum StringOp { kEquals = 0, kBeginsWith = 1, kEndsWith = 2, kContains = 3 };
// Bit flags: 1 for [c], 2 for [d], 3 for [cd]. Zero selects byte-exact comparison.
enum { kCaseInsensitive = 1, kDiacriticInsensitive = 2 };

// Order matters: decompose first, drop combining marks, then fold case. For example "Élan"
// decomposes to "E" plus a combining acute, is stripped to "Elan" and folds to "elan", so
// BEGINSWITH[cd] 'el' matches. If normalization fails, the text is only case folded.
icu::UnicodeString normalized(std::string_view text, int flags) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (flags & kDiacriticInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
      icu::UnicodeString decomposed = nfd->normalize(s, status);
      if (U_SUCCESS(status)) {
        icu::UnicodeString stripped;
        // Steps by code point, so a surrogate pair advances by two UTF-16 units.
        for (int32_t i = 0; i < decomposed.length();) {
          UChar32 c = decomposed.char32At(i);
          if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
          i += U16_LENGTH(c);
        }
        s = stripped;
      }
    }
  }
  if (flags & kCaseInsensitive) s.foldCase();
  return s;
}

// The SQL function takes (op, flags, left, right) and returns 1 or 0. Its result is never NULL,
// which keeps the predicates two-valued.
void stringOperation(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A NULL operand answers 0, so "title BEGINSWITH nil" matches no row and NOT over it is true.
  if (argc != 4 || sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  int op = sqlite3_value_int(argv[0]);
  int flags = sqlite3_value_int(argv[1]);
  auto text = [](sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    // A NULL text pointer gives an empty view rather than reading a byte count.
    return std::string_view(reinterpret_cast<const char*>(t), t ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
  };
  std::string_view a = text(argv[2]), b = text(argv[3]);
  bool result = false;
  // Without flags the comparison is on UTF-8 bytes. An empty right side is a prefix, suffix and
  // substring of every string.
  if (flags == 0) {
    switch (op) {
      case kEquals:
        result = a == b;
        break;
      case kBeginsWith:
        // substr clamps to the length: for a="ab" and b="abc" it yields "ab", which differs from
        // b, so the result is false with no bounds check needed.
        result = a.substr(0, b.size()) == b;
        break;
      case kEndsWith:
        // The size check comes first because a.size() - b.size() would wrap around when b is
        // longer.
        result = a.size() >= b.size() && a.substr(a.size() - b.size()) == b;
        break;
      case kContains:
        result = a.find(b) != std::string_view::npos;
        break;
    }
  } else {
    // Both sides go through the same normalization, so the flags act symmetrically.
    icu::UnicodeString x = normalized(a, flags), y = normalized(b, flags);
    switch (op) {
      case kEquals:
        result = x == y;
        break;
      case kBeginsWith:
        result = x.startsWith(y);
        break;
      case kEndsWith:
        result = x.endsWith(y);
        break;
      case kContains:
        result = x.indexOf(y) >= 0;
        break;
    }
  }
  sqlite3_result_int(ctx, result ? 1 : 0);
}

}  // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path& path, DataError* error) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // sqlite3_open_v2 can hand back a connection even on failure. Its message is used when present,
  // and the connection is closed either way.
  if (rc != SQLITE_OK) {
    setDataError(error, DataErrorCode::StoreOpen,
                 fmt::format("cannot open {}: {}", path.string(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Owned from here on, so every later early return closes the connection through the destructor.
  std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(db));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // No user data is passed: the hook reads only the process-wide test functions.
  sqlite3_commit_hook(db, onCommit, nullptr);
  // Deterministic, so SQLite may fold repeated calls with the same arguments. The function only
  // compares its arguments, so this holds.
  sqlite3_create_function_v2(db, "twyn_string_op", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, stringOperation,
                             nullptr, nullptr, nullptr);
  // Reading the journal mode is the first access to the file: a file that is not a database
  // fails here, and is left as it is.
  std::string mode = database->journalMode();
  if (mode.empty()) {
    database->fail(error, "cannot read " + path.string());
    if (error) error->code = DataErrorCode::StoreOpen;
    return nullptr;
  }
  if (mode != "wal") {
    auto s = database->statement("PRAGMA journal_mode=WAL", error);
    if (!s) {
      if (error) error->code = DataErrorCode::StoreOpen;
      return nullptr;
    }
    SqliteStatement::Scope scope(*s);
    if (s->step() != SqliteStatement::Step::Row || s->textAt(0) != "wal") {
      setDataError(error, DataErrorCode::StoreOpen, "cannot switch " + path.string() + " to WAL journal");
      return nullptr;
    }
  }
  // In WAL mode NORMAL keeps every commit through a killed process; only a power cut can lose
  // the last commits, never the file's consistency.
  if (!database->exec("PRAGMA synchronous=NORMAL", error)) return nullptr;
  // Extended result codes, busy timeout, hook and function are all in place before the caller gets
  // the connection.
  return database;
}

// The cache is cleared first so statements no one else holds are finalized before the close.
// sqlite3_close_v2 defers the real close until statements still held elsewhere are finalized too.
SqliteDatabase::~SqliteDatabase() {
  statements_.clear();
  sqlite3_close_v2(db_);
}

bool SqliteDatabase::exec(const std::string& sql, DataError* error) {
  char* message = nullptr;
  // Runs every statement in the text, one after another, and stops at the first failure.
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    setDataError(error, DataErrorCode::Sqlite,
                 fmt::format("{} failed: {}", sql, message ? message : sqlite3_errstr(rc)));
    // The message is allocated by SQLite and must be freed with sqlite3_free. Passing null to it
    // is harmless.
    sqlite3_free(message);
    return false;
  }
  return true;
}

std::shared_ptr<SqliteStatement> SqliteDatabase::statement(const std::string& sql, DataError* error) {
  // Looked up by the exact SQL text, so texts differing only in spacing are separate entries.
  auto it = statements_.find(sql);
  // Handing out a statement that a Scope is stepping would reset it under its user. A busy
  // statement is therefore never returned.
  if (it != statements_.end() && !it->second->isBusy()) return it->second;
  // Only a text seen for the first time is cached. A fresh statement made because the cached one
  // is busy is returned uncached, and the kept one stays in place.
  bool cache = it == statements_.end();
  sqlite3_stmt* raw = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times.
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) {
    fail(error, "cannot prepare " + sql);
    sqlite3_finalize(raw);
    return nullptr;
  }
  // Fetches build their text from the request; keep the cache from growing without bound
  // (statements in use stay alive through their holders).
  auto made = std::make_shared<SqliteStatement>(raw);
  if (cache) {
    // With more than 200 entries the whole map is dropped before the new one goes in, leaving one
    // entry. Statements held elsewhere live on through their shared pointers.
    if (statements_.size() > 200) statements_.clear();
    statements_[sql] = made;
  }
  return made;
}

// Reads the connection's latest error message, so it must be called before another call on the
// connection replaces it.
bool SqliteDatabase::fail(DataError* error, const std::string& what) const {
  return setDataError(error, DataErrorCode::Sqlite, fmt::format("{}: {}", what, sqlite3_errmsg(db_)));
}

bool SqliteDatabase::inTransaction() const {
  // SQLite reports autocommit as off exactly while an explicit BEGIN is open.
  return sqlite3_get_autocommit(db_) == 0;
}

// Goes through the statement cache with a null error, so a failure shows only as an empty string.
std::string SqliteDatabase::journalMode() {
  auto s = statement("PRAGMA journal_mode", nullptr);
  if (!s) return {};
  SqliteStatement::Scope scope(*s);
  if (s->step() != SqliteStatement::Step::Row) return {};
  return s->textAt(0);
}

// These apply to every store in the process, not only to this object.
void SqliteDatabase::setBeforeCommitHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gHookMutex);
  commitHook() = std::move(hook);
}

void SqliteDatabase::setCommitRefusalForTesting(std::function<bool()> refuse) {
  std::lock_guard lock(gHookMutex);
  commitRefusal() = std::move(refuse);
}

}  // namespace platform
