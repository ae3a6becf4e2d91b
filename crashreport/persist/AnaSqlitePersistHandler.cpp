/*
 * Stores registered persist objects as encrypted rows of one SQLite table, ana_persist, behind a
 * process-wide handler. getDefaultHandler creates the handler, opens the database file in the
 * documents directory and makes the table; on the first call per process it drops and rebuilds the
 * table if the app version changed. Writes encode each object, seal the bytes with the DES cipher
 * under the default reply key, and bind the fields column by column. Reads rebuild each row
 * through its type's registered factory and delete rows that no longer decrypt or decode.
 * Condition queries turn a dictionary into SQL, checking column names against a fixed list and
 * binding every value.
 */
#include "crashreport/persist/AnaSqlitePersistHandler.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>

#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/ANAPersistPropRange.h"
#include "crashreport/persist/AnaPersistOrderby.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "crashreport/util/AnaErrorPopulator.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

// id is an integer primary key, so SQLite gives a fresh id to any insert that omits it.
constexpr const char* kCreateTable =
    "create table if not exists ana_persist (id integer primary key, type integer, priority integer,encLength "
    "integer,time integer, count integer, md5 integer, encodeData blob)";
// The column order here fixes the indexes that getPersistObjectFromResultSet reads: id 0, type 1,
// priority 2, time 3, encodeData 4, encLength 5, count 6, md5 7. Both heads end in "where " so
// that a clause can be appended directly.
constexpr const char* kSelectHead =
    "select id,type,priority,time,encodeData,encLength,count,md5 from ana_persist where ";
constexpr const char* kCountHead = "select count(*) from ana_persist where ";

// Guards only the creation and swap of the shared handler; the handler's own mutex guards its
// state.
std::mutex gAnaSqlitePersistHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaSqlitePersistHandler>> gAnaSqlitePersistHandlerInstanceHolder;
// The reference lets the rest of the file use the held pointer like a plain global.
constinit std::shared_ptr<AnaSqlitePersistHandler>& gAnaSqlitePersistHandlerInstance = *gAnaSqlitePersistHandlerInstanceHolder;
// Makes getDefaultHandler run the version check once per process; resetForTesting clears it.
std::atomic<bool> gEnvChecked{false};

// Closes the statement however the block is left.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  // Finalizing in the destructor releases the statement on every early return after a prepare.
  ~Statement() {
    if (handle) sqlite3_finalize(handle);
  }
};

void bindValue(sqlite3_stmt* statement, int index, const platform::Value& value) {
  // SQLite copies the string (SQLITE_TRANSIENT), so the Value may go away after binding. Values
  // that are neither strings nor floating-point are bound through int64Value.
  if (value.isString()) {
    sqlite3_bind_text(statement, index, value.string().c_str(), static_cast<int>(value.string().size()),
                      SQLITE_TRANSIENT);
  } else if (value.isFloating()) {
    sqlite3_bind_double(statement, index, value.doubleValue());
  } else {
    sqlite3_bind_int64(statement, index, value.int64Value());
  }
}

void bindAll(sqlite3_stmt* statement, const std::vector<platform::Value>& binds) {
  // SQLite parameter indexes start at 1, so binds[0] fills the first "?".
  for (size_t i = 0; i < binds.size(); ++i) bindValue(statement, static_cast<int>(i + 1), binds[i]);
}

std::string localKey() {
  // The same key seals rows on write and opens them on read.
  return AnalyticsSettings::defaultReplyKey();
}

std::string typeList(const std::vector<int32_t>& types, std::vector<platform::Value>& binds) {
  // For example, types {3, 5} give " type = ?  or type = ? " with binds 3 and 5, placed directly
  // after "where ".
  std::string text;
  for (size_t i = 0; i < types.size(); ++i) {
    text += i == 0 ? " type = ? " : " or type = ? ";
    binds.emplace_back(types[i]);
  }
  return text;
}

// The clause of an id list: one id alone, or the ids joined with "or" in parentheses.
std::string idList(const std::vector<int32_t>& ids, std::vector<platform::Value>& binds) {
  // The text already holds the whole delete statement, so callers pass it straight to deleteWhere.
  // For example, ids {4, 7, 9} give " ( id = ? or  id =  ? or  id = ? )" with binds 4, 7 and 9,
  // and a single id gives " id = ? ". An empty list leaves nothing after "and", so both callers
  // reject empty input first.
  std::string text = "delete from ana_persist where 1=1 and  ";
  if (ids.size() == 1) {
    text += " id = ? ";
  } else {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i == 0) {
        text += " ( id = ? or ";
      } else if (i + 1 == ids.size()) {
        text += " id = ? )";
      } else {
        text += " id =  ? or ";
      }
    }
  }
  for (int32_t id : ids) binds.emplace_back(id);
  return text;
}

}  // namespace

