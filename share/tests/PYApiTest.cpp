/*
 * Drives PYApi end to end against ParleyStandIn. ParleyStandIn is registered as the Parley
 * application: it records the URLs and pasteboard records the SDK sends and answers by opening
 * this app's own URL. A send only queues URL opens, and they run when deliver() drains the main
 * loop, so checks on what Parley received or what the RecordingDelegate got come after deliver.
 * The tests cover URL forms, query parsing, and the share, authorisation, payment and get-message
 * exchanges. They also cover refusal of forged, unexpected or repeated answers, dispatch of
 * incoming records, and registration and installation state. Some tests reset ParleyApiUtil and
 * set an older system version to take the record-based paths.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLOpener.h"
#include "share/GetMessageFromPYReq.h"
#include "share/GetMessageFromPYResp.h"
#include "share/LaunchFromPYReq.h"
#include "share/PYApi.h"
#include "share/PYAppExtendObject.h"
#include "share/PYImageObject.h"
#include "share/PYMediaMessage.h"
#include "share/PYWebpageObject.h"
#include "share/ParleyApiUtil.h"
#include "share/PayReq.h"
#include "share/PayResp.h"
#include "share/SendAuthReq.h"
#include "share/SendAuthResp.h"
#include "share/SendMessageToPYReq.h"
#include "share/SendMessageToPYResp.h"
#include "share/ShowMessageFromPYReq.h"
#include "devserver/parley/ParleyStandIn.h"
#include "share/tests/ShareTestFixture.h"

using platform::Data;
using platform::Pasteboard;
using platform::URLOpener;
using platform::Value;

namespace {

class PYApiTest : public ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    // Parley must be registered before any send, and SetUp registers the app id, because an
    // unregistered SDK sends nothing (see RegistrationInstallationAndVersion).
    parley_ = std::make_unique<ParleyStandIn>();
    ASSERT_TRUE(PYApi::registerApp(kAppId));
  }
  void TearDown() override {
    // Parley is destroyed before the base TearDown resets the URL opener and pasteboards.
    parley_.reset();
    ShareTest::TearDown();
  }

  // A webpage share with a 20x20 JPEG thumbnail and scene 1; Parley sees it as objectType "5" and
  // scene "1".
  static std::shared_ptr<SendMessageToPYReq> linkShare() {
    auto page = PYWebpageObject::object();
    page->setWebpageUrl("https://twyn.example.com/anniversary/520");
    auto message = PYMediaMessage::message();
    message->setTitle("我们的纪念日");
    message->setDescription("在一起 520 天");
    message->setThumbData(jpegBytes(20, 20));
    message->setMediaObject(page);
    auto req = std::make_shared<SendMessageToPYReq>();
    req->setMessage(message);
    req->setScene(1);
    return req;
  }
  // An image share with no title or thumbnail; the picture travels as the record's file payload.
  static std::shared_ptr<SendMessageToPYReq> imageShare(Data picture) {
    auto image = PYImageObject::object();
    image->setImageData(std::move(picture));
    auto message = PYMediaMessage::message();
    message->setMediaObject(image);
    auto req = std::make_shared<SendMessageToPYReq>();
    req->setMessage(message);
    return req;
  }
  static std::shared_ptr<SendAuthReq> authReq(std::string state) {
    auto req = std::make_shared<SendAuthReq>();
    req->setScope("snsapi_userinfo");
    req->setState(std::move(state));
    return req;
  }
  // Every field is non-empty here; PaymentAnswersThroughTheCallbackURL clears each one in turn to
  // show that all but the time stamp are required.
  static std::shared_ptr<PayReq> payReq() {
    auto req = std::make_shared<PayReq>();
    req->setPartnerId("1900000109");
    req->setPrepayId("wx201410272009395522657a690389285100");
    req->setNonceStr("5K8264ILTKCH16CQ2502SI8ZNMTM67VS");
    req->setTimeStamp(1414411784);
    req->setPackage("Sign=WXPay");
    req->setSign("C380BEC2BFD727A4B6845133519F3AD6");
    return req;
  }
  // A record as another app would leave it for us, and that app opening our URL.
  static void forge(const std::string& sourceApplication, uint32_t command) {
    // The fields a returning answer carries: the command, result "0" and returnFromApp "1". The
    // record is put with an empty file payload.
    Value record = Value::emptyDictionary();
    record.set("command", std::to_string(command));
    record.set("result", "0");
    record.set("returnFromApp", "1");
    ParleyStandIn::putRecord(kAppId, record, {});
    URLOpener::shared().openURL(std::string(kAppId) + "://platformId=parley", sourceApplication);
  }

  std::unique_ptr<ParleyStandIn> parley_;
};

}  // namespace

TEST_F(PYApiTest, URLForms) {
  struct Case {
    std::string got, expected;
  };
  // getParleyUrl appends the suffix after the app path and trailing slash, and treats an empty
  // suffix like none. An empty app id gives an empty URL from both builders.
  const Case cases[] = {
      {ParleyApiUtil::getParleyUrl(kAppId), "parley://app/pyd2c41a7e30b5f16/"},
      {ParleyApiUtil::getParleyUrl(kAppId, "sendreq/?"), "parley://app/pyd2c41a7e30b5f16/sendreq/?"},
      {ParleyApiUtil::getParleyUrl(kAppId, ""), "parley://app/pyd2c41a7e30b5f16/"},
      {ParleyApiUtil::getParleyUrl(""), ""},
      {ParleyApiUtil::getAppUrl(kAppId), "pyd2c41a7e30b5f16://"},
      {ParleyApiUtil::getAppUrl(""), ""},
      {ParleyApiUtil::getAppUrlWithPlatformId(kAppId), "pyd2c41a7e30b5f16://platformId=parley"},
      {PYApi::getApiVersion(), "1.4"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // isAppOpenUrl requires the app id followed by "://"; a single slash, or an empty app id, does
  // not match.
  EXPECT_TRUE(ParleyApiUtil::isAppOpenUrl("pyd2c41a7e30b5f16://oauth?code=1", kAppId));
  EXPECT_FALSE(ParleyApiUtil::isAppOpenUrl("pyd2c41a7e30b5f16:/", kAppId));
  EXPECT_FALSE(ParleyApiUtil::isAppOpenUrl("://x", ""));

  // The URLs the facade opens, as Parley receives them.
  URLOpener::shared().clearOpenedURLs();
  ASSERT_TRUE(PYApi::openPYApp());
  ASSERT_TRUE(PYApi::sendReq(linkShare()));
  // The state "st&1 /x" is percent-encoded in the auth URL as st%261%20%2Fx.
  ASSERT_TRUE(PYApi::auth(authReq("st&1 /x")));
  ASSERT_TRUE(PYApi::pay(payReq()));
  auto opened = URLOpener::shared().openedURLs();
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[0].url, "parley://app/pyd2c41a7e30b5f16/");
  EXPECT_EQ(opened[1].url, "parley://app/pyd2c41a7e30b5f16/sendreq/?");
  EXPECT_EQ(opened[2].url, "parley://app/pyd2c41a7e30b5f16/auth/?scope=snsapi_userinfo&state=st%261%20%2Fx");
  // Payment parameters come in a fixed order with signType=SHA1 appended; the "=" in the package
  // is encoded as %3D.
  EXPECT_EQ(opened[3].url,
            "parley://app/pyd2c41a7e30b5f16/pay/?nonceStr=5K8264ILTKCH16CQ2502SI8ZNMTM67VS&package=Sign%3DWXPay"
            "&partnerId=1900000109&prepayId=wx201410272009395522657a690389285100&timeStamp=1414411784"
            "&sign=C380BEC2BFD727A4B6845133519F3AD6&signType=SHA1");
  // Each open names the app's bundle identifier as source and Parley's application as target.
  for (const auto& o : opened) {
    EXPECT_EQ(o.sourceApplication, kBundleIdentifier);
    EXPECT_EQ(o.targetApplication, ParleyStandIn::kApplication);
  }
}

TEST_F(PYApiTest, ParsesURLParameters) {
  struct Case {
    std::string query;
    std::map<std::string, std::string> params;
  };
  // A key without "=" is dropped and an empty value is kept. In "k=v=w" the value stops at the
  // second "=". Values are not percent-decoded, the last duplicate wins, and empty or
  // separator-only queries give an empty map.
  const Case cases[] = {
      {"code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
      {"a=1&flag&b=", {{"a", "1"}, {"b", ""}}},
      {"k=v=w", {{"k", "v"}}},
      {"reason=user%20cancelled", {{"reason", "user%20cancelled"}}},  // not decoded
      {"a=1&a=2", {{"a", "2"}}},
      {"", {}},
      {"&&", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PYApi::parseURLParams(c.query), c.params) << c.query;
}

TEST_F(PYApiTest, ALinkTravelsToParleyAndItsAnswerComesBack) {
  auto req = linkShare();
  ASSERT_TRUE(PYApi::sendReq(req));
  // Draining runs both Parley's receipt of the share and its answer back to this app.
  deliver();

  ASSERT_EQ(parley_->received().size(), 1u);
  const auto& got = parley_->received()[0];
  EXPECT_EQ(got.action, "sendreq");
  EXPECT_EQ(got.appId, kAppId);
  EXPECT_EQ(got.sourceApplication, kBundleIdentifier);
  // Outgoing share requests carry command "1010", and sdkver matches getApiVersion.
  EXPECT_EQ(got.record["command"], Value("1010"));
  EXPECT_EQ(got.record["objectType"], Value("5"));
  EXPECT_EQ(got.record["mediaUrl"], Value("https://twyn.example.com/anniversary/520"));
  EXPECT_EQ(got.record["title"], Value("我们的纪念日"));
  EXPECT_EQ(got.record["description"], Value("在一起 520 天"));
  EXPECT_EQ(got.record["thumbData"], Value(req->message()->thumbData()));
  EXPECT_EQ(got.record["scene"], Value("1"));
  EXPECT_EQ(got.record["sdkver"], Value("1.4"));
  // The first share carries no account because nothing has been kept yet.
  EXPECT_FALSE(got.record.contains("account"));

  ASSERT_EQ(delegate_->resps.size(), 1u);
  auto resp = std::dynamic_pointer_cast<SendMessageToPYResp>(delegate_->resps[0]);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->errCode(), 0);
  // Exactly one URL opened this app, and the SDK answered true.
  EXPECT_EQ(appAnswers(), std::vector<bool>{true});
  // Parley's conversation account is kept for the next record, then dropped.
  EXPECT_EQ(PYApi::keptConversationAccount(), "conv-account-7");
  // The next send takes the kept account at once, so it reads empty right after sendReq and
  // arrives in that record; the -2 share result becomes the response's errCode.
  parley_->setShareResult(-2);
  ASSERT_TRUE(PYApi::sendReq(linkShare()));
  EXPECT_EQ(PYApi::keptConversationAccount(), "");
  deliver();
  EXPECT_EQ(parley_->received()[1].record["account"], Value("conv-account-7"));
  ASSERT_EQ(delegate_->resps.size(), 2u);
  EXPECT_EQ(delegate_->resps[1]->errCode(), -2);
}

TEST_F(PYApiTest, AnImageTravelsWithItsPayloadOnEitherSystem) {
  // On both system versions the picture reaches Parley as the file payload, but only on 7.1 does
  // the record also contain a fileData key.
  for (const char* version : {"7.1", "6.1"}) {
    // Reset so that the newly set system version is read.
    ParleyApiUtil::resetForTesting();
    ParleyApiUtil::setSystemVersion(version);
    delegate_->resps.clear();
    Data picture = jpegBytes(64, 48);
    ASSERT_TRUE(PYApi::sendReq(imageShare(picture))) << version;
    deliver();
    const auto& got = parley_->received().back();
    EXPECT_EQ(got.record["objectType"], Value("2")) << version;
    EXPECT_EQ(got.filePayload, picture) << version;
    EXPECT_EQ(got.record.contains("fileData"), std::string(version) == "7.1") << version;
    ASSERT_EQ(delegate_->resps.size(), 1u) << version;
    EXPECT_NE(std::dynamic_pointer_cast<SendMessageToPYResp>(delegate_->resps[0]), nullptr);
    EXPECT_EQ(delegate_->resps[0]->errCode(), 0);
  }
  // Parley's 2010 answer is a share answer too.
  parley_->setShareAnswerCommand(2010);
  delegate_->resps.clear();
  ASSERT_TRUE(PYApi::sendReq(imageShare(pngBytes(4, 4))));
  deliver();
  ASSERT_EQ(delegate_->resps.size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<SendMessageToPYResp>(delegate_->resps[0]), nullptr);
}

TEST_F(PYApiTest, ForgedRepliesAreRefused) {
  // Registers another application so it can be named as the opener.
  ASSERT_TRUE(URLOpener::shared().registerApplication("com.evil.app", {"evil"}, nullptr));

  // Another application opening our URL is refused before the pasteboard is read.
  forge("com.evil.app", 2020);
  // An unchanged change count shows the general pasteboard was not read or cleared.
  int64_t count = Pasteboard::generalPasteboard()->changeCount();
  deliver();
  EXPECT_EQ(Pasteboard::generalPasteboard()->changeCount(), count);
  EXPECT_TRUE(delegate_->resps.empty());
  // So is a URL whose opener does not say who it is.
  URLOpener::shared().openURL(std::string(kAppId) + "://platformId=parley");
  deliver();
  EXPECT_EQ(Pasteboard::generalPasteboard()->changeCount(), count);

  // A share answer from Parley's scheme with no share on its way is refused.
  forge(ParleyStandIn::kApplication, 2020);
  deliver();
  EXPECT_TRUE(delegate_->resps.empty());
  // An authorisation answer without a request, or with another state, is refused.
  URLOpener::shared().openURL(std::string(kAppId) + "://oauth?code=stolen&state=x", ParleyStandIn::kApplication);
  deliver();
  EXPECT_TRUE(delegate_->resps.empty());
  // From here Parley stays silent, so the answers below are the test's own.
  URLOpener::shared().unregisterApplication(ParleyStandIn::kApplication);
  URLOpener::shared().registerApplication(ParleyStandIn::kApplication, {"parley"}, nullptr);
  // With a pending request whose state is "expected-state", the same code with state "other" is
  // refused.
  ASSERT_TRUE(PYApi::auth(authReq("expected-state")));
  URLOpener::shared().openURL(std::string(kAppId) + "://oauth?code=stolen&state=other", ParleyStandIn::kApplication);
  deliver();
  EXPECT_TRUE(delegate_->resps.empty());
  // A payment callback that answers no payment is not read as success.
  URLOpener::shared().openURL(std::string(kAppId) + "://pay/?returnKey=k&ret=0", ParleyStandIn::kApplication);
  deliver();
  EXPECT_TRUE(delegate_->resps.empty());
  // Six opens reached the app: the two forged records, the URL without an opener, the two oauth
  // URLs and the pay URL. Each was answered false.
  EXPECT_EQ(appAnswers(), (std::vector<bool>{false, false, false, false, false, false}));

  // The real answer to the pending authorisation is still accepted, once.
  std::string real = std::string(kAppId) + "://oauth?code=granted&state=expected-state";
  URLOpener::shared().openURL(real, ParleyStandIn::kApplication);
  // Opened twice: the first matches the pending state and ends it, so the second is refused and
  // only one response results.
  URLOpener::shared().openURL(real, ParleyStandIn::kApplication);
  deliver();
  ASSERT_EQ(delegate_->resps.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<SendAuthResp>(delegate_->resps[0])->code(), "granted");
}

TEST_F(PYApiTest, AShareIsAnsweredOnce) {
  // Parley takes the share without answering. The first forged 2020 answers the pending share; the
  // second finds none pending and is refused, giving true then false.
  parley_->setAnswerShares(false);
  ASSERT_TRUE(PYApi::sendReq(linkShare()));
  deliver();
  forge(ParleyStandIn::kApplication, 2020);
  deliver();
  forge(ParleyStandIn::kApplication, 2020);
  deliver();
  EXPECT_EQ(delegate_->resps.size(), 1u);
  EXPECT_EQ(appAnswers(), (std::vector<bool>{true, false}));
}

TEST_F(PYApiTest, AuthorisationAnswersThroughTheCallbackURL) {
  struct Case {
    std::string code, state;
    int32_t errCode;
    std::string expectedCode;
  };
  // "authdeny" maps to errCode -4 and an empty code to -1. In each case the response's state is
  // the caller's own. For the empty state, Parley receives a generated non-empty state (checked
  // below) yet the response still reports "".
  const Case cases[] = {
      {"0a1b2c", "login-1", 0, "0a1b2c"},   {"authdeny", "login-2", -4, ""}, {"", "login-3", -1, ""},
      {"0a1b2c", "a b&c=d/é", 0, "0a1b2c"},  // a state that needs escaping comes back whole
      {"0a1b2c", "", 0, "0a1b2c"},           // no state: the SDK makes one up and matches it
  };
  for (const Case& c : cases) {
    delegate_->resps.clear();
    parley_->setAuthCode(c.code);
    // sendReq with a SendAuthReq goes out as the "auth" URL action while the system version is the
    // default.
    ASSERT_TRUE(PYApi::sendReq(authReq(c.state))) << c.state;
    deliver();
    const auto& got = parley_->received().back();
    EXPECT_EQ(got.action, "auth");
    EXPECT_EQ(got.params.at("scope"), "snsapi_userinfo");
    EXPECT_FALSE(got.params.at("state").empty());
    ASSERT_EQ(delegate_->resps.size(), 1u) << c.state;
    auto resp = std::dynamic_pointer_cast<SendAuthResp>(delegate_->resps[0]);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->errCode(), c.errCode) << c.state;
    EXPECT_EQ(resp->code(), c.expectedCode) << c.state;
    EXPECT_EQ(resp->state(), c.state);
  }

  // auth refuses a null request or an empty scope. safeSendReq accepts an authorisation request
  // but refuses a share.
  EXPECT_FALSE(PYApi::auth(nullptr));
  auto noScope = authReq("s");
  noScope->setScope("");
  EXPECT_FALSE(PYApi::auth(noScope));
  EXPECT_TRUE(PYApi::safeSendReq(authReq("s")));
  EXPECT_FALSE(PYApi::safeSendReq(linkShare()));
}

TEST_F(PYApiTest, BeforeiOS7AuthorisationTravelsAsARecord) {
  ParleyApiUtil::resetForTesting();
  // On a 6.0 system, authorisation is sent as a sendreq record with command 1030 and a generated
  // state rather than as an auth URL.
  ParleyApiUtil::setSystemVersion("6.0");
  ASSERT_TRUE(PYApi::sendReq(authReq("")));
  deliver();
  const auto& got = parley_->received().back();
  EXPECT_EQ(got.url, "parley://app/pyd2c41a7e30b5f16/sendreq/?");
  EXPECT_EQ(got.record["command"], Value("1030"));
  EXPECT_EQ(got.record["scope"], Value("snsapi_userinfo"));
  EXPECT_FALSE(got.record["state"].string().empty());
  ASSERT_EQ(delegate_->resps.size(), 1u);
  auto resp = std::dynamic_pointer_cast<SendAuthResp>(delegate_->resps[0]);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->errCode(), 0);
  // The generated state is matched internally, so the response reports the caller's empty state.
  EXPECT_EQ(resp->state(), "");

  // An answer record whose state is not the one sent is refused. (Parley stays silent from here.)
  parley_.reset();
  URLOpener::shared().registerApplication(ParleyStandIn::kApplication, {"parley"}, nullptr);
  ASSERT_TRUE(PYApi::sendReq(authReq("mine")));
  deliver();
  Value answer = Value::emptyDictionary();
  answer.set("command", "2030");
  answer.set("result", "0");
  answer.set("state", "theirs");
  ParleyStandIn::putRecord(kAppId, answer, {});
  URLOpener::shared().openURL(std::string(kAppId) + "://platformId=parley", ParleyStandIn::kApplication);
  deliver();
  // The answer whose state is "theirs" is refused, so the count stays at one; the same answer with
  // "mine" is accepted.
  EXPECT_EQ(delegate_->resps.size(), 1u);
  answer.set("state", "mine");
  ParleyStandIn::putRecord(kAppId, answer, {});
  URLOpener::shared().openURL(std::string(kAppId) + "://platformId=parley", ParleyStandIn::kApplication);
  deliver();
  ASSERT_EQ(delegate_->resps.size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<SendAuthResp>(delegate_->resps[1])->state(), "mine");
}

TEST_F(PYApiTest, PaymentAnswersThroughTheCallbackURL) {
  // Parley answers with ret -2. The response carries that errCode together with the returnKey and
  // errStr Parley sent back.
  parley_->setPayRet(-2);
  ASSERT_TRUE(PYApi::safeSendReq(payReq()));
  deliver();
  ASSERT_EQ(delegate_->resps.size(), 1u);
  auto resp = std::dynamic_pointer_cast<PayResp>(delegate_->resps[0]);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->errCode(), -2);
  EXPECT_EQ(resp->returnKey(), "rk-wx201410272009395522657a690389285100");
  EXPECT_EQ(resp->errStr(), "done");

  // The callback prefix alone is not a payment callback.
  ASSERT_TRUE(PYApi::pay(payReq()));
  // With a payment pending, "://pay/" without a query is not a payment callback, while "?ret=0"
  // is.
  EXPECT_FALSE(PYApi::handlePayOpenUrl(std::string(kAppId) + "://pay/", ParleyStandIn::kApplication, delegate_));
  EXPECT_TRUE(PYApi::handlePayOpenUrl(std::string(kAppId) + "://pay/?ret=0", ParleyStandIn::kApplication, delegate_));

  // Every field but the time stamp is required.
  using Clear = std::function<void(PayReq&)>;
  // Each clearer empties one required field; every one makes pay refuse the request.
  const Clear clears[] = {[](PayReq& r) { r.setPackage(""); }, [](PayReq& r) { r.setPartnerId(""); },
                          [](PayReq& r) { r.setPrepayId(""); }, [](PayReq& r) { r.setSign(""); },
                          [](PayReq& r) { r.setNonceStr(""); }};
  for (const Clear& clear : clears) {
    auto req = payReq();
    clear(*req);
    EXPECT_FALSE(PYApi::pay(req));
  }
  EXPECT_FALSE(PYApi::pay(nullptr));
}

TEST_F(PYApiTest, IncomingURLsAndRecords) {
  std::string ours = std::string(kAppId) + "://platformId=parley";
  // No delegate: NO even for a valid URL, and the record stays.
  ParleyStandIn::putRecord(kAppId, parley_->makeRecord(2040), {});
  EXPECT_FALSE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, nullptr));
  // Another app's URL: NO, the pasteboards untouched.
  int64_t count = Pasteboard::generalPasteboard()->changeCount();
  // Another app's scheme is refused without touching the pasteboards.
  EXPECT_FALSE(PYApi::handleOpenURL("pyother://platformId=parley", ParleyStandIn::kApplication, delegate_));
  EXPECT_EQ(Pasteboard::generalPasteboard()->changeCount(), count);
  // Ours: the launch request reaches the delegate with the record's open id.
  EXPECT_TRUE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, delegate_));
  ASSERT_EQ(delegate_->reqs.size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<LaunchFromPYReq>(delegate_->reqs[0]), nullptr);
  // A command the app does not take is consumed and answered YES without a call.
  ParleyStandIn::putRecord(kAppId, parley_->makeRecord(1070), {});
  EXPECT_TRUE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, delegate_));
  EXPECT_EQ(Pasteboard::generalPasteboard()->dataForPasteboardType("content"), Data{});
  EXPECT_EQ(delegate_->reqs.size(), 1u);
  // Nothing on the pasteboard: NO.
  EXPECT_FALSE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, delegate_));
  // A show-message record must carry app-extend data.
  Value show = parley_->makeRecord(1010);
  show.set("objectType", "5");
  show.set("mediaUrl", "https://x");
  ParleyStandIn::putRecord(kAppId, show, {});
  EXPECT_FALSE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, delegate_));
  show.set("objectType", "7");
  show.set("extInfo", "{\"record\":12}");
  show.set("openID", "open-5");
  ParleyStandIn::putRecord(kAppId, show, Data{1, 2});
  EXPECT_TRUE(PYApi::handleOpenURL(ours, ParleyStandIn::kApplication, delegate_));
  ASSERT_EQ(delegate_->reqs.size(), 2u);
  auto showReq = std::dynamic_pointer_cast<ShowMessageFromPYReq>(delegate_->reqs[1]);
  ASSERT_NE(showReq, nullptr);
  EXPECT_EQ(showReq->openID(), "open-5");
  EXPECT_EQ(std::dynamic_pointer_cast<PYAppExtendObject>(showReq->message()->mediaObject())->fileData(), (Data{1, 2}));
}

TEST_F(PYApiTest, ParleyAsksForAMessageAndGetsTheAnswer) {
  // Command 2000 from Parley becomes a GetMessageFromPYReq for the delegate.
  ASSERT_TRUE(parley_->sendRecordToApp(kAppId, parley_->makeRecord(2000)));
  deliver();
  ASSERT_EQ(delegate_->reqs.size(), 1u);
  ASSERT_NE(std::dynamic_pointer_cast<GetMessageFromPYReq>(delegate_->reqs[0]), nullptr);

  auto resp = std::make_shared<GetMessageFromPYResp>();
  resp->setBText(true);
  resp->setText("今天也很想你");
  // The answer goes out on the sendresp path with command 1020. The text is sent as the title,
  // together with returnFromApp "1", result "0" and the account Parley supplied.
  ASSERT_TRUE(PYApi::sendResp(resp));
  deliver();
  const auto& got = parley_->received().back();
  EXPECT_EQ(got.url, "parley://app/pyd2c41a7e30b5f16/sendresp/?");
  EXPECT_EQ(got.record["command"], Value("1020"));
  EXPECT_EQ(got.record["title"], Value("今天也很想你"));
  EXPECT_EQ(got.record["returnFromApp"], Value("1"));
  EXPECT_EQ(got.record["result"], Value("0"));
  EXPECT_EQ(got.record["account"], Value("conv-account-7"));

  // sendResp refuses null, a response of another type, and a text response with no text.
  EXPECT_FALSE(PYApi::sendResp(nullptr));
  EXPECT_FALSE(PYApi::sendResp(std::make_shared<PayResp>()));
  auto empty = std::make_shared<GetMessageFromPYResp>();
  empty->setBText(true);
  EXPECT_FALSE(PYApi::sendResp(empty));
}

TEST_F(PYApiTest, RegistrationInstallationAndVersion) {
  EXPECT_FALSE(PYApi::registerApp(""));
  EXPECT_TRUE(PYApi::isPYAppInstalled());
  EXPECT_TRUE(PYApi::isPYAppSupportApi());
  // The version comes from the "parley_sdk_infomation" pasteboard; overwriting its content with a
  // binary property list makes it read 2.3.
  EXPECT_EQ(ParleyApiUtil::getSDKVersion(), "1.0");
  Value info = Value::emptyDictionary();
  info.set("version", "2.3");
  Pasteboard::pasteboardWithName("parley_sdk_infomation", true)
      ->setDataForPasteboardType(*platform::PropertyList::write(info, platform::PropertyList::Format::Binary),
                                 "content");
  EXPECT_EQ(ParleyApiUtil::getSDKVersion(), "2.3");
  EXPECT_FALSE(PYApi::getPYAppInstallUrl().empty());

  // Without Parley, the install and support checks fail and nothing can be opened or sent.
  parley_.reset();
  EXPECT_FALSE(PYApi::isPYAppInstalled());
  EXPECT_FALSE(PYApi::isPYAppSupportApi());
  EXPECT_FALSE(PYApi::openPYApp());
  EXPECT_FALSE(PYApi::sendReq(linkShare()));
  Pasteboard::removePasteboardWithName("parley_sdk_infomation");
  // Once the board is removed the version is empty, and reading it does not recreate the board.
  EXPECT_EQ(ParleyApiUtil::getSDKVersion(), "");
  EXPECT_EQ(Pasteboard::pasteboardWithName("parley_sdk_infomation", false), nullptr);

  // Before registration nothing is sent.
  PYApi::resetForTesting();
  parley_ = std::make_unique<ParleyStandIn>();
  EXPECT_FALSE(PYApi::isPYAppInstalled());
  EXPECT_FALSE(PYApi::openPYApp());
  EXPECT_FALSE(PYApi::sendReq(linkShare()));
  EXPECT_FALSE(PYApi::auth(authReq("s")));
  EXPECT_FALSE(PYApi::pay(payReq()));
  EXPECT_FALSE(PYApi::handleAuthOpenUrl("://oauth?code=1&state=s", ParleyStandIn::kApplication, delegate_));
}
