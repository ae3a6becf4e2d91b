#pragma once
// EVRStore: the analytics SDK's SQLite database "corvane_analysis.db" in the documents folder: the
// events not sent at once (with their status and failed-send counts), the reporting user and the
// online configurations. Queued operations run in call order on the store's serial queue
// "StatStore"; every statement runs under one process-wide lock and binds its values.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analytics/EVRDataConfig.h"
#include "analytics/EVREvent.h"
#include "analytics/EVRStoreEvent.h"
#include "analytics/EVRUser.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;
namespace platform {
class DispatchQueue;
}

class EVRStore : public std::enable_shared_from_this<EVRStore> {
 public:
  static constexpr const char* kDatabaseName = "corvane_analysis.db";
  static constexpr const char* kSchemaVersionKey = "EVR_SDK_DB_VER";

  static std::shared_ptr<EVRStore> getInstance();
  // Closes the database and forgets the store (tests; the SDK's queues must be idle).
  static void resetForTesting();

  // Queued: events left in flight by an earlier process become unsent again; then recounts.
  void launch();
  // Queued: stores the event (after erasing the oldest unsent ones when the store is full); the
  // completion runs in every case. Events stored one after another with no other work of the
  // store queued between them are stored by one task in one transaction; their completions run
  // after it, in order.
  void storeEvent(EVREventPtr event, std::function<void()> completion);
  // Queued: uploads stored events in batches of at most maxLoadEventCount (-1: until none is left).
  void sendCachedEvents(int32_t count);
  void deleteEvents(std::vector<EVRStoreEvent> events);
  // Queued: a failed upload's events become unsent again with one more failed send. They stay
  // stored until the server accepts them.
  void updateSendFailedEvents(std::vector<EVRStoreEvent> events);
  void updateEvents(std::vector<EVRStoreEvent> events, uint32_t status);
  void storeUser(std::shared_ptr<EVRUser> user);
  void storeConfig(EVRDataConfig config);

  // Runs on the store's queue and waits for it: the stored user, made on first use.
  std::shared_ptr<EVRUser> loadUser();
  // On the caller's thread: every stored configuration, one call each.
  void loadConfig(const std::function<void(const EVRDataConfig&)>& callback);
  // On the caller's thread: at most maxLoadEventCount unsent events, oldest first.
  void loadCachedEvents(std::vector<EVRStoreEvent>& events);
  // The cached count of unsent events.
  uint32_t storedEventCount() const { return numStoredEvents_.load(); }
  // Counts unsent events in the database (0 on any failure).
  uint32_t getStoredEventsNum();
  // Runs one statement whose "?" parameters take the values in order (integers, texts, bytes,
  // null). Answers SQLite's result code, -1 without a database. A database found corrupt is
  // replaced by an empty one.
  int updateDatabase(const std::string& sql, const std::vector<platform::Value>& values = {});

  sqlite3* getDB();
  void initDB();
  void closeDB();
  void deleteDB();
  void close();

  std::string databasePath() const { return path_; }
  std::shared_ptr<platform::DispatchQueue> getTaskQueue() const { return queue_; }

  EVRStore();
  ~EVRStore();

 private:
  using Row = std::vector<std::string>;
  // Runs a statement under the process-wide lock; rows (texts) are collected when asked for.
  int execute(const std::string& sql, const std::vector<platform::Value>& values, std::vector<Row>* rows);
  int runBatch(const std::vector<EVRStoreEvent>& events, const std::function<int(const EVRStoreEvent&)>& statement);
  void recount();
  void insertEvent(const std::string& content, uint32_t ts);
  std::shared_ptr<EVRUser> loadUserNow();
  void queue(std::function<void()> task);
  using StoreBatch = std::vector<std::pair<EVREventPtr, std::function<void()>>>;
  // Ends the batch of stored events still open, so that later events queue after what follows.
  void closeBatch();
  void drainStores(const std::shared_ptr<StoreBatch>& batch);
  // Stores the event under its encoded text (none for no event), within the statement lock.
  void storeOne(const EVREventPtr& event, const std::optional<std::string>& encoded);

  std::string path_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertStatement_ = nullptr;
  sqlite3_stmt* configStatement_ = nullptr;
  // Prepared statements kept by their text, at most kMaxKeptStatements.
  static constexpr size_t kMaxKeptStatements = 32;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::atomic<uint32_t> numStoredEvents_{0};
  std::mutex batchMutex_;
  std::shared_ptr<StoreBatch> openBatch_;  // the queued drain that later events still join
  bool recreating_ = false;
};
