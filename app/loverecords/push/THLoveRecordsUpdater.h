#pragma once
// THLoveRecordsUpdater: fetches again, by id, the records a sync reported as changed: one batch
// (up to 20 ids joined by "|") at a time, strictly in the order queued. Each batch that comes back
// is merged into the store and announced with kUpdateResultNotification (object {"ResultKey": 1});
// a failed batch is dropped, and so is one without an answer within kAnswerTimeoutSeconds (its
// late answer is not merged). Every batch uses a request of its own. At logout and at a switch of
// the store the waiting batches go and the answer in flight is dropped: one account's records are
// never merged into another's store. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Timer;
}

class THLoveRecordsUpdater : public std::enable_shared_from_this<THLoveRecordsUpdater> {
 public:
  static constexpr const char* kUpdateResultNotification = "_RecordUpdateResultNotification_";
  static constexpr const char* kResultKey = "ResultKey";
  // The most batches kept waiting; later ones are dropped (a sync asks again next time).
  static constexpr size_t kMaxWaitingBatches = 200;
  // Longer than the slowest request loader's own time-out.
  static constexpr double kAnswerTimeoutSeconds = 110.0;

  static std::shared_ptr<THLoveRecordsUpdater> shareUpdater();
  static void resetForTesting();
  ~THLoveRecordsUpdater();

  void addUpdateBatchIDs(const std::optional<std::string>& ids);
  void sendNextTarget();
  void postResult(int32_t result);
  // Forgets the waiting batches and the one in flight (logout, a store switch).
  void withdrawAll();

  const std::deque<std::string>& targetsArray() const { return targets_; }
  const std::optional<std::string>& currentBatchIDs() const { return current_; }
  bool ifInUploading() const { return inFlight_; }

 private:
  std::deque<std::string> targets_;
  std::optional<std::string> current_;
  bool inFlight_ = false;
  void batchEnded(uint64_t generation);

  // Counts batches sent and withdrawals: an answer of an earlier count is dropped.
  uint64_t generation_ = 0;
  std::shared_ptr<platform::Timer> timeout_;
  platform::NotificationCenter::ObserverToken logoutObserver_;
  platform::NotificationCenter::ObserverToken storeObserver_;
};
