/*
 * Keeps the love-record list on screen in step with the server and the local store. loadNew either
 * asks for records newer than the stored newest mark, when such a mark and stored records exist,
 * or empties the store and fetches a first page. loadMore serves older records from the local
 * store first and asks the server only when too few remain. Each reply handler saves records,
 * moves the newest and oldest time marks, rebuilds records_ and calls reloadAndContinue, which may
 * start the next loadMore. Marks and the total count live in user defaults under keys that begin
 * with the user's and partner's uin, so each couple has its own; UI effects go through optional
 * hooks, and a missing hook is skipped.
 */
#include "app/loverecords/sync/THLoveRecordsSync.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Server clock in seconds since 1970, used as the upper bound of a first page and of a load more
// that has no oldest mark.
double loveRecordsSyncNow() {
  return THDateUtil::serverDate().timeIntervalSince1970();
}

// NaN and infinities give 0; other values are clamped to ±kMaxSeconds and then cut toward zero, so
// 1699.9 gives 1699 and -2.5 gives -2.
int64_t loveRecordsSyncWholeSeconds(double t) {
  if (!std::isfinite(t)) return 0;
  return static_cast<int64_t>(
      std::trunc(std::clamp(t, -THLoveRecordService::kMaxSeconds, THLoveRecordService::kMaxSeconds)));
}

// A record's "time" in whole seconds; none when absent or not a number.
std::optional<int64_t> loveRecordsSyncTime(const Value& record) {
  const Value t = SNSConvertUtil::numberWithObject(record.isDictionary() ? record["time"] : Value());
  if (t.isNull()) return std::nullopt;
  return loveRecordsSyncWholeSeconds(t.doubleValue());
}

// The first entry seeds the result (0 when it has no time) and later entries without a time are
// skipped; with times [none, 50, 30], the newest bound is 50 and the oldest bound stays 0, which
// callers ignore because they keep only positive marks.
template <class Better>
int64_t loveRecordsSyncBound(const Value& records, Better better) {
  const Value list = SNSConvertUtil::arrayWithObject(records);
  if (list.isNull() || list.empty()) return 0;
  int64_t result = loveRecordsSyncTime(list.at(0)).value_or(0);
  for (size_t i = 1; i < list.size(); ++i) {
    if (auto t = loveRecordsSyncTime(list.at(i)); t && better(*t, result)) result = *t;
  }
  return result;
}

size_t loveRecordsSyncCount(const Value& v) {
  return v.isArray() ? v.size() : 0;
}

// from_chars reads the leading digits and the rest is ignored, so "12ab" gives 12; missing, empty
// or non-numeric text gives none.
std::optional<int64_t> loveRecordsSyncStoredNumber(const std::string& key) {
  auto text = SNSUserDefaultsUtil::stringValueForKey(key);
  if (!text || text->empty()) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc()) return std::nullopt;
  (void)end;
  return v;
}

// A negative mark removes the key, so the getters fall back to -1; every write is flushed at once.
void loveRecordsSyncStoreMark(const std::string& key, int64_t ts) {
  if (ts < 0) {
    SNSUserDefaultsUtil::removeObjectForKey(key);
  } else {
    SNSUserDefaultsUtil::setStringValue(std::to_string(ts), key);
  }
  SNSUserDefaultsUtil::flush();
}

}  // namespace

THLoveRecordsSync::THLoveRecordsSync(Hooks hooks) : hooks_(std::move(hooks)) {}

// A missing home, user or partner leaves its side empty, so an unpaired user gets a key like
// "123|".
std::string THLoveRecordsSync::getUserAndPairUinKey() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  std::string user, partner;
  if (home && home->userInfo) user = home->userInfo->uin().value_or("");
  if (home && home->pairInfo) partner = home->pairInfo->uin().value_or("");
  return user + "|" + partner;
}

std::string THLoveRecordsSync::newTsKey() {
  return getUserAndPairUinKey() + "NewTs";
}
std::string THLoveRecordsSync::oldTsKey() {
  return getUserAndPairUinKey() + "OldTs";
}
std::string THLoveRecordsSync::totalRecordsKey() {
  return getUserAndPairUinKey() + "TotalRecords";
}
std::string THLoveRecordsSync::photosInAlbumNumKey() {
  return getUserAndPairUinKey() + "PhotosInAlbumNumKey";
}