std::shared_ptr<AnaSqlitePersistHandler> AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB() {
  std::lock_guard lock(gAnaSqlitePersistHandlerInstanceMutex);
  // Creating the handler only fixes the file path; getDefaultHandler opens the database later.
  if (!gAnaSqlitePersistHandlerInstance) {
    gAnaSqlitePersistHandlerInstance = std::make_shared<AnaSqlitePersistHandler>();
    gAnaSqlitePersistHandlerInstance->initDBFile();
  }
  return gAnaSqlitePersistHandlerInstance;
}

std::shared_ptr<AnaSqlitePersistHandler> AnaSqlitePersistHandler::getDefaultHandler() {
  auto handler = getDefaultHandlerWithOutInitDB();
  std::lock_guard lock(handler->mutex_);
  // Opening is attempted on each call until it succeeds. A failure is only logged and the handler
  // is still returned, so later operations report their own errors (code 3 while no database is
  // open).
  if (!handler->isInited_) {
    std::optional<AnalyticsError> error;
    if (!handler->initDB(&error)) {
      TWYN_LOG_ERROR("ERROR: init db failed ");
      if (error) TWYN_LOG_ERROR("ERROR: init db with err {}", error->description);
    }
    // The exchange makes the version check run on the first handler fetch of the process, even if
    // opening failed.
    if (!gEnvChecked.exchange(true)) handler->checkDBEnv();
  }
  return handler;
}

AnaSqlitePersistHandler::Object AnaSqlitePersistHandler::getPersistObjectByType(int32_t key) {
  auto factory = AnalyticsPersistObjectRegister::sharedInstance().getPersistObjectType(key);
  if (!factory) {
    TWYN_LOG_ERROR("ERROR: did not find peresist object type in AnalyticsPersistObjectRegister");
    return nullptr;
  }
  // A factory that returns null is treated like an unregistered type.
  Object object = factory();
  if (!object) {
    TWYN_LOG_ERROR("ERROR: class get from AnalyticsPersistObjectRegister is not sub class of AnalyticsPersistObject");
    return nullptr;
  }
  // Stamping the key keeps the object's type equal to that of the row it is rebuilt from.
  object->type = key;
  return object;
}

void AnaSqlitePersistHandler::resetForTesting() {
  std::shared_ptr<AnaSqlitePersistHandler> old;
  {
    std::lock_guard lock(gAnaSqlitePersistHandlerInstanceMutex);
    // The handler is swapped out under the instance lock and closed outside it, so a concurrent
    // getDefaultHandler makes a fresh handler instead of receiving the closing one.
    old.swap(gAnaSqlitePersistHandlerInstance);
  }
  if (old) old->closeDB();
  gEnvChecked = false;
}

AnaSqlitePersistHandler::AnaSqlitePersistHandler() = default;

AnaSqlitePersistHandler::~AnaSqlitePersistHandler() {
  // sqlite3_close_v2 defers the actual close until outstanding statements are finalized.
  if (database_) sqlite3_close_v2(database_);
}

int32_t AnaSqlitePersistHandler::initDBFile(AnaErrorOut) {
  std::lock_guard lock(mutex_);
  // A path that was set explicitly is kept. Only an empty one falls back to the documents
  // directory, which is created if missing.
  if (anaDbPath_.empty()) {
    anaDbPath_ = platform::Sandbox::documentsPath();
    if (!anaDbPath_.empty()) platform::FileManager::createDirectory(anaDbPath_);
  }
  if (anaDbPath_.empty()) {
    TWYN_LOG_ERROR("ERROR: fialed to init database,db path nil");
    return -1;
  }
  // dbFile_ is the path that the next initDB opens; changing it does not move an already open
  // database.
  dbFile_ = anaDbPath_ + "/" + kFileName;
  return 0;
}

void AnaSqlitePersistHandler::checkDBEnv() {
  // A version change drops the table, so every stored row is lost. Only getDefaultHandler runs
  // this check.
  if (!AnaModel::getDefualtAnaModel()->isVersionChanged()) return;
  TWYN_LOG_ERROR("ERROR: version hash hash not equal, will rebuid db ");
  std::optional<AnalyticsError> error;
  if (!rebuildDBTables(&error) && error) TWYN_LOG_ERROR("ERROR: rebuild db got error :{}", error->description);
}

std::string AnaSqlitePersistHandler::getDBPath() {
  std::lock_guard lock(mutex_);
  return anaDbPath_;
}

std::string AnaSqlitePersistHandler::dbFile() {
  std::lock_guard lock(mutex_);
  return dbFile_;
}

