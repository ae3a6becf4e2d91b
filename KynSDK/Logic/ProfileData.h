#pragma once
// ProfileData: the small store of per-request timing records that business requests file when
// they end and the facade takes back by sequence number. Records are dropped all at once when the
// store holds more than 100 of them or when 300 seconds passed since the last take or purge; a
// record taken once is gone. Both operations are serialised on the store's own lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class ProfileData {
 public:
  static constexpr size_t kMaxRecords = 100;
  static constexpr double kMaxAgeSeconds = 300.0;

  static std::shared_ptr<ProfileData> sharedInstance();
  static void resetForTesting();

  // Files the record under the sequence number (nothing when the record is none), purging the
  // store first when it is old or full.
  void putRequestData(int32_t seqNo, const std::optional<platform::Value>& info);
  // Takes the record out of the store.
  std::optional<platform::Value> getRequestData(int32_t seqNo);

  platform::Date getTime() const;
  void setGetTime(platform::Date date);
  size_t count() const;

  ProfileData();

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, platform::Value> dictRequestData_;
  platform::Date getTime_;
};
