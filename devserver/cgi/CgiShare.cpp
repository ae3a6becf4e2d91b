// The love-record CGIs over the couple's timeline, under "twyn.cgireq.share":
// "twyn_share_write" (a record with "content", "richval", "priv", "type" and "localid"; the same
// "localid" from the same writer is kept once; answers "id" and "time"; the partner is told by
// push 30 with the unread counts), "twyn_share_del" (one record by "id"), "twyn_share_getbyid"
// (up to 20 ids joined by "|") and "twyn_share_getbyhouse" (cmd 2: "num" records before "ts",
// the ids of "rmlist" left out at that second; cmd 3: the newest "num" records from "begints" to
// "endts", with "sync" (records removed since "begints") and "msync" (records changed since)).
// Records carry their comment counts; every list answers "total". The couple is the caller's
// own (the session's account). Scripted refusals of writes and fetches come from the world.
// Comments and their replies (below). Also the anniversary card shared to the timeline
// ("twyn_share_mblo_and_kestrel").

#include <algorithm>
#include <charconv>
#include <set>

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

constexpr const char* kShareCommand = "twyn.cgireq.share";
// Byte limits twyn_share_write checks before any record is made, for content, richval and localid.
constexpr size_t kShareMaxContentBytes = 48 * 1024;
constexpr size_t kShareMaxRichvalBytes = 16 * 1024;
constexpr size_t kShareMaxIdBytes = 128;
// Caps the ids of one twyn_share_getbyid request; a 21st id rejects the whole list.
constexpr size_t kShareMaxIdsById = 20;
constexpr size_t kShareMaxRmlist = 200;
// A twyn_share_getbyhouse page never exceeds 50 records, whatever "num" asks.
constexpr int64_t kShareMaxPage = 50;
constexpr int32_t kSharePushType = 30;
// Answered when the id is well formed but names no record of the caller's couple.
constexpr int32_t kShareCodeNoSuchRecord = 1102;

bool shareIsOwnCommand(const CgiRequest& request) {
  // Requests made from the server's side carry no network command, or the control channel's.
  return request.command.empty() || request.command == "control" || request.command == kShareCommand;
}

// A whole decimal number of at most 18 digits (a leading "-" allowed); nothing otherwise.
std::optional<int64_t> shareNumber(const std::optional<std::string>& text) {
  // The 19-character cap leaves room for a "-" and 18 digits; from_chars rejects a "+", trailing
  // text and values outside int64_t, so "007" gives 7 while "7 ", "+7" and "1e3" give nothing.
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return v;
}

// The ids of a "|"-joined list; nothing when one is not an id or there are more than `bound`.
std::optional<std::vector<uint64_t>> shareIdList(const std::string& text, size_t bound) {
  std::vector<uint64_t> ids;
  // An empty text is an empty list, not a failure.
  if (text.empty()) return ids;
  size_t from = 0;
  // Looping while from <= size also visits the segment after a trailing "|", which is empty and so
  // rejects the list. For "1|2|3" the ids are 1, 2 and 3, and from ends at 6.
  while (from <= text.size()) {
    const size_t bar = std::min(text.find('|', from), text.size());
    const auto id = shareNumber(text.substr(from, bar - from));
    // The bound is tested before each push, so at most bound ids pass; a negative id or an empty
    // segment, as in "1||2", fails the whole list.
    if (!id || *id < 0 || ids.size() >= bound) return std::nullopt;
    ids.push_back(static_cast<uint64_t>(*id));
    from = bar + 1;
  }
  return ids;
}

Value shareEntry(const CgiCoupleWorld& world, const CgiCoupleWorld::Share& s) {
  Value item = Value::emptyDictionary();
  // Ids and the author go out as text, the time and counts as numbers; an author missing from
  // users gets an empty nick.
  item.set("id", std::to_string(s.id));
  if (!s.localId.empty()) item.set("localid", s.localId);
  item.set("content", s.text);
  item.set("uin", std::to_string(s.author));
  auto it = world.users.find(s.author);
  item.set("nick", it == world.users.end() ? std::string() : it->second.nick);
  item.set("time", s.time);
  item.set("com_total", s.commentCount);
  item.set("priv", s.priv);
  item.set("richval", s.richval);
  return item;
}