bool AnaSqlitePersistHandler::setDBPathStr(const std::optional<std::string>& directory) {
  if (!directory) {
    TWYN_LOG_ERROR("ERROR: must set not nil dbpath");
    return false;
  }
  bool isDirectory = false;
  // Only an existing directory is accepted; a plain file or a missing path is refused.
  if (!platform::FileManager::fileExists(*directory, &isDirectory) || !isDirectory) {
    TWYN_LOG_ERROR("ERROR: Must set a directory for dbPAth");
    return false;
  }
  std::lock_guard lock(mutex_);
  // Setting the current path again returns false. resetDBWithNewPath treats that as nothing to do
  // and leaves the database open.
  if (*directory == anaDbPath_) return false;
  anaDbPath_ = *directory;
  // Cleared so that initDBFile rebuilds the file name from the new directory.
  dbFile_.clear();
  initDBFile();
  return true;
}

bool AnaSqlitePersistHandler::resetDBWithNewPath(const std::optional<std::string>& directory, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  // The database is closed only after the new path is accepted, then reopened there with its
  // table.
  if (!setDBPathStr(directory)) return false;
  closeDB(error);
  return initDB(error);
}

bool AnaSqlitePersistHandler::closeDB(AnaErrorOut) {
  std::lock_guard lock(mutex_);
  if (database_) {
    sqlite3_close_v2(database_);
    database_ = nullptr;
  }
  // Clearing the flag lets initDB run again; calling closeDB twice is harmless.
  isInited_ = false;
  return true;
}

bool AnaSqlitePersistHandler::initDB(AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  // A second initDB without a closeDB is refused with code 5, leaving the open database as it is.
  if (isInited_) {
    TWYN_LOG_ERROR("ERROR: sqlite handler already initialed");
    AnaErrorPopulator::populateError(error, 5, "sqlite db already initialed");
    return false;
  }
  if (!database_) {
    // A handler whose path was never set derives it now.
    if (dbFile_.empty()) initDBFile();
    if (dbFile_.empty()) {
      AnaErrorPopulator::populateError(error, 5, "fialed to init database,db path nil");
      return false;
    }
    if (sqlite3_open_v2(dbFile_.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      AnaErrorPopulator::populateError(error, 3, "fialed to open database");
      // SQLite may allocate a handle even when opening fails, so the handle is closed before being
      // cleared.
      sqlite3_close_v2(database_);
      database_ = nullptr;
      return false;
    }
    // Failures of these settings are written into error but do not stop initDB.
    executeUpdateSQL("PRAGMA encoding = \"UTF-8\"", error);
    executeUpdateSQL("PRAGMA auto_vacuum=1", error);
  }
  // The table is made only when missing. If that fails, isInited_ stays false, so the next
  // getDefaultHandler tries again.
  if (!tableExists(kTableName) && !executeUpdateSQL(kCreateTable, error)) return false;
  isInited_ = true;
  return true;
}

bool AnaSqlitePersistHandler::isInited() {
  std::lock_guard lock(mutex_);
  return isInited_;
}

bool AnaSqlitePersistHandler::rebuildDBTables(AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  std::optional<AnalyticsError> failure;
  // The && chain stops at the first step that returns false or leaves an error, so a failed drop
  // skips the build. The failure is copied to the caller only when one was produced.
  bool ok = dropDBTables(&failure) && !failure && buildDBTables(&failure) && !failure;
  if (!ok) {
    if (failure) TWYN_LOG_ERROR("ERROR: qdrop db got error :{}", failure->description);
    if (error && failure) *error = failure;
    return false;
  }
  return true;
}

bool AnaSqlitePersistHandler::buildDBTables(AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  // An existing table counts as built; its columns are not compared with kCreateTable.
  if (tableExists(kTableName)) return true;
  return executeUpdateSQL(kCreateTable, error);
}

bool AnaSqlitePersistHandler::dropDBTables(AnaErrorOut error) {
  // "if exists" makes dropping a missing table succeed.
  return executeUpdateSQL(std::string("drop table if exists ") + kTableName, error);
}

bool AnaSqlitePersistHandler::executeUpdateSQL(const std::string& sql, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return false;
  }
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text. It allocates the message, which is freed here
  // after being copied into the error.
  if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    AnaErrorPopulator::populateError(
        error, 4, "Failed to execute SQL '" + sql + "' with message '" + (message ? message : "") + "'.");
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool AnaSqlitePersistHandler::tableExists(const std::string& name) {
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  std::lock_guard lock(mutex_);
  if (!database_) return false;
  Statement statement;
  std::string sql = "pragma table_info(" + name + ");";
  if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) return false;
  // table_info returns one row per column and none for a missing table, so the first step decides.
  return sqlite3_step(statement.handle) == SQLITE_ROW;
}

