/*
 * Keeps analytics events, the reporting user and online configurations in one SQLite database in
 * the documents folder, through one lazily opened handle used under a process-wide statement lock.
 * Writes and sends run as tasks on the store's serial queue. storeEvent gathers events that arrive
 * before their drain runs into one batch, and queue() closes the open batch so later events drain
 * after the queued task. numStoredEvents_ counts unsent events: each insert raises it and batches
 * recount it. An event is unsent, then sending during an upload, then either deleted on success or
 * made unsent again on failure.
 */
#include "analytics/EVRStore.h"

#include <sqlite3.h>

#include <mutex>

#include "analytics/EVRConfig.h"
#include "analytics/EVRDispatcher.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRLog.h"
#include "analytics/EVRWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Every statement of the process runs under this lock, so statements never interleave.
std::recursive_mutex& statementLock() {
  // Recursive because locked methods call one another; for example, updateDatabase takes it and
  // then execute takes it again.
  static std::recursive_mutex lock;
  return lock;
}

std::mutex gEVRStoreInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVRStore>> gEVRStoreInstanceHolder;
constinit std::shared_ptr<EVRStore>& gEVRStoreInstance = *gEVRStoreInstanceHolder;

constexpr const char* kCreateEvents =
    "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, status "
    "INTEGER, send_count INTEGER, ts INTEGER)";
constexpr const char* kCreateUser =
    "create table if not exists user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, PRIMARY KEY(uid))";
constexpr const char* kCreateConfig =
    "create table if not exists config(type INTEGER, content TEXT, md5sum TEXT, version INTEGER, PRIMARY KEY(type))";
constexpr const char* kInsertEvent =
    "insert into events(content, status, send_count,ts) values(@CONTENT, @STATUS, @SENDCOUNT, @TS)";
constexpr const char* kReplaceConfig =
    "replace into config(type, content, md5sum, version) values(@TYPE, @CONTENT, @MD5, @VER)";

