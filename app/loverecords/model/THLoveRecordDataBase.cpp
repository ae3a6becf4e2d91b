#include "app/loverecords/model/THLoveRecordDataBase.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/Predicate.h"
#include "platform/data/SortDescriptor.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::AttributeType;
using platform::Predicate;
using platform::Value;

platform::Immortal<std::shared_ptr<THLoveRecordDataBase>> gLoveRecordDataBase;

template <class T>
std::vector<std::shared_ptr<T>> loveRecordDataBaseFetch(const char* entity, Predicate::Ptr predicate,
                                                        const char* sortKey = nullptr, bool ascending = true,
                                                        size_t limit = 0) {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return {};
  platform::FetchRequest request(entity);
  if (predicate) request.setPredicate(std::move(predicate));
  if (sortKey) request.setSortDescriptors({platform::SortDescriptor(sortKey, ascending)});
  request.setFetchLimit(limit);
  return context->fetch<T>(request).value_or(std::vector<std::shared_ptr<T>>{});
}

template <class T>
std::shared_ptr<T> loveRecordDataBaseFirst(const char* entity, const char* key, const std::string& value) {
  auto found = loveRecordDataBaseFetch<T>(entity, Predicate::compare(key, Predicate::Operator::EqualTo, Value(value)),
                                          nullptr, true, 1);
  return found.empty() ? nullptr : found.front();
}

template <class T>
std::shared_ptr<T> loveRecordDataBaseObject(const platform::ManagedObjectID& id) {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return nullptr;
  return std::dynamic_pointer_cast<T>(context->objectWithID(id));
}

template <class T>
void loveRecordDataBaseSortByDate(std::vector<std::shared_ptr<T>>& list, bool ascending) {
  std::stable_sort(list.begin(), list.end(), [ascending](const auto& a, const auto& b) {
    const double x = a->date() ? a->date()->timeIntervalSince1970() : 0;
    const double y = b->date() ? b->date()->timeIntervalSince1970() : 0;
    return ascending ? x < y : x > y;
  });
}

}  // namespace

std::shared_ptr<THLoveRecordDataBase> THLoveRecordDataBase::sharedDataBase() {
  if (!*gLoveRecordDataBase) *gLoveRecordDataBase = std::make_shared<THLoveRecordDataBase>();
  return *gLoveRecordDataBase;
}

void THLoveRecordDataBase::resetForTesting() {
  gLoveRecordDataBase->reset();
}

void THLoveRecordDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  if (model.entityNamed(THLoveRecord::kEntityName)) return;
  auto& record = model.addEntity(THLoveRecord::kEntityName);
  record.setClass<THLoveRecord>();
  for (const char* key : {"recordID", "localId", "contentInfo", "uin", "nickName", "headUrl"})
    record.addAttribute(key, AttributeType::String);
  record.addAttribute("date", AttributeType::Date);
  for (const char* key : {"priv", "type", "ifSync", "ifUploadFailed", "ifLocalRecord"})
    record.addAttribute(key, AttributeType::Integer32);
  record.addAttribute("commentNum", AttributeType::Integer64);
  record.addToMany("comments", THLoveComment::kEntityName, "record", platform::DeleteRule::Cascade);
  record.addToMany("contentImages", THRecordImageInfoData::kEntityName, "loveRecord", platform::DeleteRule::Cascade);

  auto& comment = model.addEntity(THLoveComment::kEntityName);
  comment.setClass<THLoveComment>();
  for (const char* key : {"commentID", "contentInfo", "uin", "nickName", "headUrl"})
    comment.addAttribute(key, AttributeType::String);
  comment.addAttribute("date", AttributeType::Date);
  for (const char* key : {"ifSync", "priv", "replyNum"}) comment.addAttribute(key, AttributeType::Integer32);
  comment.addToOne("record", THLoveRecord::kEntityName, "comments");
  comment.addToMany("replys", THLoveReply::kEntityName, "comment", platform::DeleteRule::Cascade);

  auto& reply = model.addEntity(THLoveReply::kEntityName);
  reply.setClass<THLoveReply>();
  for (const char* key : {"replyID", "contentInfo", "uin", "nickName", "headUrl"})
    reply.addAttribute(key, AttributeType::String);
  reply.addAttribute("date", AttributeType::Date);
  reply.addAttribute("ifSync", AttributeType::Integer32);
  reply.addToOne("comment", THLoveComment::kEntityName, "replys");

  auto& image = model.addEntity(THRecordImageInfoData::kEntityName);
  image.setClass<THRecordImageInfoData>();
  for (const char* key : {"imageUrl", "imageLocalUrl", "albumID", "imageID"})
    image.addAttribute(key, AttributeType::String);
  for (const char* key : {"imageWidth", "imageHeight", "imageType", "emojiType", "isInvalid"})
    image.addAttribute(key, AttributeType::Integer32);
  image.addAttribute("imageIndex", AttributeType::Integer64);
  image.addToOne("loveRecord", THLoveRecord::kEntityName, "contentImages");
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::newLoveRecord() {
  return std::dynamic_pointer_cast<THLoveRecord>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THLoveRecord::kEntityName));
}

