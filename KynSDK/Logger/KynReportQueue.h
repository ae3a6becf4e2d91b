#pragma once
// KynReportQueue: the statistics records a report manager holds: the new ones, the records of a
// failed post (they ride once more with the next post) and the post in flight (one at a time).
// Posts go out as one compressed form, started on the main run loop. Not locked: the owning
// manager's lock guards every call.

#include <cstdint>
#include <memory>
#include <vector>

#include "KynSDK/Logger/KynStatisticsReportCommModel.h"
#include "KynSDK/Logger/KynStatisticsReportModel.h"
#include "platform/foundation/Date.h"

class KynBaseURLConnection;
class KynBaseURLConnectionDelegate;

class KynReportQueue {
 public:
  KynReportQueue();

  void add(KynStatisticsReportModel record) { current_.push_back(std::move(record)); }
  // `count` new records wait, or `interval` seconds passed since the last post.
  bool isDue(int32_t count, int32_t interval) const;
  // Posts the failed post's records and the new ones to `url`, unless a post is in flight (they
  // then wait for the next check) or nothing waits; `delegate` hears how the post ended.
  void post(const KynStatisticsReportCommModel& common, const std::string& url,
            const std::weak_ptr<KynBaseURLConnectionDelegate>& delegate);
  void postFinished();
  void postFailed();

  size_t currentCount() const { return current_.size(); }
  size_t historyCount() const { return history_.size(); }
  bool isPosting() const { return posting_; }

 private:
  platform::Date lastRepTime_;
  std::vector<KynStatisticsReportModel> current_;
  std::vector<KynStatisticsReportModel> sending_;
  std::vector<KynStatisticsReportModel> history_;
  std::shared_ptr<KynBaseURLConnection> connection_;
  bool posting_ = false;
};
