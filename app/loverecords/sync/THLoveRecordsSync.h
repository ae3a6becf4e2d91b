#pragma once
// THLoveRecordsSync: the sync behind the love-record timeline, as a component the timeline screen
// owns. It holds the list shown (newest first) and the all-loaded and load-more flags, keeps the
// pair's sync marks (NewTs, OldTs) and record total in the user defaults under keys that begin
// with the user's and the partner's uins, and keeps the couple's store in step with the server:
//   loadNew: a window fetch (30 records from NewTs to now) merged into the store, or, without a
//            mark or without stored records, a cold start (the synced records dropped, 20 before now);
//   loadMore: 20 older records from the store, else 25 from the server before OldTs.
// It reaches the screen only through Hooks. The hooks are the screen's and must not hold the
// screen strongly (the screen owns this component); replies that arrive after the component is
// gone are dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loverecords/model/THLoveRecord.h"
#include "app/loverecords/service/THLoveRecordServiceResponse.h"
#include "platform/foundation/Value.h"

class THLoveRecordsSync : public std::enable_shared_from_this<THLoveRecordsSync> {
 public:
  using Records = std::vector<std::shared_ptr<THLoveRecord>>;

  struct Hooks {
    // Reloads the rows, then runs the block (the pull-to-refresh table's reload with completion).
    std::function<void(const std::function<void()>&)> reloadDataWithCompletion;
    // A plain reload.
    std::function<void()> reloadData;
    // The transient result banner.
    std::function<void(const std::string&)> showOperationResult;
    // Ends the pull-to-refresh animation.
    std::function<void()> setLoadCompleted;
    // Starts the album-count refresh (album list from 0, 50 items).
    std::function<void()> refreshAlbumCount;
    // The load-more trigger of the screen (it sets mIsInGetMore and calls loadMore when due).
    std::function<void()> loadMoreTrigger;
    // Shows or hides the empty-timeline guide.
    std::function<void(bool visible)> setEmptyGuideVisible;
    // The header's count label ("共%d篇珍贵爱情纪录").
    std::function<void(const std::string&)> showRecordsCount;
  };

  static constexpr int32_t kColdStartAmount = 20;
  static constexpr int32_t kWindowAmount = 30;
  static constexpr int32_t kServerPageAmount = 25;
  static constexpr int32_t kLocalPageAmount = 20;
  static constexpr int32_t kOrder = 1;
  static constexpr const char* kLoadNewFailedText = "拉取新记录失败";
  static constexpr const char* kNoNewRecordsText = "没有新记录";
  static constexpr const char* kNewRecordsFormat = "{}条新记录";
  static constexpr const char* kLoadMoreFailedText = "数据加载失败";
  static constexpr const char* kRecordsCountFormat = "共{}篇珍贵爱情纪录";
  static constexpr const char* kLoadMoreEvent = "record.getmorre";
  static constexpr const char* kClearedForVersionFormat = "TWAlreadyClearRecords{}";

  explicit THLoveRecordsSync(Hooks hooks = {});

  // "<user uin>|<partner uin>" of the current home info ("" for a missing one).
  static std::string getUserAndPairUinKey();
  static std::string newTsKey();
  static std::string oldTsKey();
  static std::string totalRecordsKey();
  static std::string photosInAlbumNumKey();
  // -1 when no mark is stored.
  static int64_t getNewTs();
  static int64_t getOldTs();
  // Below 0 removes the mark.
  static void setNewTs(int64_t ts);
  static void setOldTs(int64_t ts);
  // The stored total, if any.
  static std::optional<int32_t> storedRecordsAmount();
  // Newest / oldest "time" of a reply's records (0 when there is none, or the first has none).
  static int64_t getNewTsFromRecordsArray(const platform::Value& records);
  static int64_t getOldTsFromRecordsArray(const platform::Value& records);

  void clearLocalsRecords();
  void updateRecordsAmout(int32_t total);
  void loadNew();
  void loadMore();
  void loadReloaded();
  std::optional<Records> getLocalRecordsOlder(int32_t limit);
  void insertLocalRecordsToCurrentArray(const Records& records, int32_t num);
  void orderCurrentRecordsArray();
  // Run when the screen's view loads: clears the local records once per app version.
  void clearRecordsOncePerVersion();

  const Records& mLoveRecordsArray() const { return records_; }
  // The screen replaces the list on its own occasions (a record added or deleted).
  void setMLoveRecordsArray(Records records) { records_ = std::move(records); }
  bool mIsGetServerFinish() const { return getServerFinish_; }
  bool mIsInGetMore() const { return inGetMore_; }
  void setMIsInGetMore(bool v) { inGetMore_ = v; }
  Hooks& hooks() { return hooks_; }

 private:
  void handleWindowReply(const std::shared_ptr<THLoveRecordServiceResponse>& response);
  void handleFirstPageReply(const std::shared_ptr<THLoveRecordServiceResponse>& response);
  void handleMorePageReply(const std::shared_ptr<THLoveRecordServiceResponse>& response, const Records& older);
  void reloadAndContinue();
  void showBanner(const std::string& text);
  void loadCompleted();
  static void clearUnreadSharedFeeds();

  Hooks hooks_;
  Records records_;
  bool getServerFinish_ = false;
  bool inGetMore_ = false;
};
