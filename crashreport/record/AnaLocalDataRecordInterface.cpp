/*
 * Implements the batching for the store. saveObject feeds the bounded queue and makes sure one
 * timer is pending. Either that timer or a full queue calls notifyToPersist, which sets
 * persisting_ and posts doPersist to AnalyticsOperationCenter. doPersist drains the queue, writes
 * the objects through the SQLite handler when the store is under its size limit, and then posts
 * onPersist to the listener. One recursive mutex guards the state, so notifyToPersist can be
 * entered from saveObject and timerFire while they hold it.
 */
#include "crashreport/record/AnaLocalDataRecordInterface.h"

#include <exception>

#include "crashreport/core/Analytics.h"
#include "crashreport/core/AnalyticsOperationCenter.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {
std::mutex gInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaLocalDataRecordInterface>> gAnaLocalDataRecordInterfaceInstanceHolder;
constinit std::shared_ptr<AnaLocalDataRecordInterface>& gAnaLocalDataRecordInterfaceInstance = *gAnaLocalDataRecordInterfaceInstanceHolder;
}  // namespace

std::shared_ptr<AnaLocalDataRecordInterface> AnaLocalDataRecordInterface::sharedInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gAnaLocalDataRecordInterfaceInstance) gAnaLocalDataRecordInterfaceInstance = std::make_shared<AnaLocalDataRecordInterface>();
  return gAnaLocalDataRecordInterfaceInstance;
}

// The old instance's timer is invalidated outside the global lock, so a pending tick cannot flush
// into the store after a test has swapped in a fresh instance.
void AnaLocalDataRecordInterface::resetForTesting() {
  std::shared_ptr<AnaLocalDataRecordInterface> old;
  {
    std::lock_guard lock(gInstanceMutex);
    old.swap(gAnaLocalDataRecordInterfaceInstance);
  }
  if (old) {
    std::lock_guard lock(old->mutex_);
    if (old->timer_) old->timer_->invalidate();
    old->timer_.reset();
  }
}

AnaLocalDataRecordInterface::AnaLocalDataRecordInterface()
    : queue_(std::make_shared<AnaDataPersistQueue>(20)), handler_(AnaSqlitePersistHandler::getDefaultHandler()) {}

void AnaLocalDataRecordInterface::setPersistListener(std::weak_ptr<AnaPersistListener> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void AnaLocalDataRecordInterface::setMaxTriggerTime(double seconds) {
  std::lock_guard lock(mutex_);
  maxTime_ = seconds;
}

void AnaLocalDataRecordInterface::setMaxSize(int32_t maxSize) {
  queue_->setMaxSize(maxSize);
}

// Reports whether a flush is under way, not the queue's fill level.
bool AnaLocalDataRecordInterface::isFull() {
  std::lock_guard lock(mutex_);
  return persisting_;
}

void AnaLocalDataRecordInterface::saveObjects(const std::vector<AnaDataPersistQueue::Object>& objects) {
  for (const auto& object : objects) saveObject(object);
}

void AnaLocalDataRecordInterface::saveObject(const AnaDataPersistQueue::Object& object) {
  std::lock_guard lock(mutex_);
  // timerScheduling_ keeps a second main-thread hop from being queued while the first one is still
  // pending. initTimer clears it.
  if (!timer_ && !timerScheduling_) {
    if (platform::RunLoop::isMainThread()) {
      initTimer();
    } else {
      timerScheduling_ = true;
      std::weak_ptr<AnaLocalDataRecordInterface> weak = weak_from_this();
      // The timer is always created on the main thread. The weak capture lets the instance go away
      // before the hop runs.
      platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->initTimer();
      });
    }
  }
  queue_->addObject(object);
  // The flush fires only when the count equals the limit exactly. With a limit of 20, the 20th
  // accepted object starts it. The pending timer is cancelled because this flush takes its place.
  if (queue_->getCurrSize() == queue_->getMaxSize() && !persisting_) {
    if (timer_) timer_->invalidate();
    notifyToPersist();
  }
}

