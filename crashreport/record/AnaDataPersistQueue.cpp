/*
 * Implements the bounded two-list queue. Objects go into the head or tail list by priority. A
 * head-priority object that arrives at the limit displaces the newest tail object. Every method
 * takes the one recursive mutex, so the Locked helpers run under it whether called from addObject
 * or from the public add methods. Readers return head objects before tail objects.
 */
#include "crashreport/record/AnaDataPersistQueue.h"

#include <algorithm>

#include "platform/foundation/Immortal.h"

std::shared_ptr<AnaDataPersistQueue> AnaDataPersistQueue::sharedInstance() {
  static std::mutex mutex;
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<std::shared_ptr<AnaDataPersistQueue>> instanceHolder;
  std::shared_ptr<AnaDataPersistQueue>& instance = *instanceHolder;
  std::lock_guard lock(mutex);
  // Created lazily with a limit of 20 on the first call.
  if (!instance) instance = std::make_shared<AnaDataPersistQueue>(20);
  return instance;
}

// Only the capacity reservation changes. Objects already held are kept even when they exceed the
// new limit, and currSize_ is left as it is, so adding is refused until a fetch drains the queue.
void AnaDataPersistQueue::setMaxSize(int32_t maxSize) {
  std::lock_guard lock(mutex_);
  if (maxSize == maxSize_) return;
  maxSize_ = maxSize;
  std::vector<Object> head;
  head.reserve(static_cast<size_t>(std::max(maxSize, 0)));
  head.assign(headList_.begin(), headList_.end());
  std::vector<Object> tail;
  tail.reserve(static_cast<size_t>(std::max(maxSize, 0)));
  tail.assign(tailList_.begin(), tailList_.end());
  headList_.swap(head);
  tailList_.swap(tail);
}

int32_t AnaDataPersistQueue::getMaxSize() const {
  std::lock_guard lock(mutex_);
  return maxSize_;
}

int32_t AnaDataPersistQueue::getCurrSize() const {
  std::lock_guard lock(mutex_);
  return currSize_;
}

bool AnaDataPersistQueue::isFUll() const {
  std::lock_guard lock(mutex_);
  // Counts only the head list, so a queue filled with tail objects still reports not full.
  return static_cast<int32_t>(headList_.size()) >= maxSize_;
}

void AnaDataPersistQueue::addObject(const Object& object) {
  if (!object) return;
  std::lock_guard lock(mutex_);
  // Rejects early only when both the head list and the total are at the limit. A priority outside
  // 0 to 3 falls through both branches and is dropped.
  if (static_cast<int32_t>(headList_.size()) >= maxSize_ && currSize_ >= maxSize_) return;
  if (object->priority == 2 || object->priority == 3) {
    addToTailListLocked(object);
  } else if (object->priority == 0 || object->priority == 1) {
    addToHeadListLocked(object);
  }
}

void AnaDataPersistQueue::addToHeadList(const Object& object) {
  std::lock_guard lock(mutex_);
  addToHeadListLocked(object);
}

void AnaDataPersistQueue::addToTailList(const Object& object) {
  std::lock_guard lock(mutex_);
  addToTailListLocked(object);
}

void AnaDataPersistQueue::addToHeadListLocked(const Object& object) {
  if (currSize_ < maxSize_) {
    headList_.push_back(object);
    currSize_++;
  } else if (static_cast<int32_t>(headList_.size()) < maxSize_ && !tailList_.empty()) {
    tailList_.pop_back();
    headList_.push_back(object);
  }
}

void AnaDataPersistQueue::addToTailListLocked(const Object& object) {
  // Tail objects never displace anything; at the limit they are dropped.
  if (currSize_ < maxSize_) {
    tailList_.push_back(object);
    currSize_++;
  }
}

std::vector<AnaDataPersistQueue::Object> AnaDataPersistQueue::fetchAllObjectsAndClean() {
  std::lock_guard lock(mutex_);
  std::vector<Object> all = headList_;
  all.insert(all.end(), tailList_.begin(), tailList_.end());
  headList_.clear();
  tailList_.clear();
  // Resetting the count here is what lets the bounded add paths accept objects again.
  currSize_ = 0;
  return all;
}

AnaDataPersistQueue::Object AnaDataPersistQueue::findObjBySelector(
    const std::function<std::optional<std::string>(const AnalyticsPersistObject&)>& selector,
    const std::string& value) const {
  std::lock_guard lock(mutex_);
  for (const auto* list : {&headList_, &tailList_}) {
    for (const auto& object : *list) {
      // A selector that returns nullopt for an object skips that object, so it never matches even
      // an empty value.
      auto text = selector(*object);
      if (text && *text == value) return object;
    }
  }
  return nullptr;
}

std::vector<AnaDataPersistQueue::Object> AnaDataPersistQueue::getAllObjects() const {
  std::lock_guard lock(mutex_);
  std::vector<Object> all = headList_;
  all.insert(all.end(), tailList_.begin(), tailList_.end());
  return all;
}
