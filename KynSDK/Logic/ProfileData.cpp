/*
 * Keeps one process-wide ProfileData behind a lock and implements its record store. Puts file
 * records by sequence number after an age-or-size purge; takes remove them.
 */
#include "KynSDK/Logic/ProfileData.h"

#include "platform/foundation/Immortal.h"

namespace {
std::mutex gProfileDataInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<ProfileData>> gProfileDataInstanceHolder;
constinit std::shared_ptr<ProfileData>& gProfileDataInstance = *gProfileDataInstanceHolder;
}  // namespace

std::shared_ptr<ProfileData> ProfileData::sharedInstance() {
  std::lock_guard lock(gProfileDataInstanceMutex);
  // Created lazily; after resetForTesting the next call builds a fresh store.
  if (!gProfileDataInstance) gProfileDataInstance = std::make_shared<ProfileData>();
  return gProfileDataInstance;
}

void ProfileData::resetForTesting() {
  std::lock_guard lock(gProfileDataInstanceMutex);
  gProfileDataInstance.reset();
}

ProfileData::ProfileData() : getTime_(platform::Date::now()) {}

void ProfileData::putRequestData(int32_t seqNo, const std::optional<platform::Value>& info) {
  std::lock_guard lock(mutex_);
  platform::Date now = platform::Date::now();
  // getTime_ is the time of the last take or purge. The size is checked before inserting, so with
  // 101 records held the next put clears the store and then files its own record.
  if (now.timeIntervalSince(getTime_) >= kMaxAgeSeconds || dictRequestData_.size() > kMaxRecords) {
    dictRequestData_.clear();
    getTime_ = now;
  }
  // A missing record files nothing but may still trigger the purge.
  if (info) dictRequestData_[seqNo] = *info;
}

std::optional<platform::Value> ProfileData::getRequestData(int32_t seqNo) {
  std::lock_guard lock(mutex_);
  // Refreshed even when the number is not found, so steady takes keep the store from ageing out.
  getTime_ = platform::Date::now();
  auto it = dictRequestData_.find(seqNo);
  if (it == dictRequestData_.end()) return std::nullopt;
  // Moved out and then erased, so each record can be taken at most once.
  platform::Value record = std::move(it->second);
  dictRequestData_.erase(it);
  return record;
}

platform::Date ProfileData::getTime() const {
  std::lock_guard lock(mutex_);
  return getTime_;
}

void ProfileData::setGetTime(platform::Date date) {
  std::lock_guard lock(mutex_);
  getTime_ = date;
}

size_t ProfileData::count() const {
  std::lock_guard lock(mutex_);
  return dictRequestData_.size();
}