AnaDataPersistQueue::Object AnaLocalDataRecordInterface::findObjBySelector(
    const std::function<std::optional<std::string>(const AnalyticsPersistObject&)>& selector,
    const std::string& value) {
  return queue_->findObjBySelector(selector, value);
}

void AnaLocalDataRecordInterface::initTimer() {
  // weak_from_this is taken before locking; the timer callback holds only this weak reference.
  std::weak_ptr<AnaLocalDataRecordInterface> weak = weak_from_this();
  std::lock_guard lock(mutex_);
  timerScheduling_ = false;
  if (timer_) return;
  timer_ = platform::Timer::scheduledSeconds(maxTime_, false, [weak] {
    if (auto self = weak.lock()) self->timerFire();
  });
}

void AnaLocalDataRecordInterface::timerFire() {
  std::lock_guard lock(mutex_);
  if (!persisting_) notifyToPersist();
}

void AnaLocalDataRecordInterface::notifyToPersist() {
  std::lock_guard lock(mutex_);
  // Dropping the timer lets the next saveObject after this flush schedule a fresh one.
  timer_.reset();
  persisting_ = true;
  std::weak_ptr<AnaLocalDataRecordInterface> weak = weak_from_this();
  AnalyticsOperationCenter::sharedInstance().addOperation([weak] {
    if (auto self = weak.lock()) self->doPersist();
  });
}

void AnaLocalDataRecordInterface::doPersist() {
  try {
    std::vector<AnaDataPersistQueue::Object> objects;
    std::shared_ptr<AnaSqlitePersistHandler> handler;
    {
      std::lock_guard lock(mutex_);
      // This is set again here because doPersist can also be called directly, not only through
      // notifyToPersist.
      persisting_ = true;
      objects = queue_->fetchAllObjectsAndClean();
      handler = handler_;
    }
    if (handler) {
      // An uninitialised handler is swapped for the default one for this write only; handler_
      // itself is not replaced.
      if (!handler->isInited()) handler = AnaSqlitePersistHandler::getDefaultHandler();
      std::optional<AnalyticsError> error;
      int32_t count = handler->getObjectCount(&error);
      if (error) TWYN_LOG_ERROR("ERROR: get current db size failed {}", error->description);
      auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
      int32_t limit = strategy ? strategy->dbMaxSize() : 200;
      // The objects have already been taken from the queue, so when the store holds at least the
      // limit (200 without a strategy) they are lost. Save errors are not logged.
      if (count < limit && !objects.empty()) {
        std::optional<AnalyticsError> saveError;
        handler->saveObjects(objects, &saveError);
      }
      std::weak_ptr<AnaPersistListener> listener;
      {
        std::lock_guard lock(mutex_);
        listener = listener_;
      }
      // The listener is told even when nothing was saved. The weak copy is taken under the lock
      // and used after it is released.
      AnalyticsOperationCenter::sharedInstance().addOperation([listener] {
        if (auto target = listener.lock()) target->onPersist();
      });
    }
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got local data record doPersist NSException {}", e.what());
  }
  // This is reached after an exception too, so a failed flush does not block later ones.
  std::lock_guard lock(mutex_);
  persisting_ = false;
}

// Writes synchronously on the caller's thread while holding the mutex. An empty queue or a missing
// handler writes nothing.
void AnaLocalDataRecordInterface::flushObjectsToDB() {
  std::lock_guard lock(mutex_);
  if (timer_) timer_->invalidate();
  if (!handler_) return;
  auto objects = queue_->fetchAllObjectsAndClean();
  if (objects.empty()) return;
  auto handler = handler_->isInited() ? handler_ : AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  handler->saveObjects(objects, &error);
}

bool AnaLocalDataRecordInterface::isPersisting() {
  std::lock_guard lock(mutex_);
  return persisting_;
}

bool AnaLocalDataRecordInterface::hasTimer() {
  std::lock_guard lock(mutex_);
  return timer_ != nullptr;
}
