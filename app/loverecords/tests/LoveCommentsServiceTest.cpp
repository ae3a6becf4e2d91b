// The comment service against the devserver: a comment and the partner's reply round trip
// (text carried intact as a parameter value), deleting, overlapping requests on one service each
// answered by their own reply, the fetch's replace semantics and its refusals, and the fills.

#include <gtest/gtest.h>

#include "app/loverecords/service/THLoveCommentsService.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/tests/LoveRecordsLoopback.h"

namespace {

using lovetest::db;
using platform::Value;

class LoveCommentsServiceTest : public LoveRecordsLoopback {
 protected:
  // A record of the partner on the server, and its copy in the store.
  std::shared_ptr<THLoveRecord> partnerRecord() {
    const CgiReply written = partnerWrites("去海边");
    const std::string id = written.json["id"].string();
    auto r = lovetest::storedRecord(1.7e9, id, "", "去海边");
    r->setUin("10002");
    db().save();
    return r;
  }
  std::shared_ptr<THLoveCommentsResponse> call(
      const std::function<void(THLoveCommentsService&, THLoveCommentsService::Block)>& send) {
    std::shared_ptr<THLoveCommentsResponse> got;
    auto service = std::make_shared<THLoveCommentsService>();
    send(*service, [&](const auto& r) { got = r; });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  }
  CgiReply partnerActs(const char* cgi, std::map<std::string, std::string> params) {
    CgiRequest request;
    request.cgi = cgi;
    request.method = "POST";
    request.uin = 10002;
    request.params = std::move(params);
    return backend->act(request);
  }
  std::vector<CgiCoupleWorld::ShareComment> serverComments(const std::string& id) {
    return backend->withWorld([&](CgiCoupleWorld& w) {
      for (const auto& s : w.coupleOf(10001)->shares) {
        if (std::to_string(s.id) == id) return s.comments;
      }
      return std::vector<CgiCoupleWorld::ShareComment>{};
    });
  }
};

TEST_F(LoveCommentsServiceTest, CommentReplyFetchAndDeleteRoundTrip) {
  auto record = partnerRecord();
  const std::string id = *record->recordID();
  // Characters that would change a query if pasted into one travel as plain text.
  const std::string text = "好的&id=1%20+[微笑]";
  auto added = call([&](auto& s, auto b) { s.addLoveCommentWithBlock(id, text, b); });
  ASSERT_EQ(added->code(), 0);
  ASSERT_TRUE(added->replyInfo["id"].isString());
  auto comment = db().newLoveComment();
  comment->setContentInfo(text);
  record->addCommentsObject(comment);
  THLoveCommentsService::setNewCommentAttr(comment, added->replyInfo);
  EXPECT_EQ(comment->ifSync(), 1);
  EXPECT_EQ(comment->uin(), "10001");
  EXPECT_EQ(comment->contentInfo(), text);
  auto onServer = serverComments(id);
  ASSERT_EQ(onServer.size(), 1u);
  EXPECT_EQ(onServer[0].text, "好的&id=1%20+[em]e100[/em]");

  ASSERT_EQ(partnerActs(THLoveCommentsService::kReplyAddCgi,
                        {{"id", id}, {"cid", *comment->commentID()}, {"content", "收到"}})
                .json["code"]
                .intValue(),
            0);
  auto reply = call([&](auto& s, auto b) { s.addLoveReplyWithBlock(id, comment->commentID(), "嗯", b); });
  ASSERT_EQ(reply->code(), 0);

  ASSERT_EQ(call([&](auto& s, auto b) { s.getLoveCommentWithBlock(id, b); })->code(), 0);
  auto comments = db().orderCommentsInRecord(true, 0, record).value();
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(record->commentNum(), 1);
  auto replies = db().orderReplysInComment(true, 0, comments[0]).value();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]->contentInfo(), "收到");
  EXPECT_EQ(replies[0]->uin(), "10002");
  EXPECT_EQ(replies[1]->contentInfo(), "嗯");
  EXPECT_EQ(db().allLoveComments().size(), 1u);  // the local copy was replaced, not kept beside

  // Only the comment's or the record's author may delete it.
  ASSERT_EQ(call([&](auto& s, auto b) { s.deleteLoveCommentWithBlock(id, comments[0]->commentID(), b); })->code(), 0);
  EXPECT_TRUE(serverComments(id).empty());
  ASSERT_EQ(call([&](auto& s, auto b) { s.getLoveCommentWithBlock(id, b); })->code(), 0);
  EXPECT_EQ(record->commentNum(), 0);
  EXPECT_TRUE(db().orderCommentsInRecord(true, 0, record)->empty());
  EXPECT_TRUE(db().allLoveReplys().empty());
}

TEST_F(LoveCommentsServiceTest, OverlappingRequestsOnOneServiceEachGetTheirOwnReply) {
  auto record = partnerRecord();
  const std::string id = *record->recordID();
  auto service = THLoveCommentsService::sharedService();
  std::shared_ptr<THLoveCommentsResponse> fetched, added;
  int fetchCalls = 0, addCalls = 0;
  service->getLoveCommentWithBlock(id, [&](const auto& r) {
    fetched = r;
    ++fetchCalls;
  });
  service->addLoveCommentWithBlock(id, "第一条", [&](const auto& r) {
    added = r;
    ++addCalls;
  });
  ASSERT_TRUE(pump([&] { return fetched && added; }));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(fetchCalls, 1);
  EXPECT_EQ(addCalls, 1);
  EXPECT_EQ(added->code(), 0);
  EXPECT_TRUE(added->replyInfo["id"].isString());
  EXPECT_EQ(fetched->code(), 0);
  EXPECT_TRUE(fetched->replyInfo.isNull());
}

