// The portrait suits over loopback: the list with both partners' heads, a choice that becomes the
// head on both partners' main pages, the social-space portrait, and what refusals and failures
// leave of the home info.

#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/photos/portrait/THPortraitService.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "devserver/cgi/CgiPortrait.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Fixture that runs the portrait service against a loopback backend. SetUp gives the backend world
// the three standard suits and sets both partners' heads to suit 2's pictures. The home info saved
// locally still holds an old address for the owner, so a test can tell whether a reply was copied
// into it.
class PortraitServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // The backend starts from suit 2, which is distinct from the saved old.png, so after a
    // successful list the owner's address visibly changes from old.png to 2_male.png.
    backend->withWorld([](CgiCoupleWorld& w) {
      w.portraitSuits = CgiPortrait::standardSuits("http://127.0.0.1/portrait/");
      w.user(10001)->headUrl = "http://127.0.0.1/portrait/2_male.png";
      w.user(10002)->headUrl = "http://127.0.0.1/portrait/2_female.png";
      return 0;
    });
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setPortraitUrl(std::string("http://127.0.0.1/head/old.png"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10002"));
    // ownerAddress() reads the owner back from the data center, and the tests expect it to start
    // as old.png, the value from this saved home.
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }

  // Runs one request: `start` gets a block that records every response it is handed. The pump
  // waits until at least one response has arrived. Draining the main run loop afterwards lets a
  // late second answer land, so the size check catches a block that is called twice.
  std::shared_ptr<THPortraitServiceResponse> await(const std::function<void(THPortraitService::Block)>& start) {
    std::vector<std::shared_ptr<THPortraitServiceResponse>> got;
    start([&](const std::shared_ptr<THPortraitServiceResponse>& r) { got.push_back(r); });
    EXPECT_TRUE(pump([&] { return !got.empty(); }));
    platform::RunLoop::main()->drain();
    EXPECT_EQ(got.size(), 1u);
    // If nothing arrived, an empty response is returned so the caller's checks fail instead of
    // dereferencing null.
    return got.empty() ? std::make_shared<THPortraitServiceResponse>() : got.front();
  }
  std::shared_ptr<THPortraitServiceResponse> list() {
    // Each helper builds a fresh service. The captured reference is only used inside `await`,
    // which returns after the answer, so the local outlives it.
    auto service = std::make_shared<THPortraitService>();
    return await([&](auto block) { service->getRecommandPortraitInformationWithBlock(block); });
  }
  std::shared_ptr<THPortraitServiceResponse> choose(int32_t id, const std::string& url) {
    auto service = std::make_shared<THPortraitService>();
    return await([&](auto block) { service->selectPortraitSuitWithIdentifier(id, url, block); });
  }
  std::shared_ptr<THPortraitServiceResponse> kestrel() {
    auto service = std::make_shared<THPortraitService>();
    return await([&](auto block) { service->usingKestrelPortraitWithBlock(block); });
  }
  // The head address a main page shows to `uin`: its own and its partner's.
  std::pair<std::string, std::string> mainPageHeads(uint64_t uin) {
    // Asks the backend itself for the main page as `uin`, bypassing the service. It returns that
    // user's own head ("myhead") and the partner's head ("loverhead").
    CgiRequest request;
    request.command = "twyn.cgireq.home";
    request.cgi = "twyn_app_mainpage";
    request.method = "GET";
    request.uin = uin;
    CgiReply reply = backend->act(request);
    return {reply.json["head"]["myhead"]["url"].string(), reply.json["head"]["loverhead"]["url"].string()};
  }
  // An owner without an address reads as "", so a cleared address and a missing one compare the
  // same.
  std::string ownerAddress() { return THDataCenter::defaultDataCenter()->ownerInfo()->portraitUrl().value_or(""); }

  std::shared_ptr<THHomeInfo> home;
};

