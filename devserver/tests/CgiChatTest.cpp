// The couple's message log behind the chat CGIs: sends (kept once per client id, the partner told
// by push 10 with its unread count), syncs by time window, history before a time, deletes, the
// main page's unread counts per account and the scripted refusals.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "devserver/cgi/CgiBackend.h"
#include "devserver/tests/CgiTestSupport.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

std::string cgiChatPost(const std::string& cgi, const std::string& body) {
  return "POST /v2/cgi-bin/" + cgi + " HTTP/1.1\r\nHost:h\r\n\r\n" + body + "\r\n";
}
std::string cgiChatGet(const std::string& cgi, const std::string& query) {
  return "GET /v2/cgi-bin/" + cgi + "?" + query + " HTTP/1.1\r\nHost:h\r\n\r\n";
}

class CgiChatTest : public ::testing::Test {
 protected:
  Value send(const std::string& body, uint64_t uin = 10001, const std::string& command = "twyn.cgireq.chat") {
    return cgitest::cgiAnswer(
        backend.handle(cgitest::cgiRequest(cgiChatPost("twyn_chat_sendmsg", body), uin, command)));
  }
  Value get(const std::string& query, uint64_t uin = 10002) {
    return cgitest::cgiAnswer(
        backend.handle(cgitest::cgiRequest(cgiChatGet("twyn_chat_getmsg", query), uin, "twyn.cgireq.chat")));
  }
  int64_t unreadOnMainPage(uint64_t uin) {
    return cgitest::cgiAnswer(
               backend.handle(cgitest::cgiRequest(cgiChatGet("twyn_app_mainpage", ""), uin)))["unread"]["whisper"]
        .int64Value();
  }
  CgiBackend backend;
};

TEST_F(CgiChatTest, SendsAreKeptOnceAndTellThePartner) {
  Value first = send("type=1&content=hi&localid=L1&luin=10002&index=0&richval=");
  ASSERT_EQ(first["code"].int64Value(), 0);
  EXPECT_TRUE(first["data"]["id"].isString());
  EXPECT_TRUE(first["data"]["time"].isNumber());
  EXPECT_EQ(first["exp"].int64Value(), 1);
  EXPECT_TRUE(first["expDetail"]["totalExp"].isNumber());
  // The same client id again (a resend whose first reply was lost): the same message, no push.
  Value again = send("type=1&content=hi&localid=L1&luin=10002&index=1&richval=");
  EXPECT_EQ(again["data"]["id"], first["data"]["id"]);
  auto pushes = backend.sentPushes();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].to, 10002u);
  EXPECT_EQ(pushes[0].type, 10);
  EXPECT_EQ(pushes[0].data["unread"]["whisper"].int64Value(), 1);
  EXPECT_EQ(unreadOnMainPage(10002), 1);
  EXPECT_EQ(unreadOnMainPage(10001), 0);

  struct Case {
    std::string body;
    uint64_t uin;
    std::string command;
    int64_t code;
  } refused[] = {
      {"type=1&content=x&luin=10003", 10001, "twyn.cgireq.chat", CgiBackend::kCodeForbidden},
      {"type=1&content=&richval=", 10001, "twyn.cgireq.chat", CgiBackend::kCodeBadRequest},
      {"type=1&content=x", 10001, "twyn.cgireq", CgiBackend::kCodeBadRequest},
      {"type=1&content=x", 10003, "twyn.cgireq.chat", CgiBackend::kCodeForbidden},  // no partner
      {"type=1&content=" + std::string(9000, 'a'), 10001, "twyn.cgireq.chat", CgiBackend::kCodeBadRequest},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(send(c.body, c.uin, c.command)["code"].int64Value(), c.code) << c.body.substr(0, 40) << " " << c.uin;
  }
  backend.withWorld([](CgiCoupleWorld& w) { w.chatRefusalsNext = 1; });
  EXPECT_EQ(send("type=1&content=x&localid=L2")["code"].int64Value(), 1006);
  EXPECT_EQ(send("type=1&content=x&localid=L2")["code"].int64Value(), 0);
  EXPECT_EQ(backend.sentPushes().size(), 2u);
}

