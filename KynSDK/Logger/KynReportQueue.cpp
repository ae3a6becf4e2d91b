/*
 * Holds the new, in-flight and retry records for one owner and decides when and what to post.
 * isDue() and post() run under the owner's lock. posting_ stays true until postFinished() or
 * postFailed() is called, and until then every post() returns at once.
 */
#include "KynSDK/Logger/KynReportQueue.h"

#include <algorithm>

#include "KynSDK/Logger/KynBaseURLConnection.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/DispatchQueue.h"

KynReportQueue::KynReportQueue() : lastRepTime_(platform::Date::now()) {}

bool KynReportQueue::isDue(int32_t count, int32_t interval) const {
  // A count of 0 or below makes any queue due, even an empty one; post() then returns early on an
  // empty list.
  if (current_.size() >= static_cast<size_t>(std::max(0, count))) return true;
  auto elapsed = static_cast<int64_t>(platform::Date::now().timeIntervalSince(lastRepTime_));
  return elapsed >= interval;
}

void KynReportQueue::post(const KynStatisticsReportCommModel& common, const std::string& url,
                          const std::weak_ptr<KynBaseURLConnectionDelegate>& delegate) {
  if (posting_) return;
  // Retry records go first and so take the lowest form indexes.
  std::vector<KynStatisticsReportModel> list = history_;
  list.insert(list.end(), current_.begin(), current_.end());
  if (list.empty()) return;
  platform::Data body = KynReportMgr::compressReportInfo(KynReportMgr::formText(common, list));
  if (!connection_) connection_ = KynBaseURLConnection::create(delegate);
  posting_ = true;
  // A manager gone by then (reset, torn down) posts nothing.
  platform::DispatchQueue::main()->async([delegate, connection = connection_, body = std::move(body), url] {
    if (!delegate.expired()) connection->post(url, body);
  });
  lastRepTime_ = platform::Date::now();
  // sending_ keeps only the new records, so retried records that fail again are not kept for
  // another try.
  sending_ = std::move(current_);
  current_.clear();
  history_.clear();
}

void KynReportQueue::postFinished() {
  sending_.clear();
  posting_ = false;
}

void KynReportQueue::postFailed() {
  history_ = std::move(sending_);
  sending_.clear();
  posting_ = false;
}