bool AnaSqlitePersistHandler::writeObject(const Object& object, bool replace, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return false;
  }
  // The type must be registered so that the row can be rebuilt on read.
  if (!object || !AnalyticsPersistObjectRegister::sharedInstance().getPersistObjectType(object->type)) {
    AnaErrorPopulator::populateError(error, 5,
                                     "unsupported persist type ,must regist in AnalyticsPersistObjectRegister");
    return false;
  }
  auto cipher = AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kDES);
  if (!cipher) {
    AnaErrorPopulator::populateError(
        error, 5, replace ? "updateObject get encypt util failed" : "insert persist object get encypt util failed");
    return false;
  }
  std::optional<platform::Data> payload;
  try {
    // An encoder that throws is treated like one that returns nothing.
    payload = object->encodeData();
  } catch (const std::exception&) {
    payload.reset();
  }
  if (!payload) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist object insert got nil nsdata ");
    return false;
  }
  auto sealed = cipher->encrypt(*payload, localKey());
  if (!sealed) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object encrypt nsdata failed");
    return false;
  }
  // The caller's object gets the sealed length even if the write fails later.
  object->encLength = static_cast<int32_t>(sealed->size());
  const char* sql = replace ? "replace into ana_persist (id,type,priority,time,encodeData,encLength,count,md5) values "
                              "(?,?,?,?,?,?,?,?)"
                            : "insert into ana_persist (type,priority,time,encodeData,encLength,count,md5) values "
                              "(?,?,?,?,?,?,?)";
  Statement statement;
  if (sqlite3_prepare_v2(database_, sql, -1, &statement.handle, nullptr) != SQLITE_OK) {
    AnaErrorPopulator::populateError(error, 4,
                                     replace ? "analytics persist object update sql pragram error"
                                             : "analytics persist object insert sql pragram error");
    return false;
  }
  int i = 1;
  // replace binds the object's id first, so an existing row with that id is overwritten and a
  // missing one is created. insert leaves id out and lets SQLite pick one.
  if (replace) sqlite3_bind_int(statement.handle, i++, object->id);
  sqlite3_bind_int(statement.handle, i++, object->type);
  sqlite3_bind_int(statement.handle, i++, object->priority);
  sqlite3_bind_int64(statement.handle, i++, object->time);
  // SQLITE_TRANSIENT copies the blob, because sealed is freed at the end of the call.
  sqlite3_bind_blob(statement.handle, i++, sealed->data(), static_cast<int>(sealed->size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(statement.handle, i++, object->encLength);
  sqlite3_bind_int(statement.handle, i++, object->count);
  sqlite3_bind_int64(statement.handle, i++, object->md5);
  // A single insert or replace finishes with SQLITE_DONE; any other result, such as a constraint
  // failure, is reported as code 4.
  if (sqlite3_step(statement.handle) != SQLITE_DONE) {
    AnaErrorPopulator::populateError(error, 4,
                                     replace ? "analytics persist object update  sql meet sqlite error"
                                             : "analytics persist object insert ip sql meet sqlite error");
    return false;
  }
  return true;
}

bool AnaSqlitePersistHandler::saveObject(const Object& object, AnaErrorOut error) {
  return writeObject(object, false, error);
}

bool AnaSqlitePersistHandler::updateObject(const Object& object, AnaErrorOut error) {
  return writeObject(object, true, error);
}

// One prepared insert is reused for every object. The first object that is null, fails to encode
// or fails to encrypt stops the loop, and rows inserted before it stay stored.
bool AnaSqlitePersistHandler::saveObjects(const Objects& objects, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return false;
  }
  auto cipher = AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kDES);
  if (!cipher) {
    AnaErrorPopulator::populateError(error, 5, "insert persist objects get encypt util failed");
    return false;
  }
  Statement statement;
  if (sqlite3_prepare_v2(database_,
                         "insert into ana_persist (type,priority,time,encodeData,encLength,count,md5) values "
                         "(?,?,?,?,?,?,?)",
                         -1, &statement.handle, nullptr) != SQLITE_OK) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object insert sql pragram error");
    return false;
  }
  std::string key = localKey();
  for (const auto& object : objects) {
    if (!object) {
      AnaErrorPopulator::populateError(error, 5, "analytics persist objects insert have object no matched ");
      return false;
    }
    std::optional<platform::Data> payload;
    try {
      payload = object->encodeData();
    } catch (const std::exception&) {
      payload.reset();
    }
    if (!payload) {
      AnaErrorPopulator::populateError(error, 5, "analytics persist object insert got nil nsdata ");
      return false;
    }
    auto sealed = cipher->encrypt(*payload, key);
    if (!sealed) {
      AnaErrorPopulator::populateError(error, 4, "analytics persist object encrypt nsdata failed");
      return false;
    }
    object->encLength = static_cast<int32_t>(sealed->size());
    sqlite3_bind_int(statement.handle, 1, object->type);
    sqlite3_bind_int(statement.handle, 2, object->priority);
    sqlite3_bind_int64(statement.handle, 3, object->time);
    sqlite3_bind_blob(statement.handle, 4, sealed->data(), static_cast<int>(sealed->size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement.handle, 5, object->encLength);
    sqlite3_bind_int(statement.handle, 6, object->count);
    sqlite3_bind_int64(statement.handle, 7, object->md5);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) {
      AnaErrorPopulator::populateError(error, 4, "analytics persist object insert ip sql meet sqlite error");
      return false;
    }
    // Reset and cleared so that the next object starts with a fresh statement and no values
    // carried over.
    sqlite3_reset(statement.handle);
    sqlite3_clear_bindings(statement.handle);
  }
  return true;
}