// Expects suits 1..3 in order, each with the "n_male"/"n_female" address for its number. Both
// heads come from the backend world, the owner's stored address is overwritten with the reply's
// own head, and a single business command is sent.
TEST_F(PortraitServiceTest, TheListGivesTheSuitsInOrderAndBothHeadsAndTheOwnersAddressFollowsIt) {
  auto reply = list();
  ASSERT_EQ(reply->code(), 0);
  ASSERT_EQ(reply->portraitSuits().size(), 3u);
  for (int32_t n = 1; n <= 3; ++n) {
    const auto& suit = reply->portraitSuits()[n - 1];
    EXPECT_EQ(suit->identifier(), n);
    EXPECT_EQ(suit->boyPortraitURL(), "http://127.0.0.1/portrait/" + std::to_string(n) + "_male.png");
    EXPECT_EQ(suit->girlPortraitURL(), "http://127.0.0.1/portrait/" + std::to_string(n) + "_female.png");
  }
  EXPECT_EQ(reply->ownerPortraitURL(), "http://127.0.0.1/portrait/2_male.png");
  EXPECT_EQ(reply->loverPortraitURL(), "http://127.0.0.1/portrait/2_female.png");
  EXPECT_EQ(ownerAddress(), "http://127.0.0.1/portrait/2_male.png");
  EXPECT_EQ(businessCommands(), std::vector<std::string>{THPortraitService::kCommand});
}

TEST_F(PortraitServiceTest, AFailedListLeavesTheOwnersAddress) {
  // Replaces the list CGI with one that always fails with 1009, so the reply carries that code and
  // no suits.
  backend->setHandler(THPortraitService::kListCgi,
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1009, "busy"); });
  auto refused = list();
  EXPECT_EQ(refused->code(), 1009);
  EXPECT_TRUE(refused->portraitSuits().empty());
  // A failed reply leaves the head optional unset rather than empty.
  EXPECT_FALSE(refused->ownerPortraitURL());
  EXPECT_EQ(ownerAddress(), "http://127.0.0.1/head/old.png");

  // The connection is reset on the portrait command; the service reports its own no-reply code and
  // the stored address is still old.png.
  server->misbehaveOn(THPortraitService::kCommand, KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset), 10);
  EXPECT_EQ(list()->code(), THPortraitService::kNoReplyCode);
  EXPECT_EQ(ownerAddress(), "http://127.0.0.1/head/old.png");
}

