// CGI requests end to end: SNSRequestService with KYNLoader over the network service's long
// connection to the devserver's CGI backend on loopback, and back to the caller.

#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Service/SNSErrorCodeUtil.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "platform/foundation/Clock.h"

namespace {

using namespace cgitest;
using platform::Value;

Value params(std::initializer_list<std::pair<const char*, Value>> list) {
  Value v = Value::emptyDictionary();
  for (const auto& [k, x] : list) v.set(k, x);
  return v;
}

// A GET with the command twyn.cgireq.mainpage goes out through the dispatcher and comes back as a
// fresh network answer; the activity counter must read 1 while the request is in flight and 0 once
// it has been answered.
TEST_F(CgiLoopbackTest, MainPageThroughTheDispatcherAndTheLongConnection) {
  // The error-code table is loaded before anything else, ahead of the service-level reply that is
  // built from the response at the end of the test.
  ASSERT_TRUE(SNSErrorCodeUtil::importConfigWithName("errorCodeConfig.plist"));
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_app_mainpage");
  ASSERT_TRUE(
      service->requestToURL(url, std::string("twyn.cgireq.mainpage"), "GET", Value(), 1, std::nullopt, answers));
  // This is checked at once, before the run loop is pumped, so the request has only been started
  // and must already be counted.
  EXPECT_EQ(SLNetworkActivityIndicatorUtil::sharedInstance()->activityCount(), 1);
  ASSERT_TRUE(waitForAnswers(1));
  auto response = answers->got.front();
  EXPECT_TRUE(response->isSuccess());
  EXPECT_FALSE(response->readFromCache());
  EXPECT_EQ(response->url(), url);
  Value json = response->jsonData();
  // The profile and user values come from the backend's data for the test account 10001; pairuin
  // is compared as a string, not as a number.
  EXPECT_EQ(json["profile"]["pairuin"].string(), "10002");
  EXPECT_EQ(json["user"]["status"].int64Value(), 3);

  // The server time is corrected from a network answer here; the cache test below shows that a
  // cached answer leaves the offset untouched.
  THBaseService::correctServerTimeWithResponseProtocal(*response);
  auto reply = THBaseService().responseWithResponseProtocol(*response);
  EXPECT_TRUE(reply->success());
  // businessCommands keeps only commands that start with "twyn.", so any service traffic on the
  // connection does not count here.
  EXPECT_EQ(businessCommands(), std::vector<std::string>{"twyn.cgireq.mainpage"});
  EXPECT_EQ(backend->requestCount("twyn_app_mainpage"), 1u);
  EXPECT_EQ(SLNetworkActivityIndicatorUtil::sharedInstance()->activityCount(), 0);
  // It stays listed until its delayed removal (timed in the dispatcher's own tests).
  EXPECT_EQ(service->items().size(), 1u);
}

// An echo handler accepts the two commands listed and sends back the uin the backend saw for the
// session, the HTTP method and the note parameter. This lets the test check which command went out
// and whose identity the server used.
TEST_F(CgiLoopbackTest, CommandChoiceAndTheIdentityOfTheSession) {
  backend->setHandler("twyn_echo",
                      [](const CgiRequest& r, CgiCoupleWorld&) {
                        Value fields = Value::emptyDictionary();
                        fields.set("who", static_cast<int64_t>(r.uin));
                        fields.set("method", r.method);
                        // If a request has no note, value_or makes the echo an empty string rather
                        // than a missing field.
                        fields.set("note", r.param("note").value_or(""));
                        return CgiReply::ok(fields);
                      },
                      {"twyn.cgireq.chat", "twyn.cgireq"});
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_echo");
  // With a command, without one (the loader's default), and a uin that is the caller's.
  ASSERT_TRUE(
      service->postRequestToURL(url, std::string("twyn.cgireq.chat"), params({{"note", "a&b=c 你好"}}), answers));
  // The test waits for each answer before sending the next request, so got[i] always belongs to
  // the i-th request in the checks at the end.
  ASSERT_TRUE(waitForAnswers(1));
  // No command is given here, so the loader falls back to its default twyn.cgireq, which is what
  // the command list below expects in second place.
  ASSERT_TRUE(service->postRequestToURL(url, params({{"uin", "10001"}}), answers));
  ASSERT_TRUE(waitForAnswers(2));
  // A uin or opuin naming someone else is refused by the backend, whatever the client says.
  ASSERT_TRUE(service->postRequestToURL(url, params({{"uin", "10002"}}), answers));
  ASSERT_TRUE(waitForAnswers(3));
  // opuin 10003 is refused (got[3]), but opuin 10002 is accepted (got[4] has code 0), even though
  // uin 10002 was refused at got[2].
  ASSERT_TRUE(service->requestToURL(url, "GET", params({{"opuin", "10003"}}), answers));
  ASSERT_TRUE(waitForAnswers(4));
  ASSERT_TRUE(service->requestToURL(url, "GET", params({{"opuin", "10002"}}), answers));
  ASSERT_TRUE(waitForAnswers(5));

  EXPECT_EQ(businessCommands(),
            (std::vector<std::string>{"twyn.cgireq.chat", "twyn.cgireq", "twyn.cgireq", "twyn.cgireq", "twyn.cgireq"}));
  auto first = answers->got[0]->jsonData();
  // who comes from the session's uin (r.uin), so it is 10001 even though the client never sent
  // that number in this request.
  EXPECT_EQ(first["who"].int64Value(), 10001);
  EXPECT_EQ(first["method"].string(), "POST");
  EXPECT_EQ(first["note"].string(), "a&b=c 你好");
  EXPECT_EQ(answers->got[1]->jsonData()["code"].int64Value(), 0);
  EXPECT_EQ(answers->got[2]->jsonData()["code"].int64Value(), CgiBackend::kCodeForbidden);
  EXPECT_EQ(answers->got[3]->jsonData()["code"].int64Value(), CgiBackend::kCodeForbidden);
  EXPECT_EQ(answers->got[4]->jsonData()["code"].int64Value(), 0);
}

// Three replies are tested: plain JSON, gzipped JSON, and a raw gzipped body that is not valid
// UTF-8. All three must decode to code 0 and the same text, so the broken one must be read
// leniently rather than fail.
TEST_F(CgiLoopbackTest, PlainGzippedAndBrokenUtf8Replies) {
  struct Case {
    const char* cgi;
    CgiReply reply;
  };
  CgiReply plain = CgiReply::ok(params({{"text", "你好"}}));
  plain.gzip = false;
  CgiReply zipped = CgiReply::ok(params({{"text", "你好"}}));
  zipped.gzip = true;
  CgiReply broken;
  broken.rawBody = platform::dataFromString(std::string("{\"code\":0,\"text\":\"\xe4\xbd\xa0\xff\xe5\xa5\xbd\"}"));
  broken.gzip = true;
  std::vector<Case> cases{{"t_plain", plain}, {"t_zip", zipped}, {"t_broken", broken}};
  for (const auto& c : cases) {
    // The reply is captured by value, so each handler keeps its own case after the loop moves on.
    // All three requests are sent before any waiting starts.
    backend->setHandler(c.cgi, [reply = c.reply](const CgiRequest&, CgiCoupleWorld&) { return reply; },
                        {"twyn.cgireq"});
    ASSERT_TRUE(service->requestToURL(THBaseService::cgiPathWithCgiName(c.cgi), "GET", Value(), answers));
  }
  // The checks index answers by position, so the test relies on the answers arriving in the order
  // the cases were sent.
  ASSERT_TRUE(waitForAnswers(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    Value json = answers->got[i]->jsonData();
    EXPECT_EQ(json["code"].int64Value(), 0) << cases[i].cgi;
    EXPECT_EQ(json["text"].string(), "你好") << cases[i].cgi;
  }
}

// The first request succeeds and fills the cache. From then on every business request gets kynCode
// 1054, so the second answer can only come from the cache.
TEST_F(CgiLoopbackTest, ACachedReplyAnswersWhenTheRequestFails) {
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_app_mainpage");
  ASSERT_TRUE(
      service->requestToURL(url, std::string("twyn.cgireq.mainpage"), "GET", Value(), 1, std::nullopt, answers));
  ASSERT_TRUE(waitForAnswers(1));
  ASSERT_TRUE(answers->got[0]->isSuccess());

  // The server turns the next request away (busy): served from the cache, once.
  server->setBusinessHandler([](const KynDevRequest&) {
    KynDevReply busy;
    busy.kynCode = 1054;
    return busy;
  });
  ASSERT_TRUE(
      service->requestToURL(url, std::string("twyn.cgireq.mainpage"), "GET", Value(), 1, std::nullopt, answers));
  ASSERT_TRUE(waitForAnswers(2));
  auto cached = answers->got[1];
  EXPECT_TRUE(cached->isSuccess());
  EXPECT_TRUE(cached->readFromCache());
  // A cached answer carries time 0. The cache key is the URL plus the method and the (empty)
  // parameters, which gives url + "_GET_".
  EXPECT_EQ(cached->time(), 0);
  EXPECT_EQ(cached->cacheIdentifier(), url + "_GET_");
  EXPECT_EQ(cached->jsonData()["profile"]["pairuin"].string(), "10002");
  // The cached answer leaves the server time alone.
  THDateUtil::setTimeintervalOffset(5);
  THBaseService::correctServerTimeWithResponseProtocal(*cached);
  EXPECT_EQ(THDateUtil::timeintervalOffset(), 5);
}

// Two replies are held at the server and released in reverse order. Each must reach the delegate
// of its own request, not whichever request is waiting first.
TEST_F(CgiLoopbackTest, HeldRepliesReleasedInReverseOrderReachTheirOwnCallers) {
  backend->setHandler("twyn_echo",
                      [](const CgiRequest& r, CgiCoupleWorld&) {
                        Value fields = Value::emptyDictionary();
                        fields.set("note", r.param("note").value_or(""));
                        return CgiReply::ok(fields);
                      },
                      {"twyn.cgireq"});
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_echo");
  auto second = std::make_shared<Answers>();
  server->heldReplies().hold("*", 2);
  ASSERT_TRUE(service->requestToURL(url, "GET", params({{"note", "first"}}), answers));
  ASSERT_TRUE(service->requestToURL(url, "GET", params({{"note", "second"}}), second));
  // Both requests have been answered by the backend; their replies wait at the server.
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 2; }));
  auto replies = server->heldReplies().held();
  EXPECT_TRUE(answers->got.empty());
  EXPECT_TRUE(second->got.empty());

  // The later reply goes out first: it reaches the second caller only.
  ASSERT_TRUE(server->heldReplies().release(replies[1].id));
  ASSERT_TRUE(pump([&] { return second->got.size() == 1; }));
  EXPECT_TRUE(answers->got.empty());
  EXPECT_EQ(second->got[0]->jsonData()["note"].string(), "second");

  ASSERT_TRUE(server->heldReplies().release(replies[0].id));
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(answers->got[0]->jsonData()["note"].string(), "first");
  EXPECT_EQ(second->got.size(), 1u);
}

// The next two twyn.cgireq requests are delayed by 200 ms, so both are still in flight when one of
// them is cancelled.
TEST_F(CgiLoopbackTest, CancelledRequestsAreNotAnswered) {
  auto other = std::make_shared<Answers>();
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::delayBy(std::chrono::milliseconds(200)), 2);
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_chat_getmsg");
  ASSERT_TRUE(service->requestToURL(url, "GET", Value(), answers));
  ASSERT_TRUE(service->requestToURL(url, "GET", Value(), other));
  // Cancelling by delegate removes only that delegate's item, which leaves one listed.
  service->cancelRequestWithDelegate(answers);
  EXPECT_EQ(service->items().size(), 1u);
  ASSERT_TRUE(pump([&] { return other->got.size() == 1; }));
  // The predicate is always false, so this simply runs the loop for 300 ms, past the 200 ms delay.
  // A late reply to the cancelled request would have been delivered by then; the result is ignored
  // on purpose.
  pump([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(answers->got.empty());
  EXPECT_TRUE(other->got[0]->isSuccess());
}

}  // namespace
