// The dispatcher's own rules, with a loader that the test drives: class-name settings, commands,
// cache keys and cached answers, plug-in vetoes, cancelling and removal times, the activity count.

#include <gtest/gtest.h>

#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "SNSLib/tests/RequestAnswers.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace {

using platform::Value;
using snstest::Answers;

// A loader the tests drive by hand. Each instance lists itself in made() when built and leaves it
// when destroyed, so made().back() is the newest loader. sendDataWithProtocol only records the
// protocol; answer and fail play back a reply or an error.
class FakeLoader : public SNSLoader {
 public:
  static std::vector<FakeLoader*>& made() {
    // The list holds plain pointers and owns nothing. An entry stays usable only while the service
    // or the test keeps that loader alive.
    static std::vector<FakeLoader*> m;
    return m;
  }
  FakeLoader() { made().push_back(this); }
  ~FakeLoader() override { std::erase(made(), this); }

  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> p) override {
    request = p;
    sent = true;
  }
  int32_t code() const override { return code_; }
  void close() override { ++closed; }
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request; }
  int32_t uniqueIdentifier() const override { return 0; }
  // Idle until the service hands it a request.
  bool idle() const override { return !sent; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> d) override { delegate_ = d; }

  void answer(const std::string& json) {
    // The JSON is wrapped in a THWA_Rsp_t's sRspbuf and serialized. It reaches the service as
    // completed loader data.
    auto rsp = THWA_Rsp_t::object();
    rsp->sRspbuf = platform::dataFromString(json);
    delegate()->loaderDidCompletedWithData(*this, *rsp->toData());
  }
  void fail(int32_t code) {
    // The code is stored before the error is reported, so the service reads it back through
    // code().
    code_ = code;
    delegate()->loaderDidError(*this);
  }

  std::shared_ptr<SNSRequestProtocol> request;
  bool sent = false;
  int closed = 0;
  int32_t code_ = 0;
  std::weak_ptr<SNSLoaderDelegate> delegate_;
};

// A plugin with settable answers. A nullopt answer expresses no opinion, while false vetoes; asked
// and completed count the calls.
class Plugin : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) override {
    ++asked;
    return allowSend;
  }
  std::optional<bool> serviceShouldCompletedWithProtocol(SNSRequestService&,
                                                         const std::shared_ptr<SNSResponseProtocol>&,
                                                         const std::shared_ptr<SNSRequestItem>&) override {
    return allowComplete;
  }
  void serviceDidCompleteWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>&,
                                      const std::shared_ptr<SNSRequestItem>&) override {
    ++completed;
  }
  std::optional<bool> allowSend;
  std::optional<bool> allowComplete;
  int asked = 0;
  int completed = 0;
};

class SNSRequestServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // NotALoader is registered as a request protocol, not as a loader, so the class-name setters
    // can be shown to check the registered base type.
    platform::ClassRegistry::shared().registerType<SNSLoader, FakeLoader>("FakeLoader");
    platform::ClassRegistry::shared().registerType<SNSRequestProtocol, SNSRequestProtocol>("NotALoader");
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("FakeLoader"));
    service = SNSRequestService::sharedService();
    answers = std::make_shared<Answers>();
  }
  // The most recently made loader, which is the one behind the last request.
  FakeLoader& last() { return *FakeLoader::made().back(); }

  // A member, so the manual clock is in place before SetUp and lasts until the fixture is
  // destroyed. Removal timers then move only through `clock`.
  platform::ManualClockScope clock;
  std::shared_ptr<SNSRequestService> service;
  std::shared_ptr<Answers> answers;
};