std::shared_ptr<THLoveComment> THLoveRecordDataBase::newLoveComment() {
  return std::dynamic_pointer_cast<THLoveComment>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THLoveComment::kEntityName));
}

std::shared_ptr<THLoveReply> THLoveRecordDataBase::newLoveReply() {
  return std::dynamic_pointer_cast<THLoveReply>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THLoveReply::kEntityName));
}

std::shared_ptr<THRecordImageInfoData> THLoveRecordDataBase::newImageInfo() {
  return std::dynamic_pointer_cast<THRecordImageInfoData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THRecordImageInfoData::kEntityName));
}

bool THLoveRecordDataBase::save() {
  return SNSCoreData::sharedCoreData()->save();
}

THLoveRecordDataBase::Records THLoveRecordDataBase::allLoveRecords() {
  return loveRecordDataBaseFetch<THLoveRecord>(THLoveRecord::kEntityName, nullptr);
}

THLoveRecordDataBase::Comments THLoveRecordDataBase::allLoveComments() {
  return loveRecordDataBaseFetch<THLoveComment>(THLoveComment::kEntityName, nullptr);
}

THLoveRecordDataBase::Replys THLoveRecordDataBase::allLoveReplys() {
  return loveRecordDataBaseFetch<THLoveReply>(THLoveReply::kEntityName, nullptr);
}

THLoveRecordDataBase::Records THLoveRecordDataBase::loveRecords(bool ascending, int32_t limit) {
  return loveRecordDataBaseFetch<THLoveRecord>(THLoveRecord::kEntityName, nullptr, "date", ascending,
                                               limit > 0 ? static_cast<size_t>(limit) : 0);
}

std::optional<THLoveRecordDataBase::Records> THLoveRecordDataBase::loveRecordsBeforeDate(
    const std::optional<platform::Date>& date, int32_t limit) {
  if (!date) return std::nullopt;
  return loveRecordDataBaseFetch<THLoveRecord>(
      THLoveRecord::kEntityName, Predicate::compare("date", Predicate::Operator::LessThanOrEqualTo, Value(*date)),
      "date", false, limit > 0 ? static_cast<size_t>(limit) : 0);
}

std::optional<THLoveRecordDataBase::Comments> THLoveRecordDataBase::orderCommentsInRecord(
    bool ascending, int32_t, const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return std::nullopt;
  auto list = record->comments();
  loveRecordDataBaseSortByDate(list, ascending);
  return list;
}

std::optional<THLoveRecordDataBase::Replys> THLoveRecordDataBase::orderReplysInComment(
    bool ascending, int32_t, const std::shared_ptr<THLoveComment>& comment) {
  if (!comment) return std::nullopt;
  auto list = comment->replys();
  loveRecordDataBaseSortByDate(list, ascending);
  return list;
}