// Choosing suit 3's female picture changes 10001's own head and 10002's partner head on the
// backend.
TEST_F(PortraitServiceTest, AnAcceptedChoiceIsTheHeadOnBothPartnersMainPages) {
  auto reply = choose(3, "http://127.0.0.1/portrait/3_female.png");
  EXPECT_EQ(reply->code(), 0);
  EXPECT_EQ(mainPageHeads(10001).first, "http://127.0.0.1/portrait/3_female.png");
  EXPECT_EQ(mainPageHeads(10002).second, "http://127.0.0.1/portrait/3_female.png");
  // The service leaves the home info to the screen that chose.
  EXPECT_EQ(ownerAddress(), "http://127.0.0.1/head/old.png");

  // Refused choices: unknown id 9, suit 3's picture offered under id 1, and an address outside the
  // suits under id 3. Each gets the backend's bad-request code.
  struct Case {
    const char* what;
    int32_t id;
    std::string url;
  };
  for (const Case& c : {Case{"no such suit", 9, "http://127.0.0.1/portrait/3_female.png"},
                        Case{"another suit's picture", 1, "http://127.0.0.1/portrait/3_female.png"},
                        Case{"any address", 3, "http://elsewhere.invalid/me.png"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose(c.id, c.url)->code(), CgiBackend::kCodeBadRequest);
  }
  // The next head change is refused with 1008, and 10001's head stays at suit 3's picture from the
  // accepted choice.
  backend->withWorld([](CgiCoupleWorld& w) { return w.headRefusalsNext = 1; });
  EXPECT_EQ(choose(1, "http://127.0.0.1/portrait/1_male.png")->code(), 1008);
  EXPECT_EQ(mainPageHeads(10001).first, "http://127.0.0.1/portrait/3_female.png");
}

// The first request is refused (1008) and changes nothing, neither locally nor on the main page.
// The second is accepted: the owner's stored address becomes THUserInfo's default for "10001" and
// the main page's own head becomes "".
TEST_F(PortraitServiceTest, TheSocialSpacePortraitResetsTheAddressOnlyWhenAccepted) {
  backend->withWorld([](CgiCoupleWorld& w) { return w.headRefusalsNext = 1; });
  EXPECT_EQ(kestrel()->code(), 1008);
  EXPECT_EQ(ownerAddress(), "http://127.0.0.1/head/old.png");
  EXPECT_EQ(mainPageHeads(10001).first, "http://127.0.0.1/portrait/2_male.png");

  EXPECT_EQ(kestrel()->code(), 0);
  EXPECT_EQ(ownerAddress(), THUserInfo::defaultPortraitUrl(std::string("10001")));
  EXPECT_EQ(mainPageHeads(10001).first, "");
}

// Two requests in flight on one service at once. Each block must fire exactly once: the list
// succeeds and the choice of id 7 with address "x" comes back with 1002.
TEST_F(PortraitServiceTest, RequestsOnOneServiceAreEachAnsweredOnce) {
  auto service = std::make_shared<THPortraitService>();
  std::vector<std::string> got;
  service->getRecommandPortraitInformationWithBlock(
      [&](const auto& r) { got.push_back("list:" + std::to_string(r->code())); });
  service->selectPortraitSuitWithIdentifier(7, "x",
                                            [&](const auto& r) { got.push_back("set:" + std::to_string(r->code())); });
  ASSERT_TRUE(pump([&] { return got.size() == 2; }));
  platform::RunLoop::main()->drain();
  // The two answers may arrive in either order, so they are sorted before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"list:0", "set:1002"}));
}

TEST_F(PortraitServiceTest, TheParserTakesOnlyWhatAZeroCodeReplyGives) {
  const std::string longUrl = "http://x/" + std::string(THPortraitSuitParser::kMaxAddressBytes, 'a');
  const auto json = platform::Json::parse(R"({"code":0,"myhead":17,"loverhead":"http://l","list":[
      {"id":4,"url_male":"http://m","url_fmale":"http://f"},
      {"id":"5","url_male":"http://m5"},
      "not a suit", 3,
      {"url_fmale":")" + longUrl + R"("},
      {"id":9007199254740993,"url_male":"http://big"}]})");
  ASSERT_TRUE(json);
  THPortraitServiceResponse response;
  THPortraitSuitParser::parserPortraitInfomationToResponse(response, *json);
  ASSERT_EQ(response.portraitSuits().size(), 4u);
  EXPECT_EQ(response.portraitSuits()[0]->identifier(), 4);
  // Server ids are 64-bit: one past 2^53 stays exact.
  EXPECT_EQ(response.portraitSuits()[3]->identifier(), int64_t{9007199254740993});
  EXPECT_EQ(response.portraitSuits()[1]->identifier(), 0);  // a text id is no id
  EXPECT_EQ(response.portraitSuits()[1]->boyPortraitURL(), "http://m5");
  EXPECT_FALSE(response.portraitSuits()[1]->girlPortraitURL());
  EXPECT_FALSE(response.portraitSuits()[2]->girlPortraitURL());  // too long to keep
  // A numeric "myhead" is taken as its text, "17".
  EXPECT_EQ(response.ownerPortraitURL(), "17");
  EXPECT_EQ(response.loverPortraitURL(), "http://l");

  // A nonzero code, a text "0" code, no code at all and a top-level array each yield no suits, no
  // owner head and a falsy result from recommandPortraitSuitsWithSourceData.
  for (const char* reply :
       {R"({"code":1,"list":[{"id":1}],"myhead":"http://m"})", R"({"code":"0","list":[{"id":1}],"myhead":"http://m"})",
        R"({"list":[{"id":1}]})", R"([1,2])"}) {
    SCOPED_TRACE(reply);
    THPortraitServiceResponse none;
    THPortraitSuitParser::parserPortraitInfomationToResponse(none, *platform::Json::parse(reply));
    EXPECT_TRUE(none.portraitSuits().empty());
    EXPECT_FALSE(none.ownerPortraitURL());
    EXPECT_FALSE(THPortraitSuitParser::recommandPortraitSuitsWithSourceData(*platform::Json::parse(reply)));
  }
  // A zero code with no list still gives nothing from recommandPortraitSuitsWithSourceData.
  EXPECT_FALSE(THPortraitSuitParser::recommandPortraitSuitsWithSourceData(*platform::Json::parse(R"({"code":0})")));
}

}  // namespace