TEST_F(SNSRequestServiceTest, ClassNameSettingsAreCheckedAndCopiedOnce) {
  // A name registered under the wrong base and an unknown name are both refused, and the earlier
  // setting stays.
  EXPECT_FALSE(SNSRequestService::setRequestServiceLoaderClassName("NotALoader"));
  EXPECT_FALSE(SNSRequestService::setRequestServiceLoaderClassName("NoSuchClass"));
  EXPECT_EQ(SNSRequestService::loaderClassNameSetting(), "FakeLoader");
  EXPECT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
  // The new setting is accepted, but the service made in SetUp still uses the name it copied then.
  EXPECT_EQ(service->loaderClassname(), "FakeLoader");
  // FakeLoader is not a request protocol, so it is refused as the request protocol class.
  EXPECT_FALSE(SNSRequestService::setRequestProtocolClassName("FakeLoader"));
  EXPECT_TRUE(SNSRequestService::setResponseProtocolClassName("SNSResponseProtocol"));
}

TEST_F(SNSRequestServiceTest, CommandsReachTheLoaderOnlyFromTheFormsThatCarryOne) {
  // The form that takes a command passes it and "POST" to the loader's protocol. The form without
  // one leaves the command unset, and both requests stay listed.
  ASSERT_TRUE(service->postRequestToURL("http://H/v2/cgi-bin/c", std::string("twyn.cgireq.chat"), Value(), answers));
  EXPECT_EQ(last().request->command(), "twyn.cgireq.chat");
  EXPECT_EQ(last().request->method(), "POST");
  ASSERT_TRUE(service->postRequestToURL("http://H/v2/cgi-bin/c", Value(), answers));
  EXPECT_FALSE(last().request->command());
  EXPECT_EQ(service->items().size(), 2u);
}

TEST_F(SNSRequestServiceTest, CachePolicyServesTheStoredAnswerOnFailure) {
  const std::string url = "http://H/v2/cgi-bin/u";
  // Cache policy 1, first call: the answer is stored under the URL, method and parameters.
  ASSERT_TRUE(service->requestToURL(url, std::nullopt, "GET", Value(), 1, std::nullopt, answers));
  last().answer(R"({"code":0,"n":1})");
  ASSERT_EQ(answers->got.size(), 1u);

  ASSERT_TRUE(service->requestToURL(url, std::nullopt, "GET", Value(), 1, std::nullopt, answers));
  // The same GET fails, so the stored answer is delivered instead as a success marked
  // readFromCache. Its key is url + "_GET_", the GET with no parameters.
  last().fail(-622);
  ASSERT_EQ(answers->got.size(), 2u);
  EXPECT_TRUE(answers->got[1]->isSuccess());
  EXPECT_TRUE(answers->got[1]->readFromCache());
  EXPECT_EQ(answers->got[1]->cacheIdentifier(), url + "_GET_");
  EXPECT_EQ(answers->got[1]->jsonData()["n"].int64Value(), 1);

  // Another key (POST with a=1) has no copy: the failure with the loader's code.
  Value p = Value::emptyDictionary();
  p.set("a", 1);
  ASSERT_TRUE(service->requestToURL(url, std::nullopt, "POST", p, 1, std::nullopt, answers));
  // The key adds method and parameters: url + "_POST_a=1". No answer is stored under it, so the
  // loader's -602 comes through.
  EXPECT_EQ(last().request->uriCachePath(), url + "_POST_a=1");
  last().fail(-602);
  ASSERT_EQ(answers->got.size(), 3u);
  EXPECT_FALSE(answers->got[2]->isSuccess());
  EXPECT_EQ(answers->got[2]->errorCode(), -602);

  // Policy 2 under its identifier; block form.
  int successes = 0, errors = 0;
  auto ok = [&](const std::shared_ptr<SNSResponseProtocol>&) { ++successes; };
  auto ko = [&](const std::shared_ptr<SNSResponseProtocol>&) { ++errors; };
  // Policy 2 keys on the identifier, not the URL. The "x" URL fails under id-1 and is served
  // id-1's stored answer, a second success; id-2 has nothing stored and is the one error.
  ASSERT_TRUE(service->requestToURLWithHandlers(url, "GET", Value(), 2, std::string("id-1"), ok, ko));
  last().answer(R"({"code":0})");
  ASSERT_TRUE(service->requestToURLWithHandlers(url + "x", "GET", Value(), 2, std::string("id-1"), ok, ko));
  last().fail(-1);
  ASSERT_TRUE(service->requestToURLWithHandlers(url, "GET", Value(), 2, std::string("id-2"), ok, ko));
  last().fail(-1);
  EXPECT_EQ(successes, 2);
  EXPECT_EQ(errors, 1);
}