// Reads one row of a kSelectHead select. A row whose type is no longer registered is skipped but
// left in the table. Rows that fail to decrypt or decode return null and have their ids added to
// broken for the caller to delete.
AnaSqlitePersistHandler::Object AnaSqlitePersistHandler::getPersistObjectFromResultSet(sqlite3_stmt* statement,
                                                                                       std::vector<int32_t>& broken,
                                                                                       AnaErrorOut error) {
  auto cipher = AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kDES);
  if (!cipher) {
    AnaErrorPopulator::populateError(error, 5, "getPersistObjectFromResultSet failed for :error get AnaEncryptUtil");
    return nullptr;
  }
  int32_t type = sqlite3_column_int(statement, 1);
  Object object = getPersistObjectByType(type);
  if (!object) {
    AnaErrorPopulator::populateError(error, 5, "getPersistObjectFromResultSet failed for : error type");
    return nullptr;
  }
  object->id = sqlite3_column_int(statement, 0);
  object->type = type;
  object->priority = sqlite3_column_int(statement, 2);
  object->time = sqlite3_column_int64(statement, 3);
  object->encLength = sqlite3_column_int(statement, 5);
  object->count = sqlite3_column_int(statement, 6);
  object->md5 = sqlite3_column_int64(statement, 7);
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 4));
  int size = sqlite3_column_bytes(statement, 4);
  // A NULL or empty blob becomes empty data, which is still handed to decrypt.
  platform::Data sealed = blob && size > 0 ? platform::Data(blob, blob + size) : platform::Data();
  auto plain = cipher->decrypt(sealed, localKey());
  if (!plain) {
    AnaErrorPopulator::populateError(error, 2, "getPersistObjectFromResultSet failed for : decrypt data");
    broken.push_back(object->id);
    return nullptr;
  }
  try {
    // setEncodeData returning false and setEncodeData throwing are both treated as a broken row.
    if (object->setEncodeData(*plain)) return object;
    TWYN_LOG_ERROR("ERROR: setEncodeData got No result");
    AnaErrorPopulator::populateError(
        error, 2, "getPersistObjectFromResultSet failed for : in setEncodeData because setEncodeData got No result");
  } catch (const std::exception& e) {
    AnaErrorPopulator::populateError(
        error, 2, std::string("getPersistObjectFromResultSet failed for : in setEncodeData because ") + e.what());
  }
  broken.push_back(object->id);
  return nullptr;
}

void AnaSqlitePersistHandler::removeBroken(const std::vector<int32_t>& ids) {
  // Runs one delete per id and ignores each result; the caller must have finished stepping its
  // select first.
  for (int32_t id : ids) deleteObjectById(id);
}

std::optional<AnaSqlitePersistHandler::Objects> AnaSqlitePersistHandler::queryObjects(
    const std::string& sql, const std::vector<platform::Value>& binds, const char* cipherError, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return std::nullopt;
  }
  // Checked once up front, so a missing cipher fails the whole query instead of every row.
  if (!AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kDES)) {
    AnaErrorPopulator::populateError(error, 5, cipherError);
    return std::nullopt;
  }
  std::vector<int32_t> broken;
  Objects objects;
  {
    // The block finalizes the select before removeBroken deletes from the same table.
    Statement statement;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
      AnaErrorPopulator::populateError(error, 4, "analytics persist object query sql pragram error");
      return std::nullopt;
    }
    bindAll(statement.handle, binds);
    while (sqlite3_step(statement.handle) == SQLITE_ROW) {
      // Per-row errors are not passed to the caller; a bad row is only left out of the result.
      std::optional<AnalyticsError> rowError;
      if (Object object = getPersistObjectFromResultSet(statement.handle, broken, &rowError)) {
        objects.push_back(std::move(object));
      }
    }
  }
  removeBroken(broken);
  // An empty table gives an empty list, not nullopt; nullopt means the query itself failed.
  return objects;
}

int32_t AnaSqlitePersistHandler::queryCount(const std::string& sql, const std::vector<platform::Value>& binds,
                                            AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return -1;
  }
  Statement statement;
  if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object count query sql pragram error");
    return -1;
  }
  bindAll(statement.handle, binds);
  // -1 marks every failure: no database, a bad statement, or no result row.
  if (sqlite3_step(statement.handle) != SQLITE_ROW) return -1;
  return sqlite3_column_int(statement.handle, 0);
}

