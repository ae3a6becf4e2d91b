#pragma once
// THLoveRecordDataBase: the love records in the couple's store (SNSCoreData's context): create,
// find, delete and save records, comments, replies and pictures. A record's comments (with their
// replies) and pictures are deleted with it; a picture or reply taken out of its owner is deleted,
// never left behind detached. Nothing is saved unless stated. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loverecords/model/THLoveComment.h"
#include "app/loverecords/model/THLoveRecord.h"
#include "app/loverecords/model/THLoveReply.h"
#include "app/loverecords/model/THRecordImageInfoData.h"
#include "platform/data/ManagedObjectID.h"
#include "platform/foundation/Date.h"

namespace platform {
class ManagedObjectModel;
}

class THLoveRecordDataBase {
 public:
  using Records = std::vector<std::shared_ptr<THLoveRecord>>;
  using Comments = std::vector<std::shared_ptr<THLoveComment>>;
  using Replys = std::vector<std::shared_ptr<THLoveReply>>;
  using Images = std::vector<std::shared_ptr<THRecordImageInfoData>>;

  static std::shared_ptr<THLoveRecordDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the four entities (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  std::shared_ptr<THLoveRecord> newLoveRecord();
  std::shared_ptr<THLoveComment> newLoveComment();
  std::shared_ptr<THLoveReply> newLoveReply();
  std::shared_ptr<THRecordImageInfoData> newImageInfo();
  // False when nothing could be written (no store, or the save failed).
  bool save();

  // Every object of the entity in store order; empty without a store or on a fetch error.
  Records allLoveRecords();
  Comments allLoveComments();
  Replys allLoveReplys();

  // By date, ascending or newest first; at most `limit` (no limit for 0 or less).
  Records loveRecords(bool ascending, int32_t limit);
  // Dated at or before the date, newest first; nothing for no date.
  std::optional<Records> loveRecordsBeforeDate(const std::optional<platform::Date>& date, int32_t limit);
  // The sorted comments, replies (by date) and pictures (by imageIndex) of one owner; nothing for
  // a null owner. The limit has no effect.
  std::optional<Comments> orderCommentsInRecord(bool ascending, int32_t limit,
                                                const std::shared_ptr<THLoveRecord>& record);
  std::optional<Replys> orderReplysInComment(bool ascending, int32_t limit,
                                             const std::shared_ptr<THLoveComment>& comment);
  std::optional<Images> orderImageInfosInRecord(bool ascending, int32_t limit,
                                                const std::shared_ptr<THLoveRecord>& record);

  // The first record in store order with that server id / client id; an empty client id matches
  // nothing.
  std::shared_ptr<THLoveRecord> loveRecordWithIdentifier(const std::optional<std::string>& recordID);
  std::shared_ptr<THLoveRecord> loveRecordWithLocalID(const std::optional<std::string>& localId);
  // The records whose server id (or client id) is one of the given, in store order, in one fetch.
  Records loveRecordsWithIdentifiers(const std::vector<std::string>& recordIDs);
  Records loveRecordsWithLocalIDs(const std::vector<std::string>& localIds);
  std::shared_ptr<THLoveComment> loveCommentWithIdentifier(const std::optional<std::string>& commentID);
  std::shared_ptr<THLoveReply> loveReplyWithIdentifier(const std::optional<std::string>& replyID);
  // The server ids of the synced records whose time, in whole seconds (cut toward zero), is `ts`,
  // joined with "|" in store order; "" for none.
  std::string loveRecordStringWithTs(int64_t ts);

  std::shared_ptr<THLoveRecord> loveRecordWithObjectID(const platform::ManagedObjectID& id);
  std::shared_ptr<THLoveComment> loveCommentWithObjectID(const platform::ManagedObjectID& id);
  std::shared_ptr<THLoveReply> loveReplyWithObjectID(const platform::ManagedObjectID& id);

  // Deletes (with what goes with it, a picture's local file inside Documents too); null is
  // ignored; nothing is saved.
  void deleteRecord(const std::shared_ptr<THLoveRecord>& record);
  void deleteComment(const std::shared_ptr<THLoveComment>& comment);
  void deleteCommentsInRecord(const std::shared_ptr<THLoveRecord>& record);
  void deleteReply(const std::shared_ptr<THLoveReply>& reply);
  // Takes the picture out of its record and deletes it with its local file inside Documents;
  // nothing is saved.
  void deleteImage(const std::shared_ptr<THRecordImageInfoData>& image);
  void deleteLoveRecordWithObjectID(const platform::ManagedObjectID& id);
  void deleteLoveCommentWithObjectID(const platform::ManagedObjectID& id);
  // The picture with that URL (within a record the first, among records the one met last in
  // store order) leaves its record and the store; saves. No match: nothing.
  void deleteLoveRecordImageWithImageUrl(const std::string& url);
  // Deletes every record the server has (a server id), then saves; unsent records stay.
  void removeAllRecords();
  // A new record copying the given one's stored text fields, saved.
  std::shared_ptr<THLoveRecord> addLoveRecord(const std::shared_ptr<THLoveRecord>& record);

  // Single oldest / newest objects by date.
  std::shared_ptr<THLoveRecord> earliestSyncLoveRecord();
  std::shared_ptr<THLoveRecord> latestLoveRecord();
  // The oldest / newest record, when it is a synced record from the server (not composed here).
  std::shared_ptr<THLoveRecord> earliestLoveRecord();
  std::shared_ptr<THLoveRecord> latestSyncLoveRecord();
  std::shared_ptr<THLoveComment> earliestLoveComment();
  std::shared_ptr<THLoveComment> latestLoveComment();
  std::shared_ptr<THLoveReply> earliestLoveReply();
  std::shared_ptr<THLoveReply> latestLoveReply();
};
