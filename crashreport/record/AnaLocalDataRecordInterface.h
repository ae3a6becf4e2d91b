#pragma once
// AnaLocalDataRecordInterface: collects objects for the store in a bounded queue and flushes them
// into it when the queue is full or a timer of maxTime seconds after the first object fires (on
// the SDK's operation queue), or at once through flushObjectsToDB; the persist listener is told
// after each asynchronous flush. A flush finding the store at its size limit drops the objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/mix/AnaPersistListener.h"
#include "crashreport/record/AnaDataPersistQueue.h"

namespace platform {
class Timer;
}
class AnaSqlitePersistHandler;

class AnaLocalDataRecordInterface : public std::enable_shared_from_this<AnaLocalDataRecordInterface> {
 public:
  static std::shared_ptr<AnaLocalDataRecordInterface> sharedInstance();
  static void resetForTesting();

  // Opens the store (takes the default handler).
  AnaLocalDataRecordInterface();

  void setPersistListener(std::weak_ptr<AnaPersistListener> listener);
  void setMaxTriggerTime(double seconds);
  void setMaxSize(int32_t maxSize);
  bool isFull();
  void saveObjects(const std::vector<AnaDataPersistQueue::Object>& objects);
  void saveObject(const AnaDataPersistQueue::Object& object);
  AnaDataPersistQueue::Object findObjBySelector(
      const std::function<std::optional<std::string>(const AnalyticsPersistObject&)>& selector,
      const std::string& value);
  void initTimer();
  void timerFire();
  void notifyToPersist();
  void doPersist();
  void flushObjectsToDB();

  bool isPersisting();
  bool hasTimer();
  std::shared_ptr<AnaDataPersistQueue> queue() const { return queue_; }

 private:
  std::recursive_mutex mutex_;
  double maxTime_ = 30;
  std::shared_ptr<AnaDataPersistQueue> queue_;
  std::shared_ptr<AnaSqlitePersistHandler> handler_;
  std::weak_ptr<AnaPersistListener> listener_;
  std::shared_ptr<platform::Timer> timer_;
  bool timerScheduling_ = false;
  bool persisting_ = false;
};