// Refuses anything but a POST under the share command, then any account without a couple; on null
// the reason is in refusal, which the caller returns as is.
CgiCoupleWorld::Couple* shareCouple(const CgiRequest& request, CgiCoupleWorld& world, CgiReply& refusal) {
  if (!shareIsOwnCommand(request) || request.method != "POST") {
    refusal = CgiReply::error(CgiBackend::kCodeBadRequest, "a POST under twyn.cgireq.share");
    return nullptr;
  }
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) refusal = CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  return couple;
}

CgiReply writeShare(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  CgiCoupleWorld::Couple* couple = shareCouple(request, world, refusal);
  if (!couple) return refusal;
  CgiCoupleWorld::User* me = world.user(request.uin);
  const auto content = request.param("content");
  const std::string richval = request.param("richval").value_or("");
  const std::string localId = request.param("localid").value_or("");
  // Refused only when content is absent and richval is empty.
  if (!content && richval.empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty record");
  if ((content && content->size() > kShareMaxContentBytes) || richval.size() > kShareMaxRichvalBytes ||
      localId.size() > kShareMaxIdBytes) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "record too large");
  }
  // A given richval must parse as a JSON array; an object or a scalar is refused.
  if (!richval.empty()) {
    auto parsed = platform::Json::parse(std::string_view(richval));
    if (!parsed || !parsed->isArray()) return CgiReply::error(CgiBackend::kCodeBadRequest, "richval is a JSON list");
  }
  // An absent priv is 3 and an absent type 501; any other values are refused.
  const std::string priv = request.param("priv").value_or("3");
  const std::string type = request.param("type").value_or("501");
  if ((priv != "1" && priv != "3") || (type != "501" && type != "600"))
    return CgiReply::error(CgiBackend::kCodeBadRequest, "priv is 1 or 3, type 501 or 600");
  // The scripted refusal comes after validation, so a malformed write does not use one up.
  if (world.shareWriteRefusalsNext > 0) {
    --world.shareWriteRefusalsNext;
    return CgiReply::error(world.shareRefusalCode, "record refused");
  }
  const CgiCoupleWorld::Share* written = nullptr;
  // A repeated localid from the same writer answers the record already kept, with no new record,
  // push or unread count; when several match, the last in the timeline is taken.
  if (!localId.empty()) {
    for (const auto& s : couple->shares) {
      if (s.author == request.uin && s.localId == localId) written = &s;
    }
  }
  if (!written) {
    CgiCoupleWorld::Share s;
    // Record ids come from world.nextId, the counter comments and replies also draw from.
    s.id = world.nextId++;
    s.author = request.uin;
    s.text = content.value_or("");
    s.time = static_cast<int64_t>(platform::Clock::wallTime());
    s.localId = localId;
    s.priv = priv == "1" ? 1 : 3;
    s.type = type == "600" ? 600 : 501;
    s.richval = richval;
    couple->shares.push_back(std::move(s));
    // Once the timeline passes kMaxEntries, the oldest record is dropped.
    if (couple->shares.size() > CgiCoupleWorld::kMaxEntries) couple->shares.erase(couple->shares.begin());
    // Taken after the erase, because erasing the front shifts every element and a pointer taken
    // before would no longer name the new record.
    written = &couple->shares.back();
    // With no account entry or no partner the record is still kept, only the push is skipped.
    if (me && me->partner) {
      Value counts = Value::emptyDictionary();
      auto messages = couple->unreadMessages.find(me->partner);
      counts.set("whisper", messages == couple->unreadMessages.end() ? int64_t{0} : messages->second);
      // The partner's share count is raised before it is sent, so the first unread record pushes
      // share 1; whisper is the partner's unread message count, 0 when there is none.
      counts.set("share", ++couple->unreadShares[me->partner]);
      counts.set("game", 0);
      Value data = Value::emptyDictionary();
      data.set("unread", counts);
      world.outbox.push_back({me->partner, kSharePushType, me->nick + "发表了一篇爱情纪录", data});
    }
  }
  Value fields = Value::emptyDictionary();
  // A repeated localid gets back the first write's id and time.
  fields.set("id", std::to_string(written->id));
  fields.set("time", written->time);
  fields.set("uin", std::to_string(written->author));
  return CgiReply::ok(fields);
}

