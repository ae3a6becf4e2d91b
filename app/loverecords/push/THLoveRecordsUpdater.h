#pragma once
// THLoveRecordsUpdater: fetches again, by id, the records a sync reported as changed: one batch
// (up to 20 ids joined by "|") at a time, strictly in the order queued. Each batch that comes back
// is merged into the store and announced with kUpdateResultNotification (object {"ResultKey": 1});
// a failed batch is dropped. Every batch uses a request of its own. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class THLoveRecordsUpdater : public std::enable_shared_from_this<THLoveRecordsUpdater> {
 public:
  static constexpr const char* kUpdateResultNotification = "_RecordUpdateResultNotification_";
  static constexpr const char* kResultKey = "ResultKey";
  // The most batches kept waiting; later ones are dropped (a sync asks again next time).
  static constexpr size_t kMaxWaitingBatches = 200;

  static std::shared_ptr<THLoveRecordsUpdater> shareUpdater();
  static void resetForTesting();

  void addUpdateBatchIDs(const std::optional<std::string>& ids);
  void sendNextTarget();
  void postResult(int32_t result);

  const std::deque<std::string>& targetsArray() const { return targets_; }
  const std::optional<std::string>& currentBatchIDs() const { return current_; }
  bool ifInUploading() const { return inFlight_; }

 private:
  std::deque<std::string> targets_;
  std::optional<std::string> current_;
  bool inFlight_ = false;
};
