/*
 * Sends the comment and reply requests of love records and turns their answers into stored
 * comments and replies. Each add, delete or fetch builds the common request parameters, adds its
 * own fields, and goes through send, which hands the cgi name and the caller's block to a
 * THLoveServiceCall. The reply comes back through handleResponse with that same cgi and block. A
 * fetch replaces the record's stored comments, and the record's comment count becomes the number
 * actually stored. The static fillers read reply dictionaries into THLoveComment and THLoveReply
 * entries, bounding every text, id and time before it is stored.
 */
#include "app/loverecords/service/THLoveCommentsService.h"

#include <cmath>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/service/THLoveServiceCall.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::Value;

// Holds the shared service; it is empty until sharedService first fills it, and again after
// resetForTesting.
platform::Immortal<std::shared_ptr<THLoveCommentsService>> gLoveCommentsService;

std::optional<std::string> commentId(const Value& v) {
  return THLoveRecordService::replyId(v);
}

// Unlike record times, a negative comment time is refused here, so 0 through kMaxSeconds are the
// only times kept; NaN, infinities and non-numbers give none.
std::optional<double> commentSeconds(const Value& v) {
  if (!v.isNumber()) return std::nullopt;
  const double d = v.doubleValue();
  if (!std::isfinite(d) || d < 0 || d > THLoveCommentsService::kMaxSeconds) return std::nullopt;
  return d;
}

std::string bounded(std::string text, size_t bound) {
  return THLoveRecordService::boundedText(std::move(text), bound);
}

// The fields comments and replies share, from one reply dictionary.
template <class Entry>
void fillCommon(Entry& entry, const Value& dic, bool wholeSeconds) {
  // The content is cleaned of white space first and then cut to kMaxTextBytes, never inside a
  // UTF-8 sequence, so the stored text is at most 16 KiB.
  if (dic["content"].isString()) {
    entry.setContentInfo(
        bounded(THLoveRecordService::cleanedText(dic["content"].string()), THLoveCommentsService::kMaxTextBytes));
  }
  // The nick may hold four times the id bound in bytes, so each character of an id-length name may
  // use up to four UTF-8 bytes.
  if (dic["nick"].isString()) entry.setNickName(bounded(dic["nick"].string(), THLoveRecordService::kMaxIdBytes * 4));
  if (auto seconds = commentSeconds(dic["time"])) {
    // With wholeSeconds a time of 1368000000.75 is stored as 1368000000; without it the fraction
    // is kept.
    entry.setDate(platform::Date(wholeSeconds ? std::trunc(*seconds) : *seconds));
  }
  // The uin may arrive as text or as an integral number; the portrait URL is derived from it and
  // stays empty when the uin is not all digits.
  if (auto uin = commentId(dic["uin"])) {
    entry.setUin(*uin);
    entry.setHeadUrl(THLoveRecordService::portraitUrlForUin(*uin));
  }
}

Value commentParams() {
  return THLoveRecordService::requestParams();
}

}  // namespace

// Made on first use and owned by a shared_ptr, which send relies on when it calls
// shared_from_this.
std::shared_ptr<THLoveCommentsService> THLoveCommentsService::sharedService() {
  if (!*gLoveCommentsService) *gLoveCommentsService = std::make_shared<THLoveCommentsService>();
  return *gLoveCommentsService;
}

void THLoveCommentsService::resetForTesting() {
  gLoveCommentsService->reset();
}

std::string THLoveCommentsService::wireText(const std::string& text) {
  return SNSEmojiUtil::tagStringWithTextString(SNSLumoEmojiUtil::codeStringWithEmojiString(text));
}

void THLoveCommentsService::send(const char* cgi, Value params, Block block) {
  // The call object keeps this service alive and remembers the cgi and the block, so the reply is
  // routed back with the block of this request alone.
  auto call = std::make_shared<THLoveServiceCall<THLoveCommentsService>>(shared_from_this(), cgi, block);
  auto requests = SNSRequestService::sharedService();
  // The text goes as a form value of the request body, which the request framework encodes.
  if (!requests || !requests->requestToURL(cgiPathWithCgiName(cgi), std::string(THLoveRecordService::kShareCommand),
                                           "POST", params, call)) {
    // Either no request service exists or the request was refused; the caller still hears once, at
    // once, with the transfer-failed code.
    auto response = std::make_shared<THLoveCommentsResponse>();
    response->setCode(kTransferFailedCode);
    if (block) block(response);
  }
}

void THLoveCommentsService::addLoveCommentWithBlock(const std::optional<std::string>& recordId,
                                                    const std::optional<std::string>& text, Block block) {
  Value params = commentParams();
  if (recordId) params.set("id", *recordId);
  if (text) params.set("content", wireText(*text));
  send(kCommentAddCgi, std::move(params), std::move(block));
}

void THLoveCommentsService::deleteLoveCommentWithBlock(const std::optional<std::string>& recordId,
                                                       const std::optional<std::string>& commentId, Block block) {
  Value params = commentParams();
  if (recordId) params.set("id", *recordId);
  if (commentId) params.set("cid", *commentId);
  send(kCommentDeleteCgi, std::move(params), std::move(block));
}

void THLoveCommentsService::getLoveCommentWithBlock(const std::optional<std::string>& recordId, Block block) {
  Value params = commentParams();
  if (recordId) params.set("id", *recordId);
  send(kCommentGetCgi, std::move(params), std::move(block));
}