int64_t THLoveRecordsSync::getNewTs() {
  return loveRecordsSyncStoredNumber(newTsKey()).value_or(-1);
}
int64_t THLoveRecordsSync::getOldTs() {
  return loveRecordsSyncStoredNumber(oldTsKey()).value_or(-1);
}
void THLoveRecordsSync::setNewTs(int64_t ts) {
  loveRecordsSyncStoreMark(newTsKey(), ts);
}
void THLoveRecordsSync::setOldTs(int64_t ts) {
  loveRecordsSyncStoreMark(oldTsKey(), ts);
}

// A stored value outside the int32 range is clamped to it rather than failing.
std::optional<int32_t> THLoveRecordsSync::storedRecordsAmount() {
  auto n = loveRecordsSyncStoredNumber(totalRecordsKey());
  if (!n) return std::nullopt;
  return static_cast<int32_t>(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX));
}

int64_t THLoveRecordsSync::getNewTsFromRecordsArray(const Value& records) {
  return loveRecordsSyncBound(records, [](int64_t t, int64_t best) { return t > best; });
}

int64_t THLoveRecordsSync::getOldTsFromRecordsArray(const Value& records) {
  return loveRecordsSyncBound(records, [](int64_t t, int64_t best) { return t < best; });
}

// Both marks go to -1, so the next loadNew takes the cold-start path; the stored total is left as
// it is.
void THLoveRecordsSync::clearLocalsRecords() {
  auto db = THLoveRecordDataBase::sharedDataBase();
  db->removeAllRecords();
  db->save();
  setNewTs(-1);
  setOldTs(-1);
}

void THLoveRecordsSync::updateRecordsAmout(int32_t total) {
  SNSUserDefaultsUtil::setStringValue(std::to_string(total), totalRecordsKey());
  SNSUserDefaultsUtil::flush();
  if (hooks_.showRecordsCount) hooks_.showRecordsCount(fmt::format(fmt::runtime(kRecordsCountFormat), total));
}

void THLoveRecordsSync::clearUnreadSharedFeeds() {
  if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->unreadSharedFeedsNum = 0;
}

void THLoveRecordsSync::showBanner(const std::string& text) {
  if (hooks_.showOperationResult) hooks_.showOperationResult(text);
}

void THLoveRecordsSync::loadCompleted() {
  if (hooks_.setLoadCompleted) hooks_.setLoadCompleted();
}

// The continuation holds only a weak pointer, so a sync object destroyed during the reload does
// nothing; without the hook it continues at once.
void THLoveRecordsSync::reloadAndContinue() {
  std::weak_ptr<THLoveRecordsSync> weak = weak_from_this();
  auto next = [weak] {
    if (auto self = weak.lock()) self->loadReloaded();
  };
  if (hooks_.reloadDataWithCompletion) {
    hooks_.reloadDataWithCompletion(next);
  } else {
    next();
  }
}

void THLoveRecordsSync::loadNew() {
  const int64_t newTs = getNewTs();
  auto db = THLoveRecordDataBase::sharedDataBase();
  const bool anyStored = !db->allLoveRecords().empty();
  if (hooks_.refreshAlbumCount) hooks_.refreshAlbumCount();
  std::weak_ptr<THLoveRecordsSync> weak = weak_from_this();
  auto service = std::make_shared<THLoveRecordService>();
  // The window request is used only when a mark of at least 1 exists and the store still holds
  // records; otherwise the store is rebuilt from scratch.
  if (newTs >= 1 && anyStored) {
    service->getLastestRecordsWithRecordsAmountBaseIdsWithBlock(db->loveRecordStringWithTs(newTs),
                                                                static_cast<double>(newTs), loveRecordsSyncNow(),
                                                                kWindowAmount, kOrder, [weak](const auto& response) {
                                                                  if (auto self = weak.lock())
                                                                    self->handleWindowReply(response);
                                                                });
    return;
  }
  // Cold start: the store and both marks are reset before the first page is asked for, backwards
  // from now.
  db->removeAllRecords();
  db->save();
  setNewTs(-1);
  setOldTs(-1);
  service->getRecordsWithRecordsAmountBaseIdsWithBlock(
      std::nullopt, static_cast<double>(loveRecordsSyncWholeSeconds(loveRecordsSyncNow())), kColdStartAmount, kOrder,
      [weak](const auto& response) {
        if (auto self = weak.lock()) self->handleFirstPageReply(response);
      });
}

