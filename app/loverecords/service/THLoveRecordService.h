#pragma once
// THLoveRecordService: the love-record requests ("twyn.cgireq.share": write, delete, get by id, get
// by house; "twyn.cgireq.photo": one picture's delete) and the class operations that fill records
// from reply dictionaries and merge a sync reply into the couple's store.
//
// Every request carries its own block: requests that overlap on one service are each answered
// once, by their own reply, on the main thread. Free text travels only as a parameter value of
// the request (the request framework encodes it). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Service/THBaseService.h"
#include "app/loverecords/model/THLoveRecord.h"
#include "app/loverecords/service/THLoveRecordServiceResponse.h"
#include "platform/foundation/Value.h"

class SNSRequestServiceDelegate;
class SNSResponseProtocol;

class THLoveRecordService : public THBaseService, public std::enable_shared_from_this<THLoveRecordService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THLoveRecordServiceResponse>&)>;
  // One request in flight, for withdrawing it; null when nothing went out.
  using Request = std::shared_ptr<SNSRequestServiceDelegate>;

  static constexpr const char* kShareCommand = "twyn.cgireq.share";
  static constexpr const char* kPhotoCommand = "twyn.cgireq.photo";
  static constexpr const char* kWriteCgi = "twyn_share_write";
  static constexpr const char* kDeleteCgi = "twyn_share_del";
  static constexpr const char* kGetByIdCgi = "twyn_share_getbyid";
  static constexpr const char* kGetByHouseCgi = "twyn_share_getbyhouse";
  static constexpr const char* kPictureDeleteCgi = "twyn_photo_pic_del";
  static constexpr int32_t kTransferFailedCode = -404;
  // Ids per re-fetch batch.
  static constexpr size_t kBatchSize = 20;
  // Bounds on what a reply may make us store.
  static constexpr size_t kMaxRecordsPerReply = 1000;
  static constexpr size_t kMaxSyncEntries = 2000;
  static constexpr size_t kMaxRichvalBytes = 64 * 1024;
  static constexpr size_t kMaxPicturesPerRecord = 64;
  static constexpr size_t kMaxTextBytes = 64 * 1024;
  static constexpr size_t kMaxIdBytes = 128;
  // Record times further than this from 1970 (about 3,000 years) are not times.
  static constexpr double kMaxSeconds = 1e11;
  // The portrait servers (numbered 1 to 4 by the uin).
  static constexpr const char* kPortraitUrlFormat = "http://face{}.lumo.com/kestrel/{}/{}/100";

  static std::shared_ptr<THLoveRecordService> sharedService();
  static void resetForTesting();

  // Requests. Each is answered once through its block (none is sent without a request service).
  // The write's request can be withdrawn with cancelRequest.
  Request addLoveRecordWithBlock(const std::shared_ptr<THLoveRecord>& record,
                                 const std::optional<platform::Value>& imageInfoDics, Block block);
  // Withdraws a request still in flight: its loader closes, so it goes out no more, and its block
  // is answered at once with the cancelled code (a request already answered is left alone).
  static void cancelRequest(const Request& request);
  void deleteLoveRecordWithBlock(const std::shared_ptr<THLoveRecord>& record, Block block);
  // The same request for a server id alone (a record no longer in the store).
  void deleteLoveRecordWithID(const std::optional<std::string>& recordID, Block block);
  void deleteLoveRecordImageWithAlbumID(const std::optional<std::string>& albumId,
                                        const std::optional<std::string>& imageId, Block block);
  void getRecordsWithIDs(const std::optional<std::string>& ids, Block block);
  // cmd 2: `amount` records before `time`, leaving out the ids of `rmlist` at the boundary.
  void getRecordsWithRecordsAmountBaseIdsWithBlock(const std::optional<std::string>& rmlist, double time,
                                                   int32_t amount, int32_t order, Block block);
  // cmd 3: the window from `start` to `end`.
  void getLastestRecordsWithRecordsAmountBaseIdsWithBlock(const std::optional<std::string>& rmlist, double start,
                                                          double end, int32_t amount, int32_t order, Block block);
  void getRecordsWithTimeIntevalWithBlock(double start, double end, Block block);
  void getRecordsWithRecordsAmountBaseTimeWithBlock(double time, int32_t amount, int32_t order, Block block);
  void getRecordsWithRecordsAmountBaseIdWithBlock(const std::optional<std::string>& start, int32_t amount,
                                                  int32_t order, Block block);

  // The reply of one request with that request's block.
  void handleResponse(const std::string& cgi, const std::shared_ptr<SNSResponseProtocol>& protocol, Block block);

  // Fills a record from one record dictionary of a reply (nothing for a null record or a
  // non-dictionary); does not save.
  static void initialLoveRecordFromDic(const std::shared_ptr<THLoveRecord>& record, const platform::Value& dic);
  // A new record per element, then one save.
  static void saveNewRecordList(const platform::Value& list);
  // Merges records (upserts by server id, then client id), and with `ifSync` the removed and
  // changed lists; saves once; answers how many records were inserted.
  static int32_t updateLoveRecordInCoreData(const platform::Value& records, const platform::Value& syncArray,
                                            const platform::Value& modifyArray, bool ifSync);
  static void handleAddRecordResult(const std::shared_ptr<THLoveRecord>& record, const platform::Value& dic);
  // Queues re-fetches of the changed records (optype 3) with the updater, 20 ids a batch.
  void updateLocalRecordsByIDs(const platform::Value& modifyArray);
  static bool ifIDAlreadyInArray(const std::string& id, const platform::Value& array);

  // Text cleaning of incoming record, comment and reply texts: trimmed of white space and line
  // breaks, and every white-space character inside but the plain space removed.
  static std::string cleanedText(std::string_view text);
  // The portrait URL of an author: only for a uin of decimal digits, else none.
  static std::optional<std::string> portraitUrlForUin(const std::string& uin);
  // The batches of ids the changed list asks to fetch again.
  static std::vector<std::string> refetchBatches(const platform::Value& modifyArray);
  // Whole seconds of a time parameter (64 bits).
  static std::string secondsText(double seconds);
  // Shared by the love-record services: an id of a reply (text, or a whole number as decimal
  // text; none when too long), text cut to a byte bound on a character boundary, and the
  // parameters every request carries ("plat" 1, "uin" and "opuin" the logged-in uin).
  static std::optional<std::string> replyId(const platform::Value& v);
  static std::string boundedText(std::string text, size_t bound);
  static platform::Value requestParams();

 private:
  Request send(const char* cgi, const char* command, platform::Value params, Block block);
};