// Binds one value at a 1-based parameter index. Booleans and numbers are bound as 64-bit integers,
// text and data are copied by SQLite (SQLITE_TRANSIENT), and any other value type fails the bind.
bool bindValue(sqlite3_stmt* statement, int index, const platform::Value& value) {
  switch (value.type()) {
    case platform::Value::Type::Null:
      return sqlite3_bind_null(statement, index) == SQLITE_OK;
    case platform::Value::Type::Bool:
    case platform::Value::Type::Number:
      return sqlite3_bind_int64(statement, index, value.int64Value()) == SQLITE_OK;
    case platform::Value::Type::String:
      return sqlite3_bind_text(statement, index, value.string().data(), static_cast<int>(value.string().size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
    case platform::Value::Type::Data:
      return sqlite3_bind_blob(statement, index, value.data().data(), static_cast<int>(value.data().size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
    default:
      return false;
  }
}

// Text that is not a number gives 0, and only the low 32 bits are kept: "-1" becomes 4294967295.
uint32_t toU32(const std::string& text) {
  return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

bool isCorrupt(int code) {
  // A damaged file, and a file that is no database at all, can never serve again.
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

}  // namespace

std::shared_ptr<EVRStore> EVRStore::getInstance() {
  std::lock_guard lock(gEVRStoreInstanceMutex);
  if (!gEVRStoreInstance) gEVRStoreInstance = std::make_shared<EVRStore>();
  return gEVRStoreInstance;
}

void EVRStore::resetForTesting() {
  std::shared_ptr<EVRStore> store;
  {
    std::lock_guard lock(gEVRStoreInstanceMutex);
    store = std::move(gEVRStoreInstance);
  }
  // The store is closed outside the instance lock; a later getInstance makes a fresh store.
  if (store) store->close();
}

EVRStore::EVRStore() : path_(platform::Sandbox::documentsPath() + "/" + kDatabaseName) {
  queue_ = platform::DispatchQueue::createSerial("StatStore");
  initDB();
  // The counter starts from the unsent events already in the file.
  numStoredEvents_ = getStoredEventsNum();
}

EVRStore::~EVRStore() {
  close();
}

void EVRStore::queue(std::function<void()> task) {
  // Events stored after this task run after it.
  closeBatch();
  EVRWork::async(queue_, std::move(task));
}

sqlite3* EVRStore::getDB() {
  std::lock_guard lock(statementLock());
  // The handle is opened on first use and then kept; after a failed open db_ stays null, and the
  // next call tries again.
  if (!db_) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path_.c_str(), &db) == SQLITE_OK) {
      db_ = db;
      // Write-ahead log with normal syncing: every committed event survives a killed process, and a
      // commit costs an append instead of a full sync of the database file.
      sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
      EVR_DEBUG("open sqlite db ok.");
    } else {
      EVR_LOG_ERROR("open sqlite db failed.");
      sqlite3_close(db);
    }
  }
  return db_;
}

void EVRStore::initDB() {
  if (!getDB()) {
    EVR_LOG_ERROR("NULL database to init table.");
    return;
  }
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The schema version is recorded as 1 only when none is stored; the tables are created only if
  // they do not exist.
  if (defaults.integerForKey(kSchemaVersionKey) == 0) {
    defaults.setInteger(1, kSchemaVersionKey);
    defaults.synchronize();
  }
  updateDatabase(kCreateEvents);
  updateDatabase(kCreateUser);
  updateDatabase(kCreateConfig);
}

void EVRStore::closeDB() {
  std::lock_guard lock(statementLock());
  // The kept statements belong to this handle: they are prepared again on the next one.
  sqlite3_finalize(insertStatement_);
  sqlite3_finalize(configStatement_);
  insertStatement_ = nullptr;
  configStatement_ = nullptr;
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void EVRStore::deleteDB() {
  std::lock_guard lock(statementLock());
  closeDB();
  std::string error;
  if (platform::FileManager::fileExists(path_) && !platform::FileManager::removeItem(path_, &error)) {
    EVR_LOG_ERROR("Delete database failed reason:{}", error);
  }
  // The journal and write-ahead-log side files of the same path are removed as well.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    if (platform::FileManager::fileExists(path_ + suffix)) platform::FileManager::removeItem(path_ + suffix);
  }
}

void EVRStore::close() {
  closeDB();
}

int EVRStore::execute(const std::string& sql, const std::vector<platform::Value>& values, std::vector<Row>* rows) {
  std::lock_guard lock(statementLock());
  sqlite3* db = getDB();
  if (!db) return -1;
  // Statements are prepared once per handle and kept (a few fixed texts).
  sqlite3_stmt* statement = nullptr;
  int code = SQLITE_OK;
  if (auto it = statements_.find(sql); it != statements_.end()) {
    statement = it->second;
  } else {
    code = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    // At most kMaxKeptStatements texts are kept; any further text is prepared and finalized on
    // every call.
    if (code == SQLITE_OK && statement && statements_.size() < kMaxKeptStatements) {
      statements_.emplace(sql, statement);
    }
  }
  // kept is true both for a statement that was found and for one just stored; it decides between
  // reset and finalize at the end.
  const bool kept = statement && statements_.count(sql) != 0;
  if (code == SQLITE_OK) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (!bindValue(statement, static_cast<int>(i + 1), values[i])) {
        code = SQLITE_MISMATCH;
        break;
      }
    }
  }
  if (code == SQLITE_OK) {
    for (;;) {
      int step = sqlite3_step(statement);
      if (step == SQLITE_ROW) {
        // Rows whose first column is NULL are skipped, and without a rows vector the statement is
        // only stepped to its end.
        if (!rows || sqlite3_column_type(statement, 0) == SQLITE_NULL) continue;
        Row row;
        int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
          const unsigned char* text = sqlite3_column_text(statement, c);
          // Each column is read as text with its byte length, so numbers come back as decimal
          // strings and NULL columns as empty strings.
          row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                           static_cast<size_t>(sqlite3_column_bytes(statement, c)));
        }
        rows->push_back(std::move(row));
        continue;
      }
      // SQLITE_DONE ends the loop as success; any other step result becomes the returned error.
      code = step == SQLITE_DONE ? SQLITE_OK : step;
      break;
    }
  }
  if (code != SQLITE_OK) EVR_LOG_ERROR("Failed to execute sql:{} for reason:{}", sql, sqlite3_errmsg(db));
  if (kept) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  } else {
    sqlite3_finalize(statement);
  }
  return code;
}