TEST_F(SNSRequestServiceTest, PluginsAreAllAskedAndAnyNoVetoes) {
  auto yes = std::make_shared<Plugin>();
  auto no = std::make_shared<Plugin>();
  no->allowSend = false;
  service->addPlugin(no);
  service->addPlugin(yes);
  // Adding the same plugin twice lists it once, so two plugins remain.
  service->addPlugin(yes);
  EXPECT_EQ(service->plugins().size(), 2u);
  // One veto stops the send: the post returns false and no item is made. The other plugin was
  // still asked once.
  EXPECT_FALSE(service->postRequestToURL("http://H/x", Value(), answers));
  EXPECT_EQ(yes->asked, 1);
  EXPECT_TRUE(service->items().empty());
  no->allowSend = std::nullopt;
  // Send allowed (no opinion), but a completion veto means the delegate is not answered. No
  // plugin's completion method runs either.
  no->allowComplete = false;
  ASSERT_TRUE(service->postRequestToURL("http://H/x", Value(), answers));
  last().answer(R"({"code":0})");
  EXPECT_TRUE(answers->got.empty());
  EXPECT_EQ(yes->completed, 0);
}

TEST_F(SNSRequestServiceTest, CancellingAndRemovalTimes) {
  auto other = std::make_shared<Answers>();
  ASSERT_TRUE(service->postRequestToURL("http://H/a", Value(), answers));
  // The cancelled item goes at once, and its loader with it unless held.
  auto mineHeld = service->items().front()->loader();
  FakeLoader* mine = &last();
  ASSERT_TRUE(service->postRequestToURL("http://H/b", Value(), other));
  FakeLoader* theirs = &last();
  service->cancelRequestWithDelegate(answers);
  EXPECT_EQ(mine->closed, 1);
  EXPECT_EQ(service->items().size(), 1u);
  theirs->answer(R"({"code":0})");
  EXPECT_EQ(other->got.size(), 1u);
  // The answered item stays listed for exactly 1000 ms on the manual clock: still there at 999,
  // gone at 1000.
  clock->advance(std::chrono::milliseconds(999));
  EXPECT_EQ(service->items().size(), 1u);
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(service->items().empty());

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(service->postRequestToURL("http://H/c", Value(), answers));
  // After cancelAllRequest, one item leaves every 5 seconds: 2, 1, then 0 remain.
  service->cancelAllRequest();
  for (size_t left : {2u, 1u, 0u}) {
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(service->items().size(), left);
  }
  // These cancelled items never reach the delegate's answer method.
  EXPECT_TRUE(answers->got.empty());
}

