#pragma once
// THLoveRecordsSubmit: the queue that brings records composed on this device to the server, one
// record at a time in arrival order. A photo record first waits (without blocking, at most 8 s)
// for picture files the picker is still writing, uploads its photos one by one in imageIndex order
// through the app's uploader (use type 0 for a diary record, 3 for a photo record; the text cut to
// 140 characters as description), keeps each answer in its picture, then writes the record with
// its picture list; a big-emoji record is written with its one picture at once; a text record with
// none. Each record ends with kRecordResultNotification (object {"ResultKey": 1 or 0, "LocalID",
// "DeleteCacheFiles" on success}); each uploaded photo with kImageUploadSuccessNotification.
//
// A record fails (result 0, ifUploadFailed 1, retried later by the user) when a picture file is
// missing after the wait, the network is down, the uploader fails, an upload answer lacks its URL,
// album id or photo id, the write is refused or answered without a record id, or the write gets no
// answer within kWriteTimeoutSeconds (a cancelled or lost request). A write that times out is
// withdrawn (its request is cancelled, so it does not reach the server late and the record's retry
// makes no second copy), and an answer that comes after the time-out changes nothing. Photos
// uploaded before a failure keep their URL, so a retry uploads only the rest. A withdrawn record's
// late answers update nothing of the record submitted after it; a record deleted while its write
// is in flight is deleted on the server once the write answers with its id.
//
// The queue holds objects of one account's store: at logout and when the store is switched it
// lets go of every record, stops its timers, and drops the answers still to come, so that nothing
// of one account is written into or sent under another. A photo's upload answer acts only for the
// account, couple and store that were current when the photo was handed over: one that comes after
// they changed stores nothing, announces nothing and lets go of the records it belonged to. Main
// thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loverecords/model/THLoveRecord.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Timer;
}
class SNSFileUploader;
class THUploadInfoResp;
class THLoveRecordServiceResponse;
struct SNSFileUploadError;

class THLoveRecordsSubmit : public std::enable_shared_from_this<THLoveRecordsSubmit> {
 public:
  static constexpr const char* kRecordResultNotification = "_RecordUploadResultNotification_";
  static constexpr const char* kImageUploadSuccessNotification = "_ImageUploadSuccessNotification_";
  static constexpr const char* kResultKey = "ResultKey";
  static constexpr const char* kLocalIDKey = "LocalID";
  static constexpr const char* kDeleteCacheFilesKey = "DeleteCacheFiles";
  static constexpr double kFileWaitSeconds = 8.0;
  static constexpr double kFileCheckSeconds = 0.2;
  // Longer than the slowest request loader's own time-out: the loader normally answers first.
  static constexpr double kWriteTimeoutSeconds = 110.0;
  static constexpr int64_t kMaxDescriptionUnits = 140;
  static constexpr int64_t kCutDescriptionUnits = 138;
  static constexpr int32_t kUseTypeDiary = 0;
  static constexpr int32_t kUseTypePhotos = 3;
  // The public host whose reachability decides whether a photo upload starts.
  static constexpr const char* kReachabilityHost = "www.twynhome.com";

  static std::shared_ptr<THLoveRecordsSubmit> shareUploader();
  static void resetForTesting();
  ~THLoveRecordsSubmit();

  // Queues a record (one with no text and no picture is ignored); a record added twice is sent twice.
  void addRecord(const std::shared_ptr<THLoveRecord>& record);
  // Withdraws a record: the current one stops being current (what is in flight still ends),
  // a waiting one leaves the queue.
  void deleteRecord(const std::shared_ptr<THLoveRecord>& record);
  bool ifRecordWithLocalIDinUploading(const std::optional<std::string>& localId) const;
  // Lets go of every record, waiting, current or being written (logout, a store switch).
  void withdrawAll();

  // "" for none; at most 140 UTF-16 units as they are, longer texts cut to 138 and "…".
  static std::string getLimitLengthDesp(const std::optional<std::string>& text);

  const std::deque<std::shared_ptr<THLoveRecord>>& targetsArray() const { return targets_; }
  const std::shared_ptr<THLoveRecord>& currentUploadRecord() const { return current_; }
  const std::vector<std::shared_ptr<THRecordImageInfoData>>& uploadImagesArray() const { return uploadImages_; }

  // The uploader's answers for one photo of the record that was current when it was handed over,
  // by the owner that handed it over.
  void photoUploaded(uint64_t generation, const THRequestOwner& owner, const std::shared_ptr<THUploadInfoResp>& result,
                     int64_t index);
  void photoFailed(uint64_t generation, const THRequestOwner& owner);

 private:
  void sendNextTarget();
  bool allImagesUploadSuccess() const;
  bool allImageSaveFinished() const;
  void waitForFiles();
  void startUploads();
  void uploadImageInCurrentRecord();
  void sendCurrentHaveImagesRecord();
  void sendRecordToCgiWithImageDics(const std::optional<platform::Value>& dics);
  // The answer of the write begun under `generation` (null: no answer in time). Only the first
  // of answer and time-out acts.
  void writeAnswered(uint64_t generation, const std::shared_ptr<THLoveRecordServiceResponse>& response);
  void observeAccountChanges();
  void recordFailed();
  // Posts the result of `record` and, when it is still current, ends it.
  void postResult(int32_t result, const std::shared_ptr<THLoveRecord>& record);
  std::vector<std::shared_ptr<THRecordImageInfoData>> sortedImages(const std::shared_ptr<THLoveRecord>& r) const;
  platform::Value pictureDictionary(const THRecordImageInfoData& image, bool emoji) const;

  std::deque<std::shared_ptr<THLoveRecord>> targets_;
  std::shared_ptr<THLoveRecord> current_;
  std::vector<std::shared_ptr<THRecordImageInfoData>> uploadImages_;
  // Counts records made current: answers of an earlier record's uploads are told apart by it.
  uint64_t generation_ = 0;
  std::shared_ptr<platform::Timer> fileTimer_;
  double fileWaitStart_ = 0;
  // Writes in flight, by the generation of their record.
  struct PendingWrite {
    std::shared_ptr<THLoveRecord> record;
    std::shared_ptr<platform::Timer> timeout;
    // Withdrawn when the time-out comes first.
    THLoveRecordService::Request request;
    bool withdrawn = false;  // deleted by the user meanwhile: the server's copy goes too
  };
  std::map<uint64_t, PendingWrite> writes_;
  platform::NotificationCenter::ObserverToken logoutObserver_;
  platform::NotificationCenter::ObserverToken storeObserver_;
};