void THLoveRecordsSync::handleWindowReply(const std::shared_ptr<THLoveRecordServiceResponse>& response) {
  // A missing response, a failed one or one without a record count ends the load; only a null or
  // non-cancelled response shows the failure banner.
  if (!response || !response->success() || !response->recordCount) {
    // A load withdrawn at a relogin or logout did not fail: nothing to tell.
    if (!response || !response->cancelled()) showBanner(kLoadNewFailedText);
    loadCompleted();
    return;
  }
  const Value& reply = response->sourceData();
  const Value total = SNSConvertUtil::numberWithObject(reply["total"]);
  if (!total.isNull()) updateRecordsAmout(SNSConvertUtil::intFromValue(total, 0));
  clearUnreadSharedFeeds();
  const Value data = SNSConvertUtil::arrayWithObject(reply["data"]);
  const Value sync = SNSConvertUtil::arrayWithObject(reply["sync"]);
  const Value msync = SNSConvertUtil::arrayWithObject(reply["msync"]);
  auto db = THLoveRecordDataBase::sharedDataBase();
  // The reply count is compared with exactly kWindowAmount; anything shorter counts as the
  // complete gap and is merged below.
  if (loveRecordsSyncCount(data) == static_cast<size_t>(kWindowAmount)) {
    // A full window: more may lie between it and what is stored, so the store starts again from it.
    db->removeAllRecords();
    db->save();
    setNewTs(-1);
    setOldTs(-1);
    THLoveRecordService::saveNewRecordList(data);
    records_ = db->loveRecords(false, kWindowAmount);
    // Marks are set only from positive times, so a page whose records lack times leaves both at -1
    // and the next loadNew cold-starts.
    if (const int64_t t = getNewTsFromRecordsArray(data); t > 0) setNewTs(t);
    if (const int64_t t = getOldTsFromRecordsArray(data); t > 0) setOldTs(t);
    getServerFinish_ = false;
    reloadAndContinue();
  } else if (loveRecordsSyncCount(data) || loveRecordsSyncCount(sync) || loveRecordsSyncCount(msync)) {
    const int32_t inserted = THLoveRecordService::updateLoveRecordInCoreData(data, sync, msync, true);
    if (const int64_t t = getNewTsFromRecordsArray(data); t > 0) setNewTs(t);
    records_ = db->loveRecords(false, kWindowAmount);
    getServerFinish_ = false;
    reloadAndContinue();
    // The banner reports the merge's insert count, so a reply that only carried sync changes says
    // there is nothing new.
    showBanner(inserted > 0 ? fmt::format(fmt::runtime(kNewRecordsFormat), inserted) : std::string(kNoNewRecordsText));
  } else {
    showBanner(kNoNewRecordsText);
  }
  // Runs after whichever branch was taken, so ids in msync are refreshed even on a full window.
  if (loveRecordsSyncCount(msync)) THLoveRecordService::sharedService()->updateLocalRecordsByIDs(msync);
  loadCompleted();
}