CgiReply deleteShare(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  CgiCoupleWorld::Couple* couple = shareCouple(request, world, refusal);
  if (!couple) return refusal;
  const auto id = shareNumber(request.param("id"));
  if (!id) return CgiReply::error(CgiBackend::kCodeBadRequest, "id is a record id");
  auto it = std::find_if(couple->shares.begin(), couple->shares.end(),
                         [&](const auto& s) { return static_cast<int64_t>(s.id) == *id; });
  if (it == couple->shares.end()) return CgiReply::error(kShareCodeNoSuchRecord, "no such record");
  // Logged before the erase because it reads the record's id and localid; twyn_share_getbyhouse
  // cmd 3 reports it in sync to any fetch whose begints is at or before the deletion time.
  couple->removedShares.push_back({it->id, it->localId, static_cast<int64_t>(platform::Clock::wallTime())});
  if (couple->removedShares.size() > CgiCoupleWorld::kMaxEntries)
    couple->removedShares.erase(couple->removedShares.begin());
  couple->shares.erase(it);
  return CgiReply::ok();
}

CgiReply shareById(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  CgiCoupleWorld::Couple* couple = shareCouple(request, world, refusal);
  if (!couple) return refusal;
  // This refusal is used up before the ids are checked, unlike in writes.
  if (world.shareFetchRefusalsNext > 0) {
    --world.shareFetchRefusalsNext;
    return CgiReply::error(world.shareRefusalCode, "fetch refused");
  }
  const auto ids = shareIdList(request.param("id").value_or(""), kShareMaxIdsById);
  if (!ids) return CgiReply::error(CgiBackend::kCodeBadRequest, "id is at most 20 ids joined by |");
  Value list = Value::emptyArray();
  // Records come back in the order asked: a repeated id repeats its record, and ids with no record
  // are left out without error.
  for (uint64_t id : *ids) {
    for (const auto& s : couple->shares) {
      if (s.id == id) list.push(shareEntry(world, s));
    }
  }
  Value fields = Value::emptyDictionary();
  fields.set("data", list);
  return CgiReply::ok(fields);
}