bool AnaSqlitePersistHandler::deleteWhere(const std::string& sql, const std::vector<platform::Value>& binds,
                                          const char* prepareError, const char* stepError, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return false;
  }
  Statement statement;
  if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
    AnaErrorPopulator::populateError(error, 4, prepareError);
    return false;
  }
  bindAll(statement.handle, binds);
  // A delete that matches no row still finishes with SQLITE_DONE and returns true.
  if (sqlite3_step(statement.handle) != SQLITE_DONE) {
    AnaErrorPopulator::populateError(error, 4, stepError);
    return false;
  }
  return true;
}

AnaSqlitePersistHandler::Object AnaSqlitePersistHandler::getObjectById(int32_t id, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return nullptr;
  }
  if (!AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kDES)) {
    AnaErrorPopulator::populateError(error, 5, "get persist object get encypt util failed");
    return nullptr;
  }
  std::vector<int32_t> broken;
  Object result;
  {
    Statement statement;
    std::string sql = std::string(kSelectHead) + " id = ? ";
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
      AnaErrorPopulator::populateError(error, 4, "analytics persist object query sql pragram error");
      return nullptr;
    }
    sqlite3_bind_int(statement.handle, 1, id);
    // id is the primary key, so at most one row matches. Unlike in queryObjects, that row's decode
    // error is passed to the caller. No matching row returns null with no error.
    while (sqlite3_step(statement.handle) == SQLITE_ROW)
      result = getPersistObjectFromResultSet(statement.handle, broken, error);
  }
  removeBroken(broken);
  return result;
}

bool AnaSqlitePersistHandler::deleteObjectById(int32_t id, AnaErrorOut error) {
  return deleteWhere("delete from ana_persist where id = ? ", {platform::Value(id)},
                     "analytics persist object delete sql pragram error",
                     "analytics persist object delete meet sqilte error", error);
}

bool AnaSqlitePersistHandler::deleteObjectsByIds(const std::vector<int32_t>& ids, AnaErrorOut error) {
  // An empty list would leave idList's statement without a clause, so it is refused.
  if (ids.empty()) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist objects delete,ids or count is nil");
    return false;
  }
  std::vector<platform::Value> binds;
  std::string sql = idList(ids, binds);
  return deleteWhere(sql, binds, "analytics persist objects delete sql pragram error",
                     "analytics persist objects delete meet sqilte error", error);
}

bool AnaSqlitePersistHandler::deleteObjects(const Objects& objects, AnaErrorOut error) {
  if (objects.empty()) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist objects delete,src array is nnil");
    return false;
  }
  std::vector<int32_t> ids;
  for (const auto& object : objects) {
    // A null entry rejects the whole batch before anything is deleted.
    if (!object) {
      AnaErrorPopulator::populateError(
          error, 5, "deleteObjectsByIds:arr have object that not instance of AnalyticsPersistObject");
      return false;
    }
    ids.push_back(object->id);
  }
  std::vector<platform::Value> binds;
  std::string sql = idList(ids, binds);
  return deleteWhere(sql, binds, "analytics persist objects delete sql pragram error",
                     "analytics persist objects delete meet sqilte error", error);
}

bool AnaSqlitePersistHandler::deleteObjectsByType(int32_t type, AnaErrorOut error) {
  return deleteWhere("delete from ana_persist where 1=1 and  type = ? ", {platform::Value(type)},
                     "deleteObjectsByType: delete sql pragram error", "deleteObjectsByType: delete meet sqilte error",
                     error);
}

int32_t AnaSqlitePersistHandler::getObjectCount(AnaErrorOut error) {
  // Returns -1 on failure, otherwise the number of rows of all types.
  return queryCount("select count(*) from ana_persist", {}, error);
}

std::optional<AnaSqlitePersistHandler::Objects> AnaSqlitePersistHandler::getObjectsWithCount(int32_t count,
                                                                                             AnaErrorOut error) {
  // A count below 1 is refused. Rows come back in whatever order SQLite scans them, as there is no
  // order by.
  if (count < 1) {
    AnaErrorPopulator::populateError(error, 5, "count must > 0");
    return std::nullopt;
  }
  return queryObjects("select id,type,priority,time,encodeData,encLength,count,md5 from ana_persist limit ?",
                      {platform::Value(count)}, "get persist objects get encypt util failed", error);
}

int32_t AnaSqlitePersistHandler::getObjectCountOfType(int32_t type, AnaErrorOut error) {
  return queryCount("select count(*) from ana_persist where type = ? ", {platform::Value(type)}, error);
}

std::optional<AnaSqlitePersistHandler::Objects> AnaSqlitePersistHandler::getObjectsWithCountOfType(int32_t type,
                                                                                                   int32_t count,
                                                                                                   AnaErrorOut error) {
  if (count < 1) {
    AnaErrorPopulator::populateError(error, 5, "count must > 0");
    return std::nullopt;
  }
  return queryObjects(
      "select id,type,priority,time,encodeData,encLength,count,md5 from ana_persist where type = ? limit ?",
      {platform::Value(type), platform::Value(count)}, "iget persist objects get encypt util failed", error);
}