// A fetch answered after the couple changed (another partner's home info came in) writes nothing
// into the store of now: its caller hears a failure and the record keeps the comments it had.
TEST_F(LoveCommentsServiceTest, AFetchAnsweredForAnotherCoupleStoresNothing) {
  auto record = partnerRecord();
  const std::string id = *record->recordID();
  partnerActs(THLoveCommentsService::kCommentAddCgi, {{"id", id}, {"content", "在服务器上"}});
  auto& held = world->kynServer()->heldReplies();
  held.hold(THLoveRecordService::kShareCommand, 1);
  std::shared_ptr<THLoveCommentsResponse> got;
  auto service = std::make_shared<THLoveCommentsService>();
  service->getLoveCommentWithBlock(id, [&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return held.held().size() == 1; }));
  lovetest::logInCouple("10009");
  held.releaseAll();
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_EQ(got->code(), THLoveCommentsService::kTransferFailedCode);
  EXPECT_TRUE(db().orderCommentsInRecord(true, 0, record)->empty());
}

TEST_F(LoveCommentsServiceTest, RefusalsAndMalformedFetchReplies) {
  auto record = partnerRecord();
  const std::string id = *record->recordID();
  // The server's own refusals pass through with its code.
  EXPECT_EQ(call([&](auto& s, auto b) { s.getLoveCommentWithBlock("999999", b); })->code(), 1102);
  EXPECT_EQ(call([&](auto& s, auto b) { s.addLoveCommentWithBlock(id, "", b); })->code(), CgiBackend::kCodeBadRequest);
  EXPECT_EQ(call([&](auto& s, auto b) { s.deleteLoveCommentWithBlock(id, "77", b); })->code(), 1103);

  struct Case {
    const char* reply;
    int32_t code;
    size_t comments;
  } cases[] = {
      {R"({"code":0,"data":[]})", -404, 0},                                     // no id
      {R"({"code":0,"id":"ID"})", -404, 0},                                     // no list
      {R"({"code":0,"id":"ID","data":{"a":1}})", -404, 0},                      // not a list
      {R"({"code":0,"id":"ID","data":[{"id":5,"content":" a\n b "}]})", 0, 1},  // numeric comment id
      {R"({"code":0,"id":"424242","data":[{"id":"1"}]})", 0, 0},                // a record we do not keep
  };
  for (const auto& c : cases) {
    std::string body = c.reply;
    if (auto at = body.find("ID"); at != std::string::npos) body.replace(at, 2, id);
    backend->setHandler(THLoveCommentsService::kCommentGetCgi, [&](const CgiRequest&, CgiCoupleWorld&) {
      Value json = lovetest::json(body);
      Value fields = Value::emptyDictionary();
      for (const auto& key : {"id", "data"}) {
        if (json.contains(key)) fields.set(key, json[key]);
      }
      return CgiReply::ok(fields);
    });
    record->setCommentNum(9);
    auto got = call([&](auto& s, auto b) { s.getLoveCommentWithBlock(id, b); });
    EXPECT_EQ(got->code(), c.code) << c.reply;
    if (c.comments) {
      auto comments = db().orderCommentsInRecord(true, 0, record).value();
      ASSERT_EQ(comments.size(), c.comments);
      EXPECT_EQ(comments[0]->commentID(), "5");
      EXPECT_EQ(comments[0]->contentInfo(), "a b");
      EXPECT_EQ(record->commentNum(), 1);
    } else {
      EXPECT_EQ(record->commentNum(), 9) << c.reply;
    }
  }
}

TEST_F(LoveCommentsServiceTest, FillsCommentsAndReplies) {
  auto record = lovetest::storedRecord(1.7e9, "55");
  THLoveCommentsService::updateCommentsInCoreData(lovetest::json(R"([
      {"id":"c1","content":"一","nick":"小红","time":1700000000,"uin":"10002",
       "data":[{"id":"r1","content":"二","nick":"小明","time":1700000100.7,"uin":10001}, 7, {"id":"r2"}]},
      {"id":"c2","content":"三","time":"soon","uin":"x/../y","data":"none"},
      "junk"])"),
                                                  "55");
  // Elements that are not dictionaries are not comments.
  EXPECT_EQ(record->commentNum(), 2);
  auto comments = db().orderCommentsInRecord(true, 0, record).value();
  ASSERT_EQ(comments.size(), 2u);
  std::shared_ptr<THLoveComment> first, second;
  for (const auto& c : comments) {
    if (c->commentID() == "c1") first = c;
    if (c->commentID() == "c2") second = c;
  }
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->date(), platform::Date(1700000000));
  EXPECT_EQ(first->headUrl(), THLoveRecordService::portraitUrlForUin("10002"));
  EXPECT_EQ(first->ifSync(), std::nullopt);
  auto replies = db().orderReplysInComment(true, 0, first).value();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(db().orderReplysInComment(true, 0, second)->size(), 0u);
  EXPECT_EQ(second->date(), std::nullopt);
  EXPECT_EQ(second->headUrl(), std::nullopt);  // not a uin: no portrait address made from it

  // An add's answer keeps the fraction of its time and the text the caller set.
  auto reply = db().newLoveReply();
  reply->setContentInfo("mine");
  THLoveCommentsService::setNewReplyAttr(reply, lovetest::json(R"({"id":9,"nick":"n","uin":"10001","time":12.5,
                                                                   "content":"theirs"})"));
  EXPECT_EQ(reply->replyID(), "9");
  EXPECT_EQ(reply->date(), platform::Date(12.5));
  EXPECT_EQ(reply->contentInfo(), "mine");
  EXPECT_EQ(reply->ifSync(), 1);
}

}  // namespace
