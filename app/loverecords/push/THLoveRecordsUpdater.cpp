/*
 * Keeps one shared queue of id batches and sends them one at a time. addUpdateBatchIDs queues a
 * batch and calls sendNextTarget, which starts a request and a time-out timer, both tagged with a
 * fresh generation. Whichever of the two arrives first with the current generation calls
 * batchEnded, which bumps the generation so the other one is ignored, clears the in-flight state
 * and sends the next batch. withdrawAll runs on the logout and store-switch notifications; it
 * empties everything and bumps the generation so any pending answer or timer is dropped.
 */
#include "app/loverecords/push/THLoveRecordsUpdater.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"

namespace {
platform::Immortal<std::shared_ptr<THLoveRecordsUpdater>> gLoveRecordsUpdater;
}  // namespace

// Built lazily on the first call. The observers hold only a weak pointer, so they do not keep the
// updater alive after resetForTesting drops it.
std::shared_ptr<THLoveRecordsUpdater> THLoveRecordsUpdater::shareUpdater() {
  if (!*gLoveRecordsUpdater) {
    auto updater = std::make_shared<THLoveRecordsUpdater>();
    std::weak_ptr<THLoveRecordsUpdater> weak = updater;
    auto withdraw = [weak](const platform::Notification&) {
      if (auto self = weak.lock()) self->withdrawAll();
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    updater->logoutObserver_ =
        center.addObserverForName(SNSLoginService::kLogoutNotification, platform::Value(), withdraw);
    updater->storeObserver_ =
        center.addObserverForName(SNSCoreData::kWillSwitchStoreNotification, platform::Value(), withdraw);
    *gLoveRecordsUpdater = std::move(updater);
  }
  return *gLoveRecordsUpdater;
}

THLoveRecordsUpdater::~THLoveRecordsUpdater() {
  if (timeout_) timeout_->invalidate();
}

void THLoveRecordsUpdater::withdrawAll() {
  targets_.clear();
  current_.reset();
  inFlight_ = false;
  ++generation_;
  if (timeout_) timeout_->invalidate();
  timeout_.reset();
}

void THLoveRecordsUpdater::batchEnded(uint64_t generation) {
  // A stale generation is ignored: either the batch's timer or its answer already ended it, or
  // withdrawAll ran. Bumping here makes the second of the pair stale as well.
  if (generation != generation_) return;
  ++generation_;
  if (timeout_) timeout_->invalidate();
  timeout_.reset();
  inFlight_ = false;
  current_.reset();
  sendNextTarget();
}

void THLoveRecordsUpdater::resetForTesting() {
  gLoveRecordsUpdater->reset();
}

void THLoveRecordsUpdater::addUpdateBatchIDs(const std::optional<std::string>& ids) {
  if (!ids) return;
  // With kMaxWaitingBatches already waiting, the new batch is dropped before it is queued; a
  // nullopt is dropped too.
  if (targets_.size() >= kMaxWaitingBatches) return;
  targets_.push_back(*ids);
  sendNextTarget();
}

void THLoveRecordsUpdater::sendNextTarget() {
  // Only one request runs at a time. A call made while a batch is in flight returns, and the
  // queued batch is sent later from batchEnded.
  if (inFlight_ || targets_.empty()) return;
  inFlight_ = true;
  current_ = targets_.front();
  targets_.pop_front();
  std::weak_ptr<THLoveRecordsUpdater> weak = weak_from_this();
  const uint64_t generation = ++generation_;
  // A batch that gets no answer (a lost or cancelled request) does not hold up the ones after it.
  timeout_ = platform::Timer::scheduledSeconds(kAnswerTimeoutSeconds, false, [weak, generation] {
    if (auto self = weak.lock()) self->batchEnded(generation);
  });
  auto service = std::make_shared<THLoveRecordService>();
  service->getRecordsWithIDs(
      current_, [weak, generation](const std::shared_ptr<THLoveRecordServiceResponse>& response) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (response && response->success()) {
          // Only an array under "data" is passed on; anything else is replaced by a default Value.
          const platform::Value& data = response->sourceData()["data"];
          THLoveRecordService::updateLoveRecordInCoreData(data.isArray() ? data : platform::Value(), platform::Value(),
                                                          platform::Value(), false);
          self->postResult(1);
        }
        // Reached on failure as well, so a failed batch is dropped and the queue moves on without
        // waiting for the timer.
        self->batchEnded(generation);
      });
}

void THLoveRecordsUpdater::postResult(int32_t result) {
  platform::Value object = platform::Value::emptyDictionary();
  object.set(kResultKey, result);
  platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateResultNotification, object);
}