int32_t AnaSqlitePersistHandler::getObjectCountOfTypes(const std::vector<int32_t>& types, AnaErrorOut error) {
  if (types.empty()) {
    // An empty type list is refused with -1 and code 3.
    AnaErrorPopulator::populateError(error, 3, "must set one typs");
    return -1;
  }
  std::vector<platform::Value> binds;
  std::string sql = std::string(kCountHead) + typeList(types, binds);
  return queryCount(sql, binds, error);
}

std::optional<AnaSqlitePersistHandler::Objects> AnaSqlitePersistHandler::getObjectsWithCountOfTypes(
    const std::vector<int32_t>& types, int32_t count, AnaErrorOut error) {
  if (count < 1) {
    AnaErrorPopulator::populateError(error, 5, "count must > 0");
    return std::nullopt;
  }
  if (types.empty()) {
    AnaErrorPopulator::populateError(error, 3, "must set one typs");
    return std::nullopt;
  }
  std::vector<platform::Value> binds;
  // The type terms come first and the limit is bound last, matching the order of the "?" marks.
  std::string sql = std::string(kSelectHead) + typeList(types, binds) + " limit ?";
  binds.emplace_back(count);
  return queryObjects(sql, binds, "get persist objects get encypt util failed", error);
}

bool AnaSqlitePersistHandler::isKnownColumn(const std::string& name) {
  // Column names are pasted into the SQL text, so only these are accepted. encodeData is not in
  // the list, so conditions cannot filter on the sealed blob.
  static const char* const kColumns[] = {"id", "type", "priority", "time", "encLength", "count", "md5"};
  for (const char* column : kColumns)
    if (name == column) return true;
  return false;
}

std::optional<std::string> AnaSqlitePersistHandler::createQuerySqlByCondition(const platform::Value& condition,
                                                                              const std::string& head,
                                                                              std::vector<platform::Value>& binds,
                                                                              AnaErrorOut error) {
  // Starting with "1=1" lets every clause be appended as " and ...", even when the dictionary is
  // empty.
  std::string sql = head + " 1=1 ";
  int64_t limit = 0;
  std::shared_ptr<AnaPersistOrderby> order;
  for (const auto& [key, value] : condition.dictionary()) {
    if (!key.isString()) {
      AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:dic key must be nsstring");
      return std::nullopt;
    }
    const std::string& name = key.string();
    if (name == "limit") {
      // A non-numeric limit is ignored, and so is one at or below 0.
      if (value.isNumber()) limit = value.int64Value();
      continue;
    }
    if (name == "order by") {
      // A value of any other kind under "order by" is ignored, and a later "order by" replaces an
      // earlier one.
      if (auto o = value.objectAs<AnaPersistOrderby>()) {
        if (!isKnownColumn(o->orderby)) {
          AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:unknown column " + o->orderby);
          return std::nullopt;
        }
        order = o;
      }
      continue;
    }
    // Any other key must be a known column; an unknown one rejects the whole condition.
    if (!isKnownColumn(name)) {
      AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:unknown column " + name);
      return std::nullopt;
    }
    auto clause = createPropSQL(value, name, binds, error);
    if (!clause) {
      AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:createPropSQL return nil sql");
      return std::nullopt;
    }
    sql += " and " + *clause + " ";
  }
  // Clauses and their binds follow the dictionary's iteration order, the order by comes after the
  // clauses, and the limit's bind is added last to match the final "?". For example, {"type": [1,
  // 2], "limit": 10} gives "1=1 and ( type = ? or type = ? )" then "limit ?", with binds 1, 2 and
  // 10.
  if (order) sql += " order by " + order->orderby + " " + (order->asc ? "asc" : "desc");
  if (limit > 0) {
    sql += " limit ?";
    binds.emplace_back(limit);
  }
  return sql;
}

std::optional<std::string> AnaSqlitePersistHandler::createPropSQL(const platform::Value& value, const std::string& prop,
                                                                  std::vector<platform::Value>& binds,
                                                                  AnaErrorOut error) {
  // An array means any one of its values.
  if (value.isArray()) return createSqlByArray(value, prop, "or", binds, error);
  if (value.isString() || value.isNumber()) {
    binds.push_back(value);
    return " " + prop + " = ? ";
  }
  // A range object gives bounds; any other kind of value rejects the condition.
  if (value.objectAs<ANAPersistPropRange>()) return createSqlByAnaRangey(value, prop, binds, error);
  AnaErrorPopulator::populateError(error, 5, "createPropSQL meet error error value type not support");
  return std::nullopt;
}