CgiReply byHouse(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  CgiCoupleWorld::Couple* couple = shareCouple(request, world, refusal);
  if (!couple) return refusal;
  if (world.shareFetchRefusalsNext > 0) {
    --world.shareFetchRefusalsNext;
    return CgiReply::error(world.shareRefusalCode, "fetch refused");
  }
  const std::string cmd = request.param("cmd").value_or("");
  const auto num = shareNumber(request.param("num"));
  // num is checked before cmd, so a bad num is refused even with an unknown cmd.
  if (!num || *num < 1) return CgiReply::error(CgiBackend::kCodeBadRequest, "num is a count");
  const auto rm = shareIdList(request.param("rmlist").value_or(""), kShareMaxRmlist);
  if (!rm) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad rmlist");
  const std::set<uint64_t> rmlist(rm->begin(), rm->end());
  // Newest first; ties by id, newest first.
  std::vector<const CgiCoupleWorld::Share*> sorted;
  for (const auto& s : couple->shares) sorted.push_back(&s);
  // Example: records (time 100, id 7), (100, 8) and (90, 5) sort as 8, 7, 5.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return a->time != b->time ? a->time > b->time : a->id > b->id; });
  // num 200 gives a page of 50, num 3 a page of 3.
  const auto page = static_cast<size_t>(std::min(*num, kShareMaxPage));
  Value list = Value::emptyArray();
  Value fields = Value::emptyDictionary();
  if (cmd == "2") {
    const auto ts = shareNumber(request.param("ts"));
    if (!ts) return CgiReply::error(CgiBackend::kCodeBadRequest, "ts is seconds");
    for (const auto* s : sorted) {
      if (list.size() >= page) break;
      // Keeps records older than ts, and those at ts itself unless listed in rmlist. With ts 100
      // and rmlist "7", the sorted 8, 7, 5 give 8 and 5.
      if (s->time > *ts || (s->time == *ts && rmlist.count(s->id))) continue;
      list.push(shareEntry(world, *s));
    }
  } else if (cmd == "3") {
    const auto begin = shareNumber(request.param("begints"));
    const auto end = shareNumber(request.param("endts"));
    if (!begin || !end) return CgiReply::error(CgiBackend::kCodeBadRequest, "begints and endts are seconds");
    for (const auto* s : sorted) {
      if (list.size() >= page) break;
      // Keeps records from begints to endts inclusive; rmlist leaves out only records at exactly
      // begints, and begints above endts gives an empty page.
      if (s->time < *begin || s->time > *end || (s->time == *begin && rmlist.count(s->id))) continue;
      list.push(shareEntry(world, *s));
    }
    Value removed = Value::emptyArray();
    // sync and msync list every logged entry at or after begints, whatever endts or the page size.
    for (const auto& r : couple->removedShares) {
      if (r.time < *begin) continue;
      Value item = Value::emptyDictionary();
      item.set("id", std::to_string(r.id));
      item.set("localid", r.localId);
      removed.push(item);
    }
    Value changed = Value::emptyArray();
    for (const auto& c : couple->changedShares) {
      if (c.time < *begin) continue;
      Value item = Value::emptyDictionary();
      item.set("id", std::to_string(c.id));
      item.set("localid", c.localId);
      item.set("cmtnum", c.commentCount);
      item.set("optype", c.optype);
      changed.push(item);
    }
    fields.set("sync", removed);
    fields.set("msync", changed);
  } else {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "cmd is 2 or 3");
  }
  // Reached only by a successful fetch: the caller's unread record count, which twyn_share_write
  // pushes to a partner, goes back to 0.
  couple->unreadShares[request.uin] = 0;
  fields.set("data", list);
  // total counts every record kept for the couple, not the page.
  fields.set("total", static_cast<int64_t>(couple->shares.size()));
  return CgiReply::ok(fields);
}

// An anniversary card shared to the couple's timeline and the micro-blog ("kestrel"): under the
// default command, with the uploaded picture's address.
CgiReply shareToKestrel(const CgiRequest& request, CgiCoupleWorld& world) {
  constexpr size_t kMaxShareTextBytes = 4096;
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  // Unlike the other record CGIs it takes only the default command, with any method, and does not
  // go through shareCouple.
  if (request.command != "twyn.cgireq") return CgiReply::error(CgiBackend::kCodeBadRequest, "wrong command");
  const std::string picture = request.param("pic_url").value_or("");
  const std::string content = request.param("content").value_or("");
  // The picture address and share_ctrl must be non-empty; content may be empty.
  if (picture.empty() || picture.size() > kMaxShareTextBytes || content.size() > kMaxShareTextBytes ||
      request.param("share_ctrl").value_or("").empty()) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "bad share");
  }
  // The card becomes a plain record with content only: no localid, no push to the partner and no
  // unread count.
  CgiCoupleWorld::Share s;
  s.id = world.nextId++;
  s.author = request.uin;
  s.text = content;
  s.time = static_cast<int64_t>(platform::Clock::wallTime());
  couple->shares.push_back(std::move(s));
  if (couple->shares.size() > CgiCoupleWorld::kMaxEntries) couple->shares.erase(couple->shares.begin());
  Value fields = Value::emptyDictionary();
  // Answered as a number here, whereas twyn_share_write answers the id as text.
  fields.set("id", static_cast<int64_t>(couple->shares.back().id));
  fields.set("pic_url", picture);
  // picID and albumID are echoed back, empty when absent.
  fields.set("picID", request.param("picID").value_or(""));
  fields.set("albumID", request.param("albumID").value_or(""));
  return CgiReply::ok(fields);
}