int EVRStore::updateDatabase(const std::string& sql, const std::vector<platform::Value>& values) {
  std::lock_guard lock(statementLock());
  int code = execute(sql, values, nullptr);
  // recreating_ stops the recursion, because initDB runs its statements through this method; a
  // corrupt result during recreation is only returned.
  if (isCorrupt(code) && !recreating_) {
    // The stored events are lost with the damaged file; the store goes on with an empty one.
    recreating_ = true;
    deleteDB();
    initDB();
    recreating_ = false;
  }
  return code;
}

uint32_t EVRStore::getStoredEventsNum() {
  std::vector<Row> rows;
  // Any failure or unexpected result counts as 0 unsent events.
  if (execute("select count(*) from events where status=?", {platform::Value(EVRStoreEvent::kUnsent)}, &rows) !=
          SQLITE_OK ||
      rows.size() != 1 || rows[0].empty()) {
    return 0;
  }
  uint32_t count = toU32(rows[0][0]);
  EVR_DEBUG("{} unsent events.", count);
  return count;
}

void EVRStore::recount() {
  numStoredEvents_ = getStoredEventsNum();
}

void EVRStore::launch() {
  if (!getDB()) return;
  auto self = shared_from_this();
  queue([self] {
    // Events still marked as sending when the store launches are made unsent again and counted, so
    // the next send loads them.
    self->updateDatabase("update events set status=?  where status = ?",
                         {platform::Value(EVRStoreEvent::kUnsent), platform::Value(EVRStoreEvent::kSending)});
    self->recount();
  });
}