std::optional<std::string> AnaSqlitePersistHandler::createSqlByArray(const platform::Value& array,
                                                                     const std::string& prop, const std::string& op,
                                                                     std::vector<platform::Value>& binds,
                                                                     AnaErrorOut error) {
  // An empty array is refused, since it would produce a bare " )".
  if (!array.isArray() || array.empty()) {
    AnaErrorPopulator::populateError(error, 5, "createSqlByArray meet nil arr");
    return std::nullopt;
  }
  if (op != "and" && op != "or") {
    AnaErrorPopulator::populateError(error, 5, "createSqlByArray meet error arr,arr object op error,must be and or or");
    return std::nullopt;
  }
  std::string sql;
  for (size_t i = 0; i < array.size(); ++i) {
    const platform::Value& element = array.at(i);
    if (!element.isString() && !element.isNumber()) {
      AnaErrorPopulator::populateError(
          error, 5, "createSqlByArray meet error arr,arr object type error,must be nsnumber or nsstring");
      return std::nullopt;
    }
    // For example, prop type with values ["a", 3] gives " ( type = ?  or type = ?  )" with binds
    // "a" and 3.
    sql += i == 0 ? " ( " + prop + " = ? " : " " + op + " " + prop + " = ? ";
    binds.push_back(element);
  }
  return sql + " )";
}

std::optional<std::string> AnaSqlitePersistHandler::createSqlByAnaRangey(const platform::Value& range,
                                                                         const std::string& prop,
                                                                         std::vector<platform::Value>& binds,
                                                                         AnaErrorOut error) {
  auto bounds = range.objectAs<ANAPersistPropRange>();
  // A range with neither bound is refused.
  if (!bounds || (!bounds->mix && !bounds->max)) {
    AnaErrorPopulator::populateError(error, 5, "createSqlByAnaRangey meet error range is ni");
    return std::nullopt;
  }
  std::string sql = "(";
  if (bounds->mix) {
    sql += " " + prop + " >= ? ";
    binds.emplace_back(*bounds->mix);
  }
  if (bounds->max) {
    // For example, bounds 10 and 20 on time give "( time >= ?  and time <= ?  )" with binds 10 and
    // 20, while an upper bound alone gives "(  time <= ?  )". Both bounds are inclusive.
    sql += std::string(" ") + (bounds->mix ? "and" : "") + " " + prop + " <= ? ";
    binds.emplace_back(*bounds->max);
  }
  return sql + " )";
}

int32_t AnaSqlitePersistHandler::getObjectcountsByCondition(const platform::Value& condition, AnaErrorOut error) {
  std::vector<platform::Value> binds;
  auto sql = createQuerySqlByCondition(condition, kCountHead, binds, error);
  // Returns 0 when the condition cannot be built or the statement fails to prepare, but -1 when
  // there is no database or no result row, so 0 alone does not mean an empty match.
  if (!sql) {
    TWYN_LOG_ERROR("ERROR: getObjectcountsByCondition meet error:createQuerySqlByCondition failed for {}",
                   error && *error ? (*error)->description : std::string());
    return 0;
  }
  // The lock is taken only after the SQL is built, since building reads no handler state.
  std::lock_guard lock(mutex_);
  if (!database_) {
    AnaErrorPopulator::populateError(error, 3, "database is nil");
    return -1;
  }
  Statement statement;
  if (sqlite3_prepare_v2(database_, sql->c_str(), -1, &statement.handle, nullptr) != SQLITE_OK) {
    AnaErrorPopulator::populateError(error, 4, "getObjectcountsByCondition query sql pragram error");
    return 0;
  }
  bindAll(statement.handle, binds);
  if (sqlite3_step(statement.handle) != SQLITE_ROW) return -1;
  return sqlite3_column_int(statement.handle, 0);
}

std::optional<AnaSqlitePersistHandler::Objects> AnaSqlitePersistHandler::getObjectsByCondition(
    const platform::Value& condition, AnaErrorOut error) {
  std::vector<platform::Value> binds;
  auto sql = createQuerySqlByCondition(condition, kSelectHead, binds, error);
  // nullopt means the condition or the query failed; a condition that matches nothing gives an
  // empty list.
  if (!sql) {
    TWYN_LOG_ERROR("ERROR: getObjectsByCondition meet error:createQuerySqlByCondition failed for {}",
                   error && *error ? (*error)->description : std::string());
    return std::nullopt;
  }
  return queryObjects(*sql, binds, "getObjectsByCondition get encypt util failed", error);
}

bool AnaSqlitePersistHandler::cleanExpireDatas(AnaErrorOut error) {
  // The cutoff is seven days (604,800 seconds) before now, in milliseconds, and rows whose time is
  // below it are deleted. For example, at a wall time of 1,000,000 s the cutoff is 395,200,000.
  int64_t limit = static_cast<int64_t>((platform::Clock::wallTime() - 604800.0) * 1000.0);
  return deleteWhere("delete from ana_persist where time < ?", {platform::Value(limit)},
                     "analytics persist object clean expire date sql pragram error",
                     "analytics persist object clean expire date meet sqilte error", error);
}