// Comments and replies: "twyn_share_comment_add" ("id" the record, "content"), "twyn_share_respone_add"
// ("id", "cid" the comment, "content"), both answering the new "id", "nick", "uin" and "time";
// "twyn_share_comment_del" ("id", "cid"; by the comment's or the record's author) and
// "twyn_share_getcomment" ("id": the record's "id" and its comments as "data", each with its
// replies as "data", oldest first). A change of a record's comment count is reported to the
// window fetches (optype 1).
constexpr size_t kShareMaxCommentBytes = 4096;
// Reaching either cap refuses further comments on the record or replies to the comment.
constexpr size_t kShareMaxComments = 1000;
constexpr size_t kShareMaxReplies = 1000;
constexpr int32_t kShareCodeNoSuchComment = 1103;
constexpr int32_t kShareCommentCountChange = 1;

// Linear search; the pointer points into shares and is usable only until shares changes.
CgiCoupleWorld::Share* shareNamed(const CgiRequest& request, CgiCoupleWorld::Couple& couple, CgiReply& refusal) {
  const auto id = shareNumber(request.param("id"));
  if (!id) {
    refusal = CgiReply::error(CgiBackend::kCodeBadRequest, "id is a record id");
    return nullptr;
  }
  for (auto& s : couple.shares) {
    if (static_cast<int64_t>(s.id) == *id) return &s;
  }
  refusal = CgiReply::error(kShareCodeNoSuchRecord, "no such record");
  return nullptr;
}

// The caller's couple and the record "id" names in it; no record (and the refusal) otherwise.
std::pair<CgiCoupleWorld::Couple*, CgiCoupleWorld::Share*> commentedShare(const CgiRequest& request,
                                                                          CgiCoupleWorld& world, CgiReply& refusal) {
  CgiCoupleWorld::Couple* couple = shareCouple(request, world, refusal);
  if (!couple) return {nullptr, nullptr};
  // A couple with no such record gives {couple, nullptr} and the refusal, so callers test only the
  // record, which is null whenever the couple is.
  return {couple, shareNamed(request, *couple, refusal)};
}

CgiCoupleWorld::ShareComment* commentNamed(const CgiRequest& request, CgiCoupleWorld::Share& share, CgiReply& refusal) {
  const auto cid = shareNumber(request.param("cid"));
  if (!cid) {
    refusal = CgiReply::error(CgiBackend::kCodeBadRequest, "cid is a comment id");
    return nullptr;
  }
  for (auto& c : share.comments) {
    if (static_cast<int64_t>(c.id) == *cid) return &c;
  }
  refusal = CgiReply::error(kShareCodeNoSuchComment, "no such comment");
  return nullptr;
}

std::optional<std::string> commentText(const CgiRequest& request, CgiReply& refusal) {
  auto content = request.param("content");
  // An absent or empty content is refused, unlike record content.
  if (!content || content->empty()) {
    refusal = CgiReply::error(CgiBackend::kCodeBadRequest, "empty comment");
    return std::nullopt;
  }
  if (content->size() > kShareMaxCommentBytes) {
    refusal = CgiReply::error(CgiBackend::kCodeBadRequest, "comment too long");
    return std::nullopt;
  }
  return content;
}

void commentCountChanged(CgiCoupleWorld::Couple& couple, CgiCoupleWorld::Share& share, int64_t now) {
  // Recomputed from the comments rather than adjusted, so adds and deletes both leave it exact.
  share.commentCount = static_cast<int64_t>(share.comments.size());
  // Logged with optype 1 for the msync list of twyn_share_getbyhouse, and trimmed like the other
  // logs.
  couple.changedShares.push_back({share.id, share.localId, share.commentCount, kShareCommentCountChange, now});
  if (couple.changedShares.size() > CgiCoupleWorld::kMaxEntries)
    couple.changedShares.erase(couple.changedShares.begin());
}

Value commentAnswer(const CgiCoupleWorld& world, uint64_t id, uint64_t author, int64_t time) {
  Value fields = Value::emptyDictionary();
  fields.set("id", std::to_string(id));
  auto it = world.users.find(author);
  fields.set("nick", it == world.users.end() ? std::string() : it->second.nick);
  fields.set("uin", std::to_string(author));
  fields.set("time", time);
  return fields;
}