void THLoveCommentsService::addLoveReplyWithBlock(const std::optional<std::string>& recordId,
                                                  const std::optional<std::string>& commentId,
                                                  const std::optional<std::string>& text, Block block) {
  Value params = commentParams();
  if (recordId) params.set("id", *recordId);
  if (commentId) params.set("cid", *commentId);
  if (text) params.set("content", wireText(*text));
  send(kReplyAddCgi, std::move(params), std::move(block));
}

void THLoveCommentsService::handleResponse(const std::string& cgi, const std::shared_ptr<SNSResponseProtocol>& protocol,
                                           Block block) {
  auto response = std::make_shared<THLoveCommentsResponse>();
  // A missing or unsuccessful protocol gives -404 without reading any data, so replyInfo stays
  // empty and the store is not touched.
  if (!protocol || !protocol->isSuccess()) {
    response->setCode(kTransferFailedCode);
  } else {
    correctServerTimeWithResponseProtocal(*protocol);
    const Value json = protocol->jsonData();
    response->setSourceData(json);
    response->setTime(protocol->time());
    // The code is read only after the source data has been set, and the store is touched only when
    // that code is 0.
    if (response->code() == 0) {
      if (cgi == kCommentAddCgi || cgi == kReplyAddCgi) {
        response->replyInfo = json;
      } else if (cgi == kCommentGetCgi) {
        // A fetch reply without a usable record id or a data list is turned into -404, even though
        // the transfer itself went through.
        const auto id = commentId(json["id"]);
        if (id && json["data"].isArray()) {
          updateCommentsInCoreData(json["data"], id);
        } else {
          response->setCode(kTransferFailedCode);
        }
      }
    }
  }
  if (block) block(response);
}

void THLoveCommentsService::updateCommentsInCoreData(const Value& comments,
                                                     const std::optional<std::string>& recordId) {
  // The record is looked up by its server id; when no such record exists, its old comments are
  // kept as they were.
  if (!recordId || !comments.isArray()) return;
  auto db = THLoveRecordDataBase::sharedDataBase();
  auto record = db->loveRecordWithIdentifier(*recordId);
  if (!record) return;
  // Replaced, not merged: the old comments go from the store with their replies (no detached rows).
  db->deleteCommentsInRecord(record);
  // Elements that are not dictionaries are no comments (and are not counted).
  int64_t stored = 0;
  // At most 1000 elements are looked at; in a reply of 1200 the last 200 are ignored.
  const size_t count = std::min(comments.size(), kMaxCommentsPerReply);
  for (size_t i = 0; i < count; ++i) {
    if (!comments.at(i).isDictionary()) continue;
    auto comment = db->newLoveComment();
    if (!comment) continue;
    initialCommentFromDic(comment, comments.at(i));
    record->addCommentsObject(comment);
    ++stored;
  }
  // The count is what was stored: for a data list [dict, "x", dict] it becomes 2, not 3.
  record->setCommentNum(stored);
  db->save();
}

void THLoveCommentsService::initialCommentFromDic(const std::shared_ptr<THLoveComment>& comment, const Value& dic) {
  // Replies nested in the comment's own "data" list are read the same way, up to
  // kMaxRepliesPerComment, and elements that are not dictionaries are skipped.
  if (!comment || !dic.isDictionary()) return;
  fillCommon(*comment, dic, true);
  if (auto id = commentId(dic["id"])) comment->setCommentID(*id);
  const Value& replies = dic["data"];
  if (!replies.isArray()) return;
  auto db = THLoveRecordDataBase::sharedDataBase();
  const size_t count = std::min(replies.size(), kMaxRepliesPerComment);
  for (size_t i = 0; i < count; ++i) {
    if (!replies.at(i).isDictionary()) continue;
    auto reply = db->newLoveReply();
    if (!reply) continue;
    initialReplyFromDic(reply, replies.at(i));
    comment->addReplysObject(reply);
  }
}

void THLoveCommentsService::initialReplyFromDic(const std::shared_ptr<THLoveReply>& reply, const Value& dic) {
  if (!reply || !dic.isDictionary()) return;
  fillCommon(*reply, dic, true);
  if (auto id = commentId(dic["id"])) reply->setReplyID(*id);
}

void THLoveCommentsService::setNewCommentAttr(const std::shared_ptr<THLoveComment>& comment, const Value& info) {
  if (!comment || !info.isDictionary()) return;
  // A copy is needed because info is const; erasing "content" keeps fillCommon from overwriting
  // the text held by the entry.
  Value fields = info;
  fields.erase("content");  // the caller keeps the text it sent
  fillCommon(*comment, fields, false);
  if (auto id = commentId(info["id"])) comment->setCommentID(*id);
  // Marked sent before the save, so the stored entry no longer counts as unsent.
  comment->setIfSync(1);
  THLoveRecordDataBase::sharedDataBase()->save();
}

void THLoveCommentsService::setNewReplyAttr(const std::shared_ptr<THLoveReply>& reply, const Value& info) {
  if (!reply || !info.isDictionary()) return;
  Value fields = info;
  fields.erase("content");
  fillCommon(*reply, fields, false);
  if (auto id = commentId(info["id"])) reply->setReplyID(*id);
  reply->setIfSync(1);
  THLoveRecordDataBase::sharedDataBase()->save();
}