void THLoveRecordsSync::handleFirstPageReply(const std::shared_ptr<THLoveRecordServiceResponse>& response) {
  if (!response || !response->success() || !response->recordCount) {
    // A load withdrawn at a relogin or logout did not fail: nothing to tell.
    if (!response || !response->cancelled()) showBanner(kLoadNewFailedText);
    loadCompleted();
    return;
  }
  const Value& reply = response->sourceData();
  const Value total = SNSConvertUtil::numberWithObject(reply["total"]);
  // Unlike the window reply, unread shared feeds are cleared only when the reply carries a total.
  if (!total.isNull()) {
    updateRecordsAmout(SNSConvertUtil::intFromValue(total, 0));
    clearUnreadSharedFeeds();
  }
  const Value data = SNSConvertUtil::arrayWithObject(reply["data"]);
  THLoveRecordService::saveNewRecordList(data);
  records_ = THLoveRecordDataBase::sharedDataBase()->loveRecords(false, kColdStartAmount);
  // A page shorter than requested means the server has nothing older, which stops later server
  // requests in loadMore and loadReloaded.
  getServerFinish_ = loveRecordsSyncCount(data) < static_cast<size_t>(kColdStartAmount);
  if (const int64_t t = getNewTsFromRecordsArray(data); t > 0) setNewTs(t);
  if (const int64_t t = getOldTsFromRecordsArray(data); t > 0) setOldTs(t);
  if (!loveRecordsSyncCount(data)) showBanner(kNoNewRecordsText);
  reloadAndContinue();
  loadCompleted();
}

void THLoveRecordsSync::loadMore() {
  EVR::trackCustomEvent(std::string(kLoadMoreEvent), Value());
  // When the server is exhausted, further records come only from what handleMorePageReply already
  // added.
  if (getServerFinish_) {
    inGetMore_ = false;
    return;
  }
  // Up to kServerPageAmount stored records older than the list are looked at; when at least
  // kLocalPageAmount of them exist, one local page is shown without any request.
  const Records older = getLocalRecordsOlder(kServerPageAmount).value_or(Records{});
  if (older.size() >= static_cast<size_t>(kLocalPageAmount)) {
    insertLocalRecordsToCurrentArray(older, kLocalPageAmount);
    reloadAndContinue();
    inGetMore_ = false;
    return;
  }
  // Without an oldest mark, the request goes backwards from now.
  int64_t t = getOldTs();
  if (t < 1) t = loveRecordsSyncWholeSeconds(loveRecordsSyncNow());
  std::weak_ptr<THLoveRecordsSync> weak = weak_from_this();
  auto service = std::make_shared<THLoveRecordService>();
  service->getRecordsWithRecordsAmountBaseIdsWithBlock(
      THLoveRecordDataBase::sharedDataBase()->loveRecordStringWithTs(t), static_cast<double>(t), kServerPageAmount,
      kOrder, [weak, older](const auto& response) {
        if (auto self = weak.lock()) self->handleMorePageReply(response, older);
      });
  // The busy flag is cleared as soon as the request is sent, not when it answers.
  inGetMore_ = false;
}

void THLoveRecordsSync::handleMorePageReply(const std::shared_ptr<THLoveRecordServiceResponse>& response,
                                            const Records& older) {
  // On failure, the stored older records are still added to the list before the tip is shown.
  if (!response || !response->success()) {
    insertLocalRecordsToCurrentArray(older, kLocalPageAmount);
    if (hooks_.reloadData) hooks_.reloadData();
    auto app = platform::Application::sharedApplication();
    // The tip goes to the delegate's window, falling back to the key window.
    std::shared_ptr<platform::View> window = app->delegate() ? app->delegate()->window() : nullptr;
    if (!window) window = app->keyWindow();
    SLTipView::create(std::string(kLoadMoreFailedText), false, window, true)->show();
    return;
  }
  const Value& reply = response->sourceData();
  const Value total = SNSConvertUtil::numberWithObject(reply["total"]);
  if (!total.isNull()) updateRecordsAmout(SNSConvertUtil::intFromValue(total, 0));
  const Value data = SNSConvertUtil::arrayWithObject(reply["data"]);
  if (const int64_t t = getOldTsFromRecordsArray(data); t > 0) setOldTs(t);
  THLoveRecordService::updateLoveRecordInCoreData(data, Value(), Value(), false);
  // The end is judged against kLocalPageAmount, not against the kServerPageAmount that was
  // requested.
  getServerFinish_ = loveRecordsSyncCount(data) < static_cast<size_t>(kLocalPageAmount);
  // Once the server has nothing older, no later load more comes: every stored record older than
  // the list joins it now, or the last ones would never be shown.
  const int32_t limit = getServerFinish_ ? 0 : kServerPageAmount;
  if (auto older2 = getLocalRecordsOlder(limit); older2 && !older2->empty()) {
    // When the server is exhausted, every remaining stored record is added; otherwise one local
    // page is added.
    insertLocalRecordsToCurrentArray(*older2,
                                     getServerFinish_ ? static_cast<int32_t>(older2->size()) : kLocalPageAmount);
  }
  if (hooks_.reloadData) hooks_.reloadData();
}