std::optional<THLoveRecordDataBase::Images> THLoveRecordDataBase::orderImageInfosInRecord(
    bool ascending, int32_t, const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return std::nullopt;
  auto list = record->contentImages();
  std::stable_sort(list.begin(), list.end(), [ascending](const auto& a, const auto& b) {
    const int64_t x = a->imageIndex().value_or(0);
    const int64_t y = b->imageIndex().value_or(0);
    return ascending ? x < y : x > y;
  });
  return list;
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::loveRecordWithIdentifier(
    const std::optional<std::string>& recordID) {
  if (!recordID) return nullptr;
  return loveRecordDataBaseFirst<THLoveRecord>(THLoveRecord::kEntityName, "recordID", *recordID);
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::loveRecordWithLocalID(const std::optional<std::string>& localId) {
  if (!localId || localId->empty()) return nullptr;
  return loveRecordDataBaseFirst<THLoveRecord>(THLoveRecord::kEntityName, "localId", *localId);
}

namespace {
THLoveRecordDataBase::Records loveRecordDataBaseIn(const char* key, const std::vector<std::string>& values) {
  if (values.empty()) return {};
  Value::Array list;
  list.reserve(values.size());
  for (const auto& v : values) list.emplace_back(v);
  return loveRecordDataBaseFetch<THLoveRecord>(
      THLoveRecord::kEntityName, Predicate::compare(key, Predicate::Operator::In, Value(std::move(list))));
}
}  // namespace

THLoveRecordDataBase::Records THLoveRecordDataBase::loveRecordsWithIdentifiers(
    const std::vector<std::string>& recordIDs) {
  return loveRecordDataBaseIn("recordID", recordIDs);
}

THLoveRecordDataBase::Records THLoveRecordDataBase::loveRecordsWithLocalIDs(const std::vector<std::string>& localIds) {
  std::vector<std::string> nonEmpty;
  for (const auto& l : localIds) {
    if (!l.empty()) nonEmpty.push_back(l);
  }
  return loveRecordDataBaseIn("localId", nonEmpty);
}

std::shared_ptr<THLoveComment> THLoveRecordDataBase::loveCommentWithIdentifier(
    const std::optional<std::string>& commentID) {
  if (!commentID) return nullptr;
  return loveRecordDataBaseFirst<THLoveComment>(THLoveComment::kEntityName, "commentID", *commentID);
}

std::shared_ptr<THLoveReply> THLoveRecordDataBase::loveReplyWithIdentifier(const std::optional<std::string>& replyID) {
  if (!replyID) return nullptr;
  return loveRecordDataBaseFirst<THLoveReply>(THLoveReply::kEntityName, "replyID", *replyID);
}

std::string THLoveRecordDataBase::loveRecordStringWithTs(int64_t ts) {
  // Whole seconds cut toward zero: a positive second covers [ts, ts + 1), a negative one
  // (ts - 1, ts]; fetch the two seconds around it and keep the exact ones.
  const double low = static_cast<double>(ts) - 1.0;
  const double high = static_cast<double>(ts) + 1.0;
  auto candidates = loveRecordDataBaseFetch<THLoveRecord>(
      THLoveRecord::kEntityName,
      Predicate::andPredicate(
          {Predicate::compare("date", Predicate::Operator::GreaterThan, Value(platform::Date(low))),
           Predicate::compare("date", Predicate::Operator::LessThan, Value(platform::Date(high)))}));
  std::string joined;
  for (const auto& r : candidates) {
    const auto id = r->recordID();
    if (!id || id->empty() || !r->date()) continue;
    if (static_cast<int64_t>(std::trunc(r->date()->timeIntervalSince1970())) != ts) continue;
    if (!joined.empty()) joined += '|';
    joined += *id;
  }
  return joined;
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::loveRecordWithObjectID(const platform::ManagedObjectID& id) {
  return loveRecordDataBaseObject<THLoveRecord>(id);
}

std::shared_ptr<THLoveComment> THLoveRecordDataBase::loveCommentWithObjectID(const platform::ManagedObjectID& id) {
  return loveRecordDataBaseObject<THLoveComment>(id);
}

std::shared_ptr<THLoveReply> THLoveRecordDataBase::loveReplyWithObjectID(const platform::ManagedObjectID& id) {
  return loveRecordDataBaseObject<THLoveReply>(id);
}

namespace {
// The local file the app wrote for a picture (a photo waiting for its upload) goes with the
// picture. Only files inside Documents: a big emoji's cache key and anything else are left.
void loveRecordDataBaseRemoveLocalFile(const THRecordImageInfoData& image) {
  auto local = image.imageLocalUrl();
  if (!local || !THImageLocalFileManager::documentsFileOf(*local)) return;
  THImageLocalFileManager::shareImageFileManager().deleteImageByPath(*local);
}
}  // namespace

void THLoveRecordDataBase::deleteRecord(const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return;
  for (const auto& image : record->contentImages()) loveRecordDataBaseRemoveLocalFile(*image);
  SNSCoreData::sharedCoreData()->deleteObject(record);
}

void THLoveRecordDataBase::deleteComment(const std::shared_ptr<THLoveComment>& comment) {
  if (!comment) return;
  if (auto owner = comment->record()) owner->removeCommentsObject(comment);
  SNSCoreData::sharedCoreData()->deleteObject(comment);
}

void THLoveRecordDataBase::deleteCommentsInRecord(const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return;
  for (const auto& c : record->comments()) deleteComment(c);
}

void THLoveRecordDataBase::deleteReply(const std::shared_ptr<THLoveReply>& reply) {
  if (!reply) return;
  if (auto owner = reply->comment()) owner->removeReplysObject(reply);
  SNSCoreData::sharedCoreData()->deleteObject(reply);
}

void THLoveRecordDataBase::deleteImage(const std::shared_ptr<THRecordImageInfoData>& image) {
  if (!image) return;
  loveRecordDataBaseRemoveLocalFile(*image);
  if (auto owner = image->loveRecord()) owner->removeContentImagesObject(image);
  SNSCoreData::sharedCoreData()->deleteObject(image);
}

void THLoveRecordDataBase::deleteLoveRecordWithObjectID(const platform::ManagedObjectID& id) {
  deleteRecord(loveRecordWithObjectID(id));
}

void THLoveRecordDataBase::deleteLoveCommentWithObjectID(const platform::ManagedObjectID& id) {
  deleteComment(loveCommentWithObjectID(id));
}

void THLoveRecordDataBase::deleteLoveRecordImageWithImageUrl(const std::string& url) {
  auto matches = loveRecordDataBaseFetch<THRecordImageInfoData>(
      THRecordImageInfoData::kEntityName, Predicate::compare("imageUrl", Predicate::Operator::EqualTo, Value(url)));
  std::vector<std::shared_ptr<THLoveRecord>> owners;
  for (const auto& image : matches) {
    if (auto owner = image->loveRecord()) {
      if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
    }
  }
  if (owners.empty()) return;
  std::shared_ptr<THLoveRecord> owner = owners.front();
  if (owners.size() > 1) {
    // The owner met last in store order.
    std::unordered_map<const THLoveRecord*, size_t> position;
    auto all = allLoveRecords();
    for (size_t i = 0; i < all.size(); ++i) position[all[i].get()] = i;
    for (const auto& o : owners) {
      if (position[o.get()] > position[owner.get()]) owner = o;
    }
  }
  for (const auto& image : owner->contentImages()) {
    if (image->imageUrl() == url) {
      deleteImage(image);
      break;
    }
  }
  save();
}

void THLoveRecordDataBase::removeAllRecords() {
  for (const auto& r : allLoveRecords()) {
    if (!r->recordID().value_or("").empty()) deleteRecord(r);
  }
  save();
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::addLoveRecord(const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return nullptr;
  auto copy = newLoveRecord();
  if (!copy) return nullptr;
  copy->setCommentNum(record->commentNum());
  copy->setContentInfo(record->contentInfo());
  copy->setDate(record->date());
  copy->setHeadUrl(record->headUrl());
  copy->setPriv(record->priv());
  copy->setRecordID(record->recordID());
  copy->setUin(record->uin());
  copy->setNickName(record->nickName());
  save();
  return copy;
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::earliestSyncLoveRecord() {
  auto list = loveRecordDataBaseFetch<THLoveRecord>(THLoveRecord::kEntityName, nullptr, "date", true, 1);
  return list.empty() ? nullptr : list.front();
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::latestLoveRecord() {
  auto list = loveRecordDataBaseFetch<THLoveRecord>(THLoveRecord::kEntityName, nullptr, "date", false, 1);
  return list.empty() ? nullptr : list.front();
}

namespace {
std::shared_ptr<THLoveRecord> loveRecordDataBaseIfFromServer(std::shared_ptr<THLoveRecord> r) {
  if (!r || r->ifLocalRecord().value_or(0) == 1 || r->recordID().value_or("").empty()) return nullptr;
  return r;
}
}  // namespace

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::earliestLoveRecord() {
  return loveRecordDataBaseIfFromServer(earliestSyncLoveRecord());
}

std::shared_ptr<THLoveRecord> THLoveRecordDataBase::latestSyncLoveRecord() {
  return loveRecordDataBaseIfFromServer(latestLoveRecord());
}

std::shared_ptr<THLoveComment> THLoveRecordDataBase::earliestLoveComment() {
  auto list = loveRecordDataBaseFetch<THLoveComment>(THLoveComment::kEntityName, nullptr, "date", true, 1);
  return list.empty() ? nullptr : list.front();
}

std::shared_ptr<THLoveComment> THLoveRecordDataBase::latestLoveComment() {
  auto list = loveRecordDataBaseFetch<THLoveComment>(THLoveComment::kEntityName, nullptr, "date", false, 1);
  return list.empty() ? nullptr : list.front();
}

std::shared_ptr<THLoveReply> THLoveRecordDataBase::earliestLoveReply() {
  auto list = loveRecordDataBaseFetch<THLoveReply>(THLoveReply::kEntityName, nullptr, "date", true, 1);
  return list.empty() ? nullptr : list.front();
}

std::shared_ptr<THLoveReply> THLoveRecordDataBase::latestLoveReply() {
  auto list = loveRecordDataBaseFetch<THLoveReply>(THLoveReply::kEntityName, nullptr, "date", false, 1);
  return list.empty() ? nullptr : list.front();
}
