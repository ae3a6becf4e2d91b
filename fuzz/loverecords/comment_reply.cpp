// Any reply body read as a record's comment fetch: its comments and their replies replace the
// record's stored ones. Nothing crashes, the record never holds more than the bounded number of
// comments, a comment never more than the bounded number of replies, and the comment count
// equals the stored comments.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveCommentsService.h"
#include "fuzz/loverecords/LoveRecordsFuzzStore.h"
#include "platform/foundation/Json.h"

namespace {
constexpr size_t kCommentsFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = loveRecordsFuzzStoreReady("fuzz_loverecords_comments");
  if (!ready || size > kCommentsFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto db = THLoveRecordDataBase::sharedDataBase();
  auto record = db->loveRecordWithIdentifier(std::string("1"));
  if (!record) {
    record = db->newLoveRecord();
    record->setRecordID(std::string("1"));
    db->save();
  }
  const platform::Value& reply = *json;
  THLoveCommentsService::updateCommentsInCoreData(reply["data"], std::string("1"));
  // The reply itself as one comment of the record.
  platform::Value single = platform::Value::emptyArray();
  single.push(reply);
  THLoveCommentsService::updateCommentsInCoreData(single, std::string("1"));
  const auto comments = db->orderCommentsInRecord(true, 0, record).value_or(THLoveRecordDataBase::Comments{});
  if (comments.size() > THLoveCommentsService::kMaxCommentsPerReply) __builtin_trap();
  if (record->commentNum().value_or(-1) != static_cast<int64_t>(comments.size())) __builtin_trap();
  for (const auto& c : comments) {
    if (c->replys().size() > THLoveCommentsService::kMaxRepliesPerComment) __builtin_trap();
    if (c->contentInfo().value_or("").size() > THLoveCommentsService::kMaxTextBytes) __builtin_trap();
  }
  auto reply0 = db->newLoveReply();
  THLoveCommentsService::setNewReplyAttr(reply0, reply);
  db->deleteReply(reply0);
  db->save();
  return 0;
}
