#pragma once
// AnaSqlitePersistHandler: the SDK's object store: one table "ana_persist" in ".analytics.db",
// each row an object's bookkeeping fields and its payload enciphered with DES under the local
// key. Every value is bound; conditions accept only the table's own columns. A row that can no
// longer be deciphered or decoded removes itself the first time it is read. Each operation holds
// the handler's recursive lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/util/AnalyticsError.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

class AnaSqlitePersistHandler {
 public:
  using Object = std::shared_ptr<AnalyticsPersistObject>;
  using Objects = std::vector<Object>;

  static constexpr const char* kFileName = ".analytics.db";
  static constexpr const char* kTableName = "ana_persist";

  // The singleton, not opened.
  static std::shared_ptr<AnaSqlitePersistHandler> getDefaultHandlerWithOutInitDB();
  // The singleton, opened when it was not (failures are logged; the handler is answered anyway).
  // The first call of the process that finds it closed also runs checkDBEnv.
  static std::shared_ptr<AnaSqlitePersistHandler> getDefaultHandler();
  // A new empty object of the class registered for the type, with its type set.
  static Object getPersistObjectByType(int32_t key);
  // Closes and forgets the singleton; the next open checks the version again.
  static void resetForTesting();

  AnaSqlitePersistHandler();
  ~AnaSqlitePersistHandler();
  AnaSqlitePersistHandler(const AnaSqlitePersistHandler&) = delete;
  AnaSqlitePersistHandler& operator=(const AnaSqlitePersistHandler&) = delete;

  int32_t initDBFile(AnaErrorOut error = nullptr);
  void checkDBEnv();
  std::string getDBPath();
  std::string dbFile();
  bool setDBPathStr(const std::optional<std::string>& directory);
  bool resetDBWithNewPath(const std::optional<std::string>& directory, AnaErrorOut error = nullptr);
  bool closeDB(AnaErrorOut error = nullptr);
  bool initDB(AnaErrorOut error = nullptr);
  bool isInited();
  bool rebuildDBTables(AnaErrorOut error = nullptr);
  bool buildDBTables(AnaErrorOut error = nullptr);
  bool dropDBTables(AnaErrorOut error = nullptr);
  bool executeUpdateSQL(const std::string& sql, AnaErrorOut error = nullptr);
  bool tableExists(const std::string& name);

  bool saveObject(const Object& object, AnaErrorOut error = nullptr);
  bool updateObject(const Object& object, AnaErrorOut error = nullptr);
  bool saveObjects(const Objects& objects, AnaErrorOut error = nullptr);
  Object getObjectById(int32_t id, AnaErrorOut error = nullptr);
  bool deleteObjectById(int32_t id, AnaErrorOut error = nullptr);
  bool deleteObjectsByIds(const std::vector<int32_t>& ids, AnaErrorOut error = nullptr);
  bool deleteObjects(const Objects& objects, AnaErrorOut error = nullptr);
  bool deleteObjectsByType(int32_t type, AnaErrorOut error = nullptr);
  int32_t getObjectCount(AnaErrorOut error = nullptr);
  std::optional<Objects> getObjectsWithCount(int32_t count, AnaErrorOut error = nullptr);
  int32_t getObjectCountOfType(int32_t type, AnaErrorOut error = nullptr);
  std::optional<Objects> getObjectsWithCountOfType(int32_t type, int32_t count, AnaErrorOut error = nullptr);
  int32_t getObjectCountOfTypes(const std::vector<int32_t>& types, AnaErrorOut error = nullptr);
  std::optional<Objects> getObjectsWithCountOfTypes(const std::vector<int32_t>& types, int32_t count,
                                                    AnaErrorOut error = nullptr);
  // Conditions: a dictionary from column name to a number or text (equality), an array of them
  // (any of), or an ANAPersistPropRange; plus "limit" (a number) and "order by" (an
  // AnaPersistOrderby). Column names outside the table's own are refused.
  int32_t getObjectcountsByCondition(const platform::Value& condition, AnaErrorOut error = nullptr);
  std::optional<Objects> getObjectsByCondition(const platform::Value& condition, AnaErrorOut error = nullptr);
  // Deletes the rows whose time (milliseconds) lies more than seven days back.
  bool cleanExpireDatas(AnaErrorOut error = nullptr);

  // The condition builder: the statement text with "?" for each value, which go to binds.
  std::optional<std::string> createQuerySqlByCondition(const platform::Value& condition, const std::string& head,
                                                       std::vector<platform::Value>& binds, AnaErrorOut error);
  std::optional<std::string> createPropSQL(const platform::Value& value, const std::string& prop,
                                           std::vector<platform::Value>& binds, AnaErrorOut error);
  std::optional<std::string> createSqlByArray(const platform::Value& array, const std::string& prop,
                                              const std::string& op, std::vector<platform::Value>& binds,
                                              AnaErrorOut error);
  std::optional<std::string> createSqlByAnaRangey(const platform::Value& range, const std::string& prop,
                                                  std::vector<platform::Value>& binds, AnaErrorOut error);
  static bool isKnownColumn(const std::string& name);

 private:
  // Decodes the current row; ids of rows that failed to decode go to broken.
  Object getPersistObjectFromResultSet(sqlite3_stmt* statement, std::vector<int32_t>& broken, AnaErrorOut error);
  bool writeObject(const Object& object, bool replace, AnaErrorOut error);
  std::optional<Objects> queryObjects(const std::string& sql, const std::vector<platform::Value>& binds,
                                      const char* cipherError, AnaErrorOut error);
  int32_t queryCount(const std::string& sql, const std::vector<platform::Value>& binds, AnaErrorOut error);
  bool deleteWhere(const std::string& sql, const std::vector<platform::Value>& binds, const char* prepareError,
                   const char* stepError, AnaErrorOut error);
  void removeBroken(const std::vector<int32_t>& ids);

  std::recursive_mutex mutex_;
  std::string anaDbPath_;
  std::string dbFile_;
  sqlite3* database_ = nullptr;
  bool isInited_ = false;
};
