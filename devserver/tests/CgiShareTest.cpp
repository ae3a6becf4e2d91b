// The love-record CGIs alone: what a write, a delete and the fetches refuse, and the records of one
// couple staying the couple's.

#include <gtest/gtest.h>

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

// Builds the CgiRequest directly and calls act(), so these tests skip the HTTP text and the
// request record and read the reply's JSON as it stands.
CgiReply cgiShareAct(CgiBackend& backend, const std::string& cgi, std::map<std::string, std::string> params,
                     uint64_t uin = 10001, const std::string& method = "POST") {
  CgiRequest request;
  request.cgi = cgi;
  request.method = method;
  request.command = "twyn.cgireq.share";
  request.uin = uin;
  request.params = std::move(params);
  return backend.act(request);
}

TEST(CgiShareTest, RefusalsOfBadRequests) {
  CgiBackend backend;
  // 50 KiB of content, refused by a write.
  const std::string longText(50 * 1024, 'x');
  std::string manyIds;
  // 21 ids joined by '|', "1|2|…|21", which getbyid refuses.
  for (int i = 0; i < 21; ++i) manyIds += (i ? "|" : "") + std::to_string(i + 1);
  // An empty `content` is accepted (code 0) while a write without `content` is refused; deleting
  // an unknown id gives 1102; getbyhouse cmd 2 needs a `ts` and a positive `num`.
  struct Case {
    std::string cgi;
    std::map<std::string, std::string> params;
    std::string method;
    int64_t code;
  } cases[] = {
      {"twyn_share_write", {}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_write", {{"content", "a"}}, "GET", CgiBackend::kCodeBadRequest},
      {"twyn_share_write", {{"content", longText}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_write", {{"richval", "{not a list"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_write", {{"content", "a"}, {"priv", "2"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_write", {{"content", ""}}, "POST", 0},
      {"twyn_share_del", {{"id", "x"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_del", {{"id", "999"}}, "POST", 1102},
      {"twyn_share_getbyid", {{"id", manyIds}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_getbyhouse", {{"cmd", "2"}, {"num", "0"}, {"ts", "1"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_getbyhouse", {{"cmd", "2"}, {"num", "5"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_getbyhouse", {{"cmd", "9"}, {"num", "5"}}, "POST", CgiBackend::kCodeBadRequest},
      {"twyn_share_getbyhouse",
       {{"cmd", "2"}, {"num", "5"}, {"ts", "1"}, {"rmlist", "1|a"}},
       "POST",
       CgiBackend::kCodeBadRequest},
      {"twyn_share_getbyhouse", {{"cmd", "3"}, {"num", "5"}, {"begints", "0"}, {"endts", "99"}}, "POST", 0},
  };
  // Every case runs on the same backend as account 10001, which is paired in the standard world.
  for (const auto& c : cases) {
    EXPECT_EQ(cgiShareAct(backend, c.cgi, c.params, 10001, c.method).json["code"].int64Value(), c.code) << c.cgi;
  }
  // Unpaired accounts have no timeline.
  EXPECT_EQ(cgiShareAct(backend, "twyn_share_write", {{"content", "a"}}, 10003).json["code"].int64Value(),
            CgiBackend::kCodeForbidden);
}

TEST(CgiShareTest, OneClientIdIsKeptOnceAndPagesAreBounded) {
  CgiBackend backend;
  // The repeated `localid` gives back the first record's id.
  auto first = cgiShareAct(backend, "twyn_share_write", {{"content", "a"}, {"localid", "L"}}).json;
  auto again = cgiShareAct(backend, "twyn_share_write", {{"content", "a"}, {"localid", "L"}}).json;
  EXPECT_EQ(first["id"].string(), again["id"].string());
  // 60 writes from the partner, each with no `localid`.
  for (int i = 0; i < 60; ++i) cgiShareAct(backend, "twyn_share_write", {{"content", std::to_string(i)}}, 10002);
  // Each new record counts once for the partner (the repeated write not at all).
  auto unread = [&](uint64_t uin) {
    return backend.withWorld([uin](CgiCoupleWorld& w) { return w.coupleOf(10001)->unreadShares[uin]; });
  };
  // 10002 counts only 10001's one kept record; 10001 counts all 60 of 10002's.
  EXPECT_EQ(unread(10002), 1);
  EXPECT_EQ(unread(10001), 60);
  auto page =
      cgiShareAct(backend, "twyn_share_getbyhouse", {{"cmd", "2"}, {"num", "1000"}, {"ts", "99999999999"}}).json;
  EXPECT_EQ(page["data"].size(), 50u);
  EXPECT_EQ(page["total"].int64Value(), 61);
  // The reader's own fetch clears its count.
  EXPECT_EQ(unread(10001), 0);
  // 61 pushes: one for each kept record, none for the repeated write.
  EXPECT_EQ(backend.sentPushes().size(), 61u);
}

}  // namespace