CgiReply addComment(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  auto [couple, share] = commentedShare(request, world, refusal);
  if (!share) return refusal;
  const auto text = commentText(request, refusal);
  if (!text) return refusal;
  if (share->comments.size() >= kShareMaxComments)
    return CgiReply::error(CgiBackend::kCodeBadRequest, "too many comments");
  const auto now = static_cast<int64_t>(platform::Clock::wallTime());
  // The comment starts with no replies; its id comes from the same world.nextId as records and
  // replies.
  share->comments.push_back({world.nextId++, request.uin, *text, now, {}});
  commentCountChanged(*couple, *share, now);
  return CgiReply::ok(commentAnswer(world, share->comments.back().id, request.uin, now));
}

CgiReply addReply(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  auto [couple, share] = commentedShare(request, world, refusal);
  if (!share) return refusal;
  CgiCoupleWorld::ShareComment* comment = commentNamed(request, *share, refusal);
  if (!comment) return refusal;
  const auto text = commentText(request, refusal);
  if (!text) return refusal;
  if (comment->replies.size() >= kShareMaxReplies)
    return CgiReply::error(CgiBackend::kCodeBadRequest, "too many replies");
  const auto now = static_cast<int64_t>(platform::Clock::wallTime());
  // Replies leave the record's comment count and the change log untouched, so no msync entry
  // follows a reply.
  comment->replies.push_back({world.nextId++, request.uin, *text, now});
  return CgiReply::ok(commentAnswer(world, comment->replies.back().id, request.uin, now));
}

CgiReply deleteComment(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  auto [couple, share] = commentedShare(request, world, refusal);
  if (!share) return refusal;
  CgiCoupleWorld::ShareComment* comment = commentNamed(request, *share, refusal);
  if (!comment) return refusal;
  // Either the comment's writer or the record's writer may delete it.
  if (comment->author != request.uin && share->author != request.uin)
    return CgiReply::error(CgiBackend::kCodeForbidden, "not your comment");
  // The id is copied first because erase_if moves the vector's elements, after which comment may
  // no longer name the same comment.
  const uint64_t id = comment->id;
  std::erase_if(share->comments, [id](const auto& c) { return c.id == id; });
  commentCountChanged(*couple, *share, static_cast<int64_t>(platform::Clock::wallTime()));
  return CgiReply::ok();
}

CgiReply getComments(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiReply refusal;
  auto [couple, share] = commentedShare(request, world, refusal);
  if (!share) return refusal;
  auto nick = [&world](uint64_t uin) {
    auto it = world.users.find(uin);
    return it == world.users.end() ? std::string() : it->second.nick;
  };
  Value comments = Value::emptyArray();
  // Comments and their replies come out in stored order, the order they were added.
  for (const auto& c : share->comments) {
    Value replies = Value::emptyArray();
    for (const auto& r : c.replies) {
      Value reply = Value::emptyDictionary();
      reply.set("id", std::to_string(r.id));
      reply.set("content", r.text);
      reply.set("nick", nick(r.author));
      reply.set("time", r.time);
      reply.set("uin", std::to_string(r.author));
      replies.push(reply);
    }
    Value comment = Value::emptyDictionary();
    comment.set("id", std::to_string(c.id));
    comment.set("content", c.text);
    comment.set("nick", nick(c.author));
    comment.set("time", c.time);
    comment.set("uin", std::to_string(c.author));
    comment.set("data", replies);
    comments.push(comment);
  }
  Value fields = Value::emptyDictionary();
  fields.set("id", std::to_string(share->id));
  fields.set("data", comments);
  return CgiReply::ok(fields);
}

}  // namespace

void addShareHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_share_comment_add", addComment);
  backend.setHandler("twyn_share_comment_del", deleteComment);
  backend.setHandler("twyn_share_getcomment", getComments);
  backend.setHandler("twyn_share_respone_add", addReply);
  backend.setHandler("twyn_share_write", writeShare);
  backend.setHandler("twyn_share_del", deleteShare);
  backend.setHandler("twyn_share_getbyid", shareById);
  backend.setHandler("twyn_share_getbyhouse", byHouse);
  backend.setHandler("twyn_share_mblo_and_kestrel", shareToKestrel);
}