// A withdrawn request is told so once, as a cancelled failure, through the cancel notice (the
// answer method stays silent) or its error block; its loader answering late reaches no one, and
// a request answered already is not told again.
TEST_F(SNSRequestServiceTest, EveryCancelledRequestIsToldOnceAndALateAnswerReachesNoOne) {
  auto other = std::make_shared<Answers>();
  int successes = 0;
  std::vector<std::shared_ptr<SNSResponseProtocol>> errors;
  auto ok = [&](const std::shared_ptr<SNSResponseProtocol>&) { ++successes; };
  auto ko = [&](const std::shared_ptr<SNSResponseProtocol>& r) { errors.push_back(r); };

  ASSERT_TRUE(service->postRequestToURL("http://H/done", Value(), other));
  FakeLoader* done = &last();
  done->answer(R"({"code":0})");
  ASSERT_EQ(other->got.size(), 1u);

  Value param = Value::emptyDictionary();
  param.set("k", "v");
  ASSERT_TRUE(service->postRequestToURL("http://H/a", param, answers));
  FakeLoader* a = &last();
  ASSERT_TRUE(service->postRequestToURL("http://H/b", Value(), other));
  FakeLoader* b = &last();
  // A block request with no delegate; it will learn of the cancel through its error block.
  ASSERT_TRUE(service->requestToURLWithHandlers("http://H/c", "GET", Value(), 0, std::nullopt, ok, ko));
  FakeLoader* c = &last();

  // Each loader is closed once. Each delegate request gets one cancel notice, the block request
  // one error, and no answer goes out.
  service->cancelAllRequest();
  EXPECT_EQ(a->closed, 1);
  EXPECT_EQ(b->closed, 1);
  EXPECT_EQ(c->closed, 1);
  ASSERT_EQ(answers->cancelled.size(), 1u);
  ASSERT_EQ(other->cancelled.size(), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(answers->got.empty());
  EXPECT_EQ(other->got.size(), 1u);
  const auto& notice = *answers->cancelled[0];
  EXPECT_FALSE(notice.isSuccess());
  EXPECT_TRUE(notice.isCancelled());
  EXPECT_EQ(notice.errorCode(), SNSResponseProtocol::kCancelledCode);
  // The notice carries the cancelled request's own URL and parameters, so a delegate with several
  // requests can tell them apart.
  EXPECT_EQ(notice.url(), "http://H/a");
  EXPECT_EQ(notice.requestParam()["k"].string(), "v");
  EXPECT_EQ(other->cancelled[0]->url(), "http://H/b");
  EXPECT_TRUE(errors[0]->isCancelled());

  // Late reports of the closed loaders, and cancelling again, tell no one a second time.
  a->answer(R"({"code":0})");
  b->fail(-622);
  c->answer(R"({"code":0})");
  service->cancelRequestWithDelegate(answers);
  service->cancelRequestWithDelegate(nullptr);
  service->cancelAllRequest();
  EXPECT_TRUE(answers->got.empty());
  EXPECT_EQ(answers->cancelled.size(), 1u);
  EXPECT_EQ(other->got.size(), 1u);
  EXPECT_EQ(other->cancelled.size(), 1u);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(successes, 0);
}

// Cancelling one delegate's requests tells that delegate once per request, block requests
// (cancelled as the requests without a delegate) through their error block; others go on.
TEST_F(SNSRequestServiceTest, CancellingOneDelegateTellsItOncePerRequest) {
  auto other = std::make_shared<Answers>();
  int errors = 0;
  // A cancelled report adds 1 and any other failure adds 100, so a total of exactly 1 means one
  // report and that it was a cancel.
  auto ko = [&](const std::shared_ptr<SNSResponseProtocol>& r) { errors += r->isCancelled() ? 1 : 100; };
  ASSERT_TRUE(service->postRequestToURL("http://H/a1", Value(), answers));
  FakeLoader* a1 = &last();
  ASSERT_TRUE(service->postRequestToURL("http://H/a2", Value(), answers));
  ASSERT_TRUE(service->postRequestToURL("http://H/b", Value(), other));
  FakeLoader* b = &last();
  ASSERT_TRUE(service->requestToURLWithHandlers("http://H/c", "GET", Value(), 0, std::nullopt, nullptr, ko));
  FakeLoader* c = &last();
  // The cancelled items leave at once; their loaders are held here to report late.
  std::vector<std::shared_ptr<SNSLoader>> held;
  // Holding every loader keeps the FakeLoader pointers valid after the cancelled items leave the
  // list.
  for (const auto& item : service->items()) held.push_back(item->loader());

  service->cancelRequestWithDelegate(answers);
  // Only this delegate's two requests are told, in the order they were made. The block request is
  // left alone, so errors is still 0.
  ASSERT_EQ(answers->cancelled.size(), 2u);
  EXPECT_EQ(answers->cancelled[0]->url(), "http://H/a1");
  EXPECT_EQ(answers->cancelled[1]->url(), "http://H/a2");
  EXPECT_EQ(errors, 0);
  a1->fail(-1);  // removed at once: nothing to answer
  EXPECT_TRUE(answers->got.empty());

  // A null delegate selects the requests made without one, here the block request. Its error block
  // runs once.
  service->cancelRequestWithDelegate(nullptr);
  EXPECT_EQ(errors, 1);
  c->fail(-1);
  EXPECT_EQ(errors, 1);

  // The other delegate's request was never cancelled and is answered normally.
  b->answer(R"({"code":0})");
  EXPECT_EQ(other->got.size(), 1u);
  EXPECT_TRUE(other->cancelled.empty());
}

// A delegate that has only the answer method hears a withdrawn request there, once, as the
// cancelled failure; its loader's late report and a second cancel reach it no more.
TEST_F(SNSRequestServiceTest, ADelegateWithOnlyAnAnswerMethodHearsItsWithdrawnRequestThereOnce) {
  struct AnswerOnly : SNSRequestServiceDelegate {
    // Only the answer method is overridden, so a withdrawn request must arrive here as a failed,
    // cancelled response.
    void requestServiceResponseWithProtocol(SNSRequestService&,
                                            const std::shared_ptr<SNSResponseProtocol>& r) override {
      got.push_back(r);
    }
    std::vector<std::shared_ptr<SNSResponseProtocol>> got;
  };
  auto caller = std::make_shared<AnswerOnly>();
  Value param = Value::emptyDictionary();
  param.set("index", "7");
  ASSERT_TRUE(service->postRequestToURL("http://H/all", param, caller));
  FakeLoader* all = &last();
  ASSERT_TRUE(service->postRequestToURL("http://H/one", Value(), caller));
  FakeLoader* one = &last();
  std::vector<std::shared_ptr<SNSLoader>> held;
  for (const auto& item : service->items()) held.push_back(item->loader());

  // Both ways of withdrawing: every request of the delegate, and every request at all.
  service->cancelAllRequest();
  ASSERT_EQ(caller->got.size(), 2u);
  for (const auto& r : caller->got) {
    EXPECT_FALSE(r->isSuccess());
    EXPECT_TRUE(r->isCancelled());
  }
  EXPECT_EQ(caller->got[0]->url(), "http://H/all");
  // The cancelled response keeps the request's parameters, here "index" = "7".
  EXPECT_EQ(caller->got[0]->requestParam()["index"].string(), "7");

  ASSERT_TRUE(service->postRequestToURL("http://H/mine", Value(), caller));
  FakeLoader* mine = &last();
  // The new loader is held like the others, so `mine` stays valid after its item is removed by the
  // cancel.
  held.push_back(service->items().back()->loader());
  // Cancelling by delegate tells the third request here too, as the cancelled failure.
  service->cancelRequestWithDelegate(caller);
  ASSERT_EQ(caller->got.size(), 3u);
  EXPECT_EQ(caller->got[2]->url(), "http://H/mine");
  EXPECT_TRUE(caller->got[2]->isCancelled());

  all->answer(R"({"code":0})");
  one->fail(-622);
  mine->answer(R"({"code":0})");
  service->cancelRequestWithDelegate(caller);
  service->cancelAllRequest();
  // The late reports and both repeated cancels leave the count at three.
  EXPECT_EQ(caller->got.size(), 3u);
}

TEST_F(SNSRequestServiceTest, ActivityCountNeverGoesBelowZero) {
  auto util = SLNetworkActivityIndicatorUtil::sharedInstance();
  auto app = platform::Application::sharedApplication();
  util->increaseNetWorkActivityCount();
  EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
  // One increase followed by three decreases leaves the count at zero, not -2, and the indicator
  // is hidden.
  for (int i = 0; i < 3; ++i) util->decreaseNetworkActivityCount();
  EXPECT_EQ(util->activityCount(), 0);
  EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
}

}  // namespace