void EVRStore::insertEvent(const std::string& content, uint32_t ts) {
  std::lock_guard lock(statementLock());
  sqlite3* db = getDB();
  if (!db) return;
  // The insert statement is prepared once and kept; after a failed prepare or step it is
  // finalized, and the next insert prepares it again.
  if (!insertStatement_ && sqlite3_prepare_v2(db, kInsertEvent, -1, &insertStatement_, nullptr) != SQLITE_OK) {
    EVR_LOG_ERROR("Failed to prepare insert events");
    sqlite3_finalize(insertStatement_);
    insertStatement_ = nullptr;
    return;
  }
  sqlite3_bind_text(insertStatement_, 1, content.data(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(insertStatement_, 2, EVRStoreEvent::kUnsent);
  sqlite3_bind_int64(insertStatement_, 3, 0);
  sqlite3_bind_int64(insertStatement_, 4, ts);
  if (sqlite3_step(insertStatement_) == SQLITE_DONE) {
    sqlite3_clear_bindings(insertStatement_);
    sqlite3_reset(insertStatement_);
    // Only a successful insert raises the unsent counter.
    ++numStoredEvents_;
  } else {
    EVR_LOG_ERROR("Failed to exec satement to insert events.");
    sqlite3_finalize(insertStatement_);
    insertStatement_ = nullptr;
  }
}

void EVRStore::storeEvent(EVREventPtr event, std::function<void()> completion) {
  std::shared_ptr<StoreBatch> batch;
  {
    std::lock_guard lock(batchMutex_);
    // Only the caller that opens a batch queues its drain; later callers append to that batch
    // until the drain takes it or queue() closes it.
    if (!openBatch_) {
      openBatch_ = std::make_shared<StoreBatch>();
      batch = openBatch_;
    }
    openBatch_->emplace_back(std::move(event), std::move(completion));
  }
  if (!batch) return;  // joins the drain already queued
  auto self = shared_from_this();
  EVRWork::async(queue_, [self, batch] { self->drainStores(batch); });
}

void EVRStore::closeBatch() {
  std::lock_guard lock(batchMutex_);
  openBatch_.reset();
}

void EVRStore::drainStores(const std::shared_ptr<StoreBatch>& batch) {
  StoreBatch items;
  {
    std::lock_guard lock(batchMutex_);
    // The open batch is reset only if it is still this one, because new events may already be
    // going into a newer batch.
    if (openBatch_ == batch) openBatch_.reset();
    items = std::move(*batch);
  }
  // Encoding an event reads the helper's user, which may load or store it through this store: it
  // is done before the statement lock is taken, never under it.
  std::vector<std::optional<std::string>> contents;
  contents.reserve(items.size());
  for (auto& [event, completion] : items)
    contents.push_back(event ? std::optional(event->toJsonString()) : std::nullopt);
  {
    // The events stored together, in one transaction.
    std::lock_guard lock(statementLock());
    // A transaction is opened only for two or more events and only when none is running already;
    // otherwise each insert commits on its own.
    bool transaction = items.size() >= 2 && getDB() && sqlite3_get_autocommit(db_) != 0 &&
                       updateDatabase("BEGIN TRANSACTION") == SQLITE_OK;
    try {
      for (size_t i = 0; i < items.size(); ++i) storeOne(items[i].first, contents[i]);
    } catch (...) {
      // On an exception the whole transaction is rolled back, the counter is read from the
      // database again, and the exception goes on to the caller.
      if (transaction) updateDatabase("ROLLBACK");
      recount();
      throw;
    }
    // A failed commit is rolled back and the counter recounted, because the inserts raised it
    // without their rows being kept.
    if (transaction && db_ && sqlite3_get_autocommit(db_) == 0 && updateDatabase("COMMIT") != SQLITE_OK) {
      updateDatabase("ROLLBACK");
      recount();
    }
  }
  // Completions run after the events are written and outside the statement lock; an exception from
  // one is logged and the next one still runs.
  for (auto& [event, completion] : items) {
    if (!completion) continue;
    try {
      completion();
    } catch (const std::exception& e) {
      EVR_LOG_ERROR("Caught {}{}", "std::exception", e.what());
    } catch (...) {
      EVR_LOG_ERROR("Caught {}{}", "unknown exception", "");
    }
  }
}

void EVRStore::storeOne(const EVREventPtr& event, const std::optional<std::string>& encoded) {
  EVRConfig& config = EVRConfig::getInstance();
  // Example: with a cap of 1000 and 1000 unsent events, every unsent event that shares the
  // smallest timestamp is deleted before the new one is inserted.
  if (numStoredEvents_ >= config.maxStoreEventCount()) {
    EVR_LOG("Too many events stored in db, erase oldest event");
    // Erases the oldest unsent events and counts again, so that the next insert erases only
    // when the store is full again.
    updateDatabase("delete from events where status = ? and ts in (select min(ts) from events where status = ?)",
                   {platform::Value(EVRStoreEvent::kUnsent), platform::Value(EVRStoreEvent::kUnsent)});
    recount();
  }
  // The cap is checked even for a null or unencoded event, which is then not stored.
  if (!event || !encoded) return;
  const std::string& content = *encoded;
  size_t length = EVRHelper::utf16Length(content);
  if (content.empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to encode event to store.");
  } else if (length > config.maxReportEventLength() && event->getType() != EVREvent::kErrorType) {
    EVR_LOG_ERROR("[ERROR]Too large event content length to report:{}", length);
  } else {
    insertEvent(content, event->ts());
  }
}

int EVRStore::runBatch(const std::vector<EVRStoreEvent>& events,
                       const std::function<int(const EVRStoreEvent&)>& statement) {
  std::lock_guard lock(statementLock());
  // A single event runs without a transaction. With more, the first failing statement stops the
  // loop and the whole group is rolled back.
  bool transaction = events.size() >= 2;
  if (transaction) updateDatabase("BEGIN TRANSACTION");
  int code = SQLITE_OK;
  try {
    for (const EVRStoreEvent& event : events) {
      code = statement(event);
      if (code != SQLITE_OK) break;
    }
  } catch (...) {
    if (transaction) updateDatabase("ROLLBACK");
    throw;
  }
  if (transaction) updateDatabase(code == SQLITE_OK ? "END TRANSACTION" : "ROLLBACK");
  // The counter is recounted after every batch, whether it was committed or not.
  recount();
  return code;
}

void EVRStore::deleteEvents(std::vector<EVRStoreEvent> events) {
  auto self = shared_from_this();
  queue([self, events = std::move(events)] {
    self->runBatch(events, [&](const EVRStoreEvent& e) {
      return self->updateDatabase("delete from events where event_id = ?", {platform::Value(e.eventId())});
    });
  });
}

void EVRStore::updateEvents(std::vector<EVRStoreEvent> events, uint32_t status) {
  auto self = shared_from_this();
  queue([self, events = std::move(events), status] {
    self->runBatch(events, [&](const EVRStoreEvent& e) {
      return self->updateDatabase("update events set status = ? where event_id = ?",
                                  {platform::Value(status), platform::Value(e.eventId())});
    });
  });
}

void EVRStore::updateSendFailedEvents(std::vector<EVRStoreEvent> events) {
  auto self = shared_from_this();
  queue([self, events = std::move(events)] {
    self->runBatch(events, [&](const EVRStoreEvent& e) {
      // The count of failed sends is kept for the record; the event stays until the server has it.
      return self->updateDatabase(
          "update events set status=?,send_count=? where event_id = ?",
          {platform::Value(EVRStoreEvent::kUnsent), platform::Value(e.sendCount() + 1), platform::Value(e.eventId())});
    });
  });
}

void EVRStore::loadCachedEvents(std::vector<EVRStoreEvent>& events) {
  std::vector<Row> rows;
  // Loads at most maxLoadEventCount unsent events, oldest timestamp first.
  execute("select event_id, content, status, send_count,ts from events where status = ? order by ts limit ?",
          {platform::Value(EVRStoreEvent::kUnsent), platform::Value(EVRConfig::getInstance().maxLoadEventCount())},
          &rows);
  for (const Row& row : rows) {
    if (row.size() != 5) continue;
    EVRStoreEvent event;
    event.setEventId(toU32(row[0]));
    event.setContent(row[1]);
    event.setStatus(toU32(row[2]));
    event.setSendCount(toU32(row[3]));
    event.setTs(toU32(row[4]));
    events.push_back(std::move(event));
  }
}

void EVRStore::sendCachedEvents(int32_t count) {
  auto self = shared_from_this();
  queue([self, count] {
    // Nothing is sent while statistics are off or while no unsent event is counted.
    if (!EVRConfig::getInstance().statEnable() || self->numStoredEvents_ == 0) return;
    std::vector<EVRStoreEvent> events;
    self->loadCachedEvents(events);
    if (events.empty()) return;
    std::vector<std::string> texts;
    texts.reserve(events.size());
    for (const EVRStoreEvent& e : events) texts.push_back(e.content());
    // Marked as being sent in this same step, so that a send queued meanwhile cannot load the
    // same events a second time.
    self->runBatch(events, [&](const EVRStoreEvent& e) {
      return self->updateDatabase("update events set status = ? where event_id = ?",
                                  {platform::Value(EVRStoreEvent::kSending), platform::Value(e.eventId())});
    });
    uint32_t loaded = static_cast<uint32_t>(events.size());
    // On failure the events go back to unsent with one more failed send; on success they are
    // deleted, and more may be sent depending on count.
    EVRDispatcher::getInstance()->send(std::move(texts), [self, events, count, loaded](bool success) {
      if (!success) {
        self->updateSendFailedEvents(events);
        return;
      }
      self->deleteEvents(events);
      // A negative count keeps sending until a load finds nothing. With a positive count, for
      // example count 100 and 40 loaded, a send of 60 is queued; a send of count is also queued
      // again while at least count unsent events remain.
      if (count < 0) self->sendCachedEvents(-1);
      if (count > 0 && loaded < static_cast<uint32_t>(count))
        self->sendCachedEvents(count - static_cast<int32_t>(loaded));
      if (count > 0 && self->numStoredEvents_ >= static_cast<uint32_t>(count)) self->sendCachedEvents(count);
    });
  });
}

void EVRStore::storeUser(std::shared_ptr<EVRUser> user) {
  if (!user) return;
  auto self = shared_from_this();
  queue([self, user] {
    // Only an existing row is updated; a user whose uid has no row is not inserted here.
    self->updateDatabase("update user set user_type=?, app_ver=?, ts=? where uid=?",
                         {platform::Value(user->userType()), platform::Value(user->appVer()),
                          platform::Value(user->tagTime()), platform::Value(user->uid())});
  });
}

void EVRStore::storeConfig(EVRDataConfig config) {
  auto self = shared_from_this();
  queue([self, config = std::move(config)] {
    std::lock_guard lock(statementLock());
    sqlite3* db = self->getDB();
    if (!db) return;
    // The replace statement is kept like the insert one; type is the primary key, so each type
    // holds one configuration, the one stored last.
    if (!self->configStatement_ &&
        sqlite3_prepare_v2(db, kReplaceConfig, -1, &self->configStatement_, nullptr) != SQLITE_OK) {
      EVR_LOG_ERROR("Failed to prepare replace configs");
      sqlite3_finalize(self->configStatement_);
      self->configStatement_ = nullptr;
      return;
    }
    sqlite3_stmt* s = self->configStatement_;
    sqlite3_bind_int64(s, 1, config.type());
    sqlite3_bind_text(s, 2, config.content().data(), static_cast<int>(config.content().size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, config.md5().data(), static_cast<int>(config.md5().size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, config.version());
    if (sqlite3_step(s) == SQLITE_DONE) {
      sqlite3_clear_bindings(s);
      sqlite3_reset(s);
    } else {
      EVR_LOG_ERROR("Failed to exec satement to insert configs.");
      sqlite3_finalize(s);
      self->configStatement_ = nullptr;
    }
  });
}

std::shared_ptr<EVRUser> EVRStore::loadUserNow() {
  std::vector<Row> rows;
  if (execute("select uid,user_type,app_ver,ts from user", {}, &rows) != SQLITE_OK) return nullptr;
  // With an empty table, a first user is made from the device id and app version, with type 0 and
  // the current time, and then inserted.
  if (rows.empty()) {
    const EVREnv& env = EVRHelper::getInstance()->getEnv();
    auto user = std::make_shared<EVRUser>();
    user->setUid(env.deviceid());
    user->setUserType(0);
    user->setAppVer(env.app_version());
    user->setTagTime(EVRHelper::now());
    updateDatabase("insert into user values(?, ?, ?, ?)",
                   {platform::Value(user->uid()), platform::Value(0u), platform::Value(user->appVer()),
                    platform::Value(user->tagTime())});
    return user;
  }
  // More than one user row, or a row that does not have four columns, gives no user.
  if (rows.size() != 1 || rows[0].size() != 4) return nullptr;
  auto user = std::make_shared<EVRUser>();
  user->setUid(rows[0][0]);
  user->setUserType(static_cast<int32_t>(std::strtoll(rows[0][1].c_str(), nullptr, 10)));
  user->setAppVer(rows[0][2]);
  user->setTagTime(toU32(rows[0][3]));
  return user;
}

std::shared_ptr<EVRUser> EVRStore::loadUser() {
  std::shared_ptr<EVRUser> user;
  // sync() runs the step directly when called on the store's own queue.
  closeBatch();
  // The load runs on the store's queue after the tasks already queued, so it sees their writes;
  // closing the batch first makes events stored after this call drain after the load.
  queue_->sync([&] { user = loadUserNow(); });
  return user;
}

void EVRStore::loadConfig(const std::function<void(const EVRDataConfig&)>& callback) {
  std::vector<Row> rows;
  // Runs directly on the calling thread, not on the queue; the callback gets each four-column row
  // in turn.
  execute("select type, content, md5sum, version from config;", {}, &rows);
  for (const Row& row : rows) {
    if (row.size() != 4) continue;
    EVRDataConfig config;
    config.setType(toU32(row[0]));
    config.setContent(row[1]);
    config.setMd5(row[2]);
    config.setVersion(toU32(row[3]));
    if (callback) callback(config);
  }
}