void THLoveRecordsSync::loadReloaded() {
  // Runs after every reload: the next load more is triggered until the server is exhausted, and
  // the empty guide follows the list.
  if (!getServerFinish_ && hooks_.loadMoreTrigger) hooks_.loadMoreTrigger();
  if (hooks_.setEmptyGuideVisible) hooks_.setEmptyGuideVisible(records_.empty());
}

std::optional<THLoveRecordsSync::Records> THLoveRecordsSync::getLocalRecordsOlder(int32_t limit) {
  // Sorting first makes back() the oldest listed record, whose date bounds the store query.
  orderCurrentRecordsArray();
  if (records_.empty()) return std::nullopt;
  auto candidates = THLoveRecordDataBase::sharedDataBase()->loveRecordsBeforeDate(records_.back()->date(), limit);
  if (!candidates || candidates->empty()) return std::nullopt;
  // Candidates already in the list go: one per listed record, matched by server id, else by client id.
  std::unordered_multimap<std::string, size_t> byId, byLocal;
  for (size_t i = 0; i < candidates->size(); ++i) {
    if (auto id = (*candidates)[i]->recordID(); id && !id->empty()) byId.emplace(*id, i);
    if (auto local = (*candidates)[i]->localId(); local && !local->empty()) byLocal.emplace(*local, i);
  }
  std::vector<bool> removed(candidates->size(), false);
  // Marks the first candidate with this key that is not yet removed; duplicates in the store are
  // therefore removed one per listed record.
  auto take = [&](std::unordered_multimap<std::string, size_t>& index, const std::optional<std::string>& key) {
    if (!key || key->empty()) return false;
    auto [from, to] = index.equal_range(*key);
    for (auto it = from; it != to; ++it) {
      if (!removed[it->second]) {
        removed[it->second] = true;
        return true;
      }
    }
    return false;
  };
  for (const auto& a : records_) {
    // The client id is tried only when no candidate matched by server id; with two stored copies
    // of id "A" and one listed "A", one copy stays.
    if (!take(byId, a->recordID())) take(byLocal, a->localId());
  }
  Records remaining;
  for (size_t i = 0; i < candidates->size(); ++i) {
    if (!removed[i]) remaining.push_back((*candidates)[i]);
  }
  return remaining;
}

void THLoveRecordsSync::insertLocalRecordsToCurrentArray(const Records& records, int32_t num) {
  // A negative count is treated as 0, and a count larger than the input is cut to its size.
  const size_t k = std::min(records.size(), static_cast<size_t>(std::max(num, 0)));
  // Records go in at the front, but the sort right after decides their final place.
  records_.insert(records_.begin(), records.begin(), records.begin() + static_cast<long>(k));
  orderCurrentRecordsArray();
}

void THLoveRecordsSync::orderCurrentRecordsArray() {
  // Newest first; a record without a date counts as time 0 and sinks to the end, and stable_sort
  // keeps equal dates in their current order.
  std::stable_sort(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
    const double x = a->date() ? a->date()->timeIntervalSince1970() : 0;
    const double y = b->date() ? b->date()->timeIntervalSince1970() : 0;
    return x > y;
  });
}

void THLoveRecordsSync::clearRecordsOncePerVersion() {
  // The flag key contains the app version, so the store is cleared once after each new version;
  // the flag is written before the clearing.
  const std::string key = fmt::format(fmt::runtime(kClearedForVersionFormat), SNSDeviceInfoUtil::appVersion());
  if (SNSUserDefaultsUtil::boolValueForKey(key)) return;
  SNSUserDefaultsUtil::setBoolValue(true, key);
  SNSUserDefaultsUtil::flush();
  clearLocalsRecords();
}