TEST_F(CgiChatTest, SyncWindowsHistoryAndDelete) {
  backend.withWorld([](CgiCoupleWorld& w) {
    auto* couple = w.coupleOf(10001);
    for (int i = 0; i < 60; ++i) {
      CgiCoupleWorld::Message m;
      m.id = w.nextId++;
      m.from = 10001;
      m.text = "m" + std::to_string(i);
      m.time = 1000 + i;
      couple->messages.push_back(m);
    }
  });
  // The first page of a sync: 50 oldest first; the next starts at the second after it.
  Value page = get("cmd=6&tsbegin=0&tsend=2000&num=50");
  ASSERT_EQ(page["data"].size(), 50u);
  EXPECT_EQ(page["total"].int64Value(), 60);
  EXPECT_EQ(page["data"].at(0)["content"].string(), "m0");
  EXPECT_EQ(page["newnextts"].int64Value(), 1050);
  EXPECT_EQ(page["data"].at(0)["uin"].string(), "10001");
  Value rest = get("cmd=6&tsbegin=1050&tsend=2000");
  EXPECT_EQ(rest["data"].size(), 10u);
  // The last window starts the next sync at its last second again (more may come in it).
  EXPECT_EQ(rest["newnextts"].int64Value(), 1059);
  // An empty window still says where the next sync starts.
  Value empty = get("cmd=6&tsbegin=3000&tsend=4000");
  EXPECT_EQ(empty["data"].size(), 0u);
  EXPECT_EQ(empty["newnextts"].int64Value(), 4000);
  // History: the newest before the time, oldest first.
  Value history = get("cmd=1&ts=1010&num=5");
  ASSERT_EQ(history["data"].size(), 5u);
  EXPECT_EQ(history["data"].at(0)["content"].string(), "m5");
  EXPECT_EQ(history["total"].int64Value(), 10);
  for (const char* bad : {"cmd=6&tsbegin=x&tsend=1", "cmd=1", "cmd=9", "cmd=6&tsbegin=0&tsend=99999999999999999999"}) {
    EXPECT_EQ(get(bad)["code"].int64Value(), CgiBackend::kCodeBadRequest) << bad;
  }

  const std::string id = page["data"].at(0)["id"].string();
  auto del = [&](const std::string& body) {
    return cgitest::cgiAnswer(
        backend.handle(cgitest::cgiRequest(cgiChatPost("twyn_whisper_del", body), 10002, "twyn.cgireq.chat")));
  };
  Value deleted = del("delid=" + id);
  EXPECT_EQ(deleted["code"].int64Value(), 0);
  EXPECT_EQ(deleted["totalcnt"].int64Value(), 59);
  EXPECT_EQ(del("delid=" + id)["code"].int64Value(), CgiBackend::kCodeBadRequest);
  EXPECT_EQ(del("delid=abc")["code"].int64Value(), CgiBackend::kCodeBadRequest);
}

// Seconds that hold more than a window: following "newnextts" from 0 brings every message, and no
// window ends inside a second while messages of that second stay behind; paging the history back,
// each page strictly before the oldest second of the one before, brings every message too.
TEST_F(CgiChatTest, SyncAndHistoryWindowsNeverEndInsideASecond) {
  struct Case {
    std::vector<std::pair<int64_t, int>> seconds;  // (time, messages at that time), in log order
    int64_t num;
  } cases[] = {
      {{{5000, 60}, {5005, 1}}, 50},
      {{{5000, 60}}, 50},
      {{{5000, 3}, {5001, 55}, {5002, 1}, {5003, 50}, {5004, 2}}, 50},
      {{{5000, 3}, {5001, 2}, {5002, 3}}, 2},
      {{{5004, 2}, {5000, 51}}, 50},  // a log not in time order
  };
  for (const auto& c : cases) {
    CgiBackend fresh;
    size_t count = 0;
    fresh.withWorld([&](CgiCoupleWorld& w) {
      auto* couple = w.coupleOf(10001);
      for (const auto& [time, n] : c.seconds) {
        for (int i = 0; i < n; ++i) {
          CgiCoupleWorld::Message m;
          m.id = w.nextId++;
          m.from = 10002;
          m.text = "x";
          m.time = time;
          couple->messages.push_back(m);
          ++count;
        }
      }
    });
    auto ask = [&](const std::string& query) {
      return cgitest::cgiAnswer(
          fresh.handle(cgitest::cgiRequest(cgiChatGet("twyn_chat_getmsg", query), 10001, "twyn.cgireq.chat")));
    };
    // Takes a window's ids, checks its time order and that it holds every message of the log in
    // the second it stops at.
    auto take = [&](const Value& data, int64_t edge, std::set<std::string>& ids) {
      size_t atEdge = 0, logAtEdge = 0;
      for (size_t i = 0; i < data.size(); ++i) {
        ids.insert(data.at(i)["id"].string());
        if (i > 0) {
          EXPECT_LE(data.at(i - 1)["time"].int64Value(), data.at(i)["time"].int64Value());
        }
        atEdge += data.at(i)["time"].int64Value() == edge;
      }
      for (const auto& [time, n] : c.seconds) logAtEdge += time == edge ? n : 0;
      EXPECT_EQ(atEdge, logAtEdge) << "the window stops inside second " << edge;
    };
    std::set<std::string> seen;
    int64_t from = 0;
    for (int round = 0; round < 20; ++round) {
      Value reply = ask("cmd=6&tsbegin=" + std::to_string(from) + "&tsend=9000&num=" + std::to_string(c.num));
      ASSERT_EQ(reply["code"].int64Value(), 0);
      const Value& data = reply["data"];
      if (data.size() == 0) break;
      const int64_t last = data.at(data.size() - 1)["time"].int64Value();
      take(data, last, seen);
      const int64_t next = reply["newnextts"].int64Value();
      EXPECT_TRUE(next == last || next == last + 1) << next;
      if (next == last && reply["total"].int64Value() == static_cast<int64_t>(data.size())) break;
      from = next;
    }
    EXPECT_EQ(seen.size(), count) << c.seconds.size() << " seconds, num " << c.num;

    std::set<std::string> paged;
    int64_t before = 9000;
    for (int round = 0; round < 20; ++round) {
      Value reply = ask("cmd=1&ts=" + std::to_string(before) + "&num=" + std::to_string(c.num));
      ASSERT_EQ(reply["code"].int64Value(), 0);
      const Value& data = reply["data"];
      if (data.size() == 0) break;
      const int64_t oldest = data.at(0)["time"].int64Value();
      take(data, oldest, paged);
      for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_LT(data.at(i)["time"].int64Value(), before);
      }
      before = oldest;
    }
    EXPECT_EQ(paged.size(), count) << "history: " << c.seconds.size() << " seconds, num " << c.num;
  }
}

}  // namespace
