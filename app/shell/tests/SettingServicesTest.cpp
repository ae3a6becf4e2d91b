// The settings services against the devserver's setting CGIs on loopback: the house service's
// picture wall, push-detail switch and app settings, the score and version services with their
// parsing rules, and the visibility-rights service; each request answers its own caller.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THLoveHouseInfo.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "app/shell/rights/THRightInfoService.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreInfoService.h"
#include "app/shell/settings/THVersion.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Parses a JSON literal for the fake world or the static parsers; text that fails to parse becomes
// a default Value, so a typo shows up as a failed expectation.
Value settingJson(const char* text) { return platform::Json::parse(text).value_or(Value()); }

// Each test runs against a loopback CGI backend whose couple world the tests read and change
// through withWorld; recordParams swaps a handler for a recorder, and seen keeps what it caught.
class SettingServicesTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // Signs in as uin 10001 before each test, so requests carry that uin and the backend's
    // coupleOf(10001) is the couple they change; tests that need a signed-out request swap the
    // source later.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  }
  // Starts one service call with a callback that stores the response, pumps the loop until it
  // arrives, and checks the callback ran exactly once; on a timeout the pump expectation fails and
  // a null pointer is returned.
  template <typename Response, typename Call>
  std::shared_ptr<Response> run(Call call) {
    std::shared_ptr<Response> got;
    int calls = 0;
    call([&](const std::shared_ptr<Response>& r) {
      got = r;
      ++calls;
    });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    // Counts only the calls that arrive before the pump ends.
    EXPECT_EQ(calls, 1);
    return got;
  }
  // Records the parameters of every request of the CGI without the fixed client parameters the
  // request framework adds, and answers with the given fields.
  void recordParams(const std::string& cgi, Value fields = Value::emptyDictionary()) {
    // Replaces the CGI's handler, so later requests are recorded and answered with the given
    // fields and no longer change the couple world; the lambda holds its own copy of fields.
    backend->setHandler(cgi, [this, fields](const CgiRequest& r, CgiCoupleWorld&) {
      auto params = r.params;
      // Strips the client parameters every request carries, leaving only those each service sets
      // itself for the comparisons below.
      for (const char* fixed : {"deviceid", "os", "osver", "src", "ver"}) params.erase(fixed);
      seen.push_back({r.command, r.method, params});
      return CgiReply::ok(fields);
    });
  }
  struct Seen {
    std::string command, method;
    std::map<std::string, std::string> params;
  };
  std::vector<Seen> seen;
};

TEST_F(SettingServicesTest, HouseServiceRequestsAndTheirAnswers) {
  auto house = THLoveHouseInfoService::sharedService();
  auto added = run<THLoveHouseInfoResponse>([&](auto b) {
    // Adding a picture (true) stores the URL as the couple's home picture; the later call with an
    // empty URL and false clears it to an empty string.
    house->setLoveHouseHeadImageWithBlock(std::string("http://pic.twynhome.com/a.jpg"), true, b);
  });
  ASSERT_EQ(added->code(), 0);
  // Every answer with code 0 goes to the house parser.
  EXPECT_NE(added->mLoveHouse, nullptr);
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->homePicture; }),
            "http://pic.twynhome.com/a.jpg");
  auto removed = run<THLoveHouseInfoResponse>([&](auto b) { house->setLoveHouseHeadImageWithBlock({}, false, b); });
  EXPECT_EQ(removed->code(), 0);
  EXPECT_EQ(backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->homePicture; }), "");

  // The push value is the inverse of the argument: false here makes the app setting read push 1,
  // and true below makes it read 0.
  auto hidden = run<THLoveHouseInfoResponse>([&](auto b) { house->setPushDetailWithBlock(false, b); });
  EXPECT_EQ(hidden->code(), 0);
  auto setting = run<THLoveHouseInfoResponse>([&](auto b) { house->getAppSettingWithBlock(b); });
  ASSERT_EQ(setting->code(), 0);
  EXPECT_EQ(setting->sourceData()["house"]["push"].intValue(), 1);
  run<THLoveHouseInfoResponse>([&](auto b) { house->setPushDetailWithBlock(true, b); });
  setting = run<THLoveHouseInfoResponse>([&](auto b) { house->getAppSettingWithBlock(b); });
  EXPECT_EQ(setting->sourceData()["house"]["push"].intValue(), 0);

  // The parameters as sent, with and without a signed-in account.
  recordParams("twyn_app_picwall_set");
  // From here both CGIs only record, so the three calls below reach the backend in order: add
  // picture, push detail on, then remove picture signed out.
  recordParams("twyn_house_set");
  run<THLoveHouseInfoResponse>([&](auto b) { house->setLoveHouseHeadImageWithBlock({}, true, b); });
  run<THLoveHouseInfoResponse>([&](auto b) { house->setPushDetailWithBlock(true, b); });
  // Signs out: the source reports no session and no uin, so the next request carries neither uin
  // nor opuin.
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  run<THLoveHouseInfoResponse>([&](auto b) { house->setLoveHouseHeadImageWithBlock({}, false, b); });
  ASSERT_EQ(seen.size(), 3u);
  using Params = std::map<std::string, std::string>;
  EXPECT_EQ(seen[0].command, "twyn.cgireq.setting");
  EXPECT_EQ(seen[0].method, "POST");
  // Adding a picture sends cmd 0 with uin and opuin both the signed-in uin; the push switch sends
  // push 0 for true with subcmd 4; signed out, removing sends only plat and cmd 1.
  EXPECT_EQ(seen[0].params, (Params{{"plat", "1"}, {"uin", "10001"}, {"opuin", "10001"}, {"cmd", "0"}}));
  EXPECT_EQ(seen[1].params,
            (Params{{"plat", "1"}, {"uin", "10001"}, {"opuin", "10001"}, {"push", "0"}, {"subcmd", "4"}}));
  EXPECT_EQ(seen[2].params, (Params{{"plat", "1"}, {"cmd", "1"}}));
}

// Both requests go out before either answer is handled, and each callback gets the response of its
// own request: the picture answer holds no house settings, the setting answer reads push 1.
TEST_F(SettingServicesTest, TwoRequestsInFlightEachAnswerTheirOwnCaller) {
  backend->withWorld([](CgiCoupleWorld& w) {
    // With pushDetail false the setting answer reads push 1, which tells it apart from the picture
    // answer.
    w.coupleOf(10001)->pushDetail = false;
    return 0;
  });
  auto house = THLoveHouseInfoService::sharedService();
  std::shared_ptr<THLoveHouseInfoResponse> picture, setting;
  house->setLoveHouseHeadImageWithBlock({}, false, [&](const auto& r) { picture = r; });
  house->getAppSettingWithBlock([&](const auto& r) { setting = r; });
  ASSERT_TRUE(pump([&] { return picture && setting; }));
  EXPECT_FALSE(picture->sourceData().contains("house"));
  EXPECT_EQ(setting->sourceData()["house"]["push"].intValue(), 1);
}

// A settings answer that comes after the couple changed (another house key was picked meanwhile)
// is not parsed: its caller hears it as withdrawn and shows nothing.
TEST_F(SettingServicesTest, AnAnswerForACoupleThatIsGoneIsWithdrawn) {
  auto home = std::make_shared<THHomeInfo>();
  home->houseKey = "10001_10002";
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  // Holds back the first reply to the setting command so the house key can change while the
  // request is in flight.
  server->heldReplies().hold(THLoveHouseInfoService::kSettingCommand, 1);
  std::shared_ptr<THLoveHouseInfoResponse> setting;
  THLoveHouseInfoService::sharedService()->getAppSettingWithBlock([&](const auto& r) { setting = r; });
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 1; }));
  // Changes the key on the home model object saved above, so the answer released next belongs to a
  // couple that is no longer current.
  home->houseKey = "10001_10009";
  server->heldReplies().releaseAll();
  ASSERT_TRUE(pump([&] { return setting != nullptr; }));
  EXPECT_TRUE(setting->cancelled());
  EXPECT_FALSE(setting->sourceData().contains("house"));
}

TEST_F(SettingServicesTest, ScoreAnswerIsScaledAndKeepsTheDayFiguresWithoutAHouse) {
  backend->withWorld([](CgiCoupleWorld& w) {
    auto* couple = w.coupleOf(10001);
    couple->exp = 125;
    // Only the camelCase keys count: loginExp 2 is read and the lowercase loginexp 9 is ignored.
    couple->expDetail = settingJson(R"({"basicExp":5,"loginExp":2,"opExp":3,"totalExp":10,"loginexp":9})");
    return 0;
  });
  auto got = run<THBaseServiceResponse>([](auto b) { THScoreInfoService::sharedService()->getHouseScoreInfoWithBlock(b); });
  ASSERT_EQ(got->code(), 0);
  auto score = std::static_pointer_cast<THScore>(got->userInfo());
  ASSERT_NE(score, nullptr);
  // totalScore is exp divided by 10 with the remainder dropped, so 125 gives 12; the day figures
  // are copied as sent.
  EXPECT_EQ(score->totalScore, 12);
  EXPECT_EQ(score->basicDayScore, 5);
  EXPECT_EQ(score->loginScore, 2);
  EXPECT_EQ(score->operationScore, 3);
  EXPECT_EQ(score->todayEarnScore, 10);

  struct Case {
    const char* json;
    int64_t total, login;
  };
  // -85899345975 gives -8589934597, so the division truncates toward zero and -5 gives 0, while
  // 129 gives 12; without a house object the total stays 0 but loginExp is still read; a house
  // that is not an object and a string expDetail give zeros.
  const Case cases[] = {
      // Counters past 32 bits stay whole, to the last digit.
      {R"({"house":{"exp":85899345975},"expDetail":{"loginExp":4294967301}})", 8589934597, 4294967301},
      {R"({"house":{"exp":-85899345975}})", -8589934597, 0},
      {R"({"house":{"exp":-5},"expDetail":{"loginExp":1}})", 0, 1},
      {R"({"house":{"exp":129}})", 12, 0},
      {R"({"expDetail":{"basicExp":4,"loginExp":7}})", 0, 7},
      {R"({"house":[1],"exp":50,"expDetail":"x"})", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto parsed = THScoreInfoService::scoreWithSettingData(settingJson(c.json));
    EXPECT_EQ(parsed->totalScore, c.total);
    EXPECT_EQ(parsed->loginScore, c.login);
  }
  EXPECT_EQ(THScoreInfoService::scoreWithSettingData(settingJson(R"({"expDetail":{"basicExp":4}})"))->basicDayScore,
            4);

  // A failed answer carries no score.
  backend->setHandler("twyn_app_setting",
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1005, "busy"); });
  // An error reply passes through with its code and a null userInfo, so callers must check
  // userInfo before casting.
  auto failed =
      run<THBaseServiceResponse>([](auto b) { THScoreInfoService::sharedService()->getHouseScoreInfoWithBlock(b); });
  EXPECT_EQ(failed->code(), 1005);
  EXPECT_EQ(failed->userInfo(), nullptr);
}

TEST_F(SettingServicesTest, VersionAnswerFieldsAndFeatureLines) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.appVersion = settingJson(R"({"upgrade":1,"verinfo":{"verno":"2.0","url":"http://d.twynhome.com/a","force":0,
        "desc":"新版本","featureinfo":[{"feature":"更快"},{"x":1},{"feature":"更稳"}]}})");
    return 0;
  });
  // upgrade 1 marks a new version, force 0 leaves the update optional, and verno, url and desc are
  // copied into the version fields.
  auto got = run<THBaseServiceResponse>([](auto b) { THVersionInfoService::sharedService()->getVersionInfoWithBlock(b); });
  ASSERT_EQ(got->code(), 0);
  auto version = std::static_pointer_cast<THVersion>(got->userInfo());
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->mIfHaveNewVersion);
  EXPECT_FALSE(version->mIfNeedForceUpdate);
  EXPECT_EQ(version->mLastestVersionStr, "2.0");
  EXPECT_EQ(version->mDownLoadUrlStr, "http://d.twynhome.com/a");
  EXPECT_EQ(version->mNewVersionInfoStr, "新版本");
  EXPECT_EQ(THVersionInfoService::featureMessage(got->sourceData()), "更快\n更稳");

  struct Case {
    const char* json;
    bool hasNew, forced;
    std::optional<std::string> verno;
  };
  // upgrade and force count only as the number 1: force 2 is not forced and the string "1" is no
  // upgrade; a numeric verno 21 becomes the string "21"; verinfo that is an array or absent leaves
  // the version string empty.
  const Case cases[] = {
      {R"({"upgrade":0,"verinfo":{"verno":"2.1","url":"u","force":1,"desc":"d"}})", false, true, "2.1"},
      {R"({"upgrade":1,"verinfo":{"verno":21,"force":2}})", true, false, "21"},
      {R"({"upgrade":"1","verinfo":[]})", false, false, std::nullopt},
      {R"({})", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = THVersionInfoService::versionWithSourceData(settingJson(c.json));
    EXPECT_EQ(v->mIfHaveNewVersion, c.hasNew);
    EXPECT_EQ(v->mIfNeedForceUpdate, c.forced);
    EXPECT_EQ(v->mLastestVersionStr, c.verno);
  }
  // featureMessage joins the feature texts with newlines; here an entry with no feature key before
  // "b" leaves the message starting with a newline, and verinfo without featureinfo gives an empty
  // string.
  EXPECT_EQ(THVersionInfoService::featureMessage(settingJson(R"({"verinfo":{"featureinfo":[{"x":1},{"feature":"b"}]}})")),
            "\nb");
  EXPECT_EQ(THVersionInfoService::featureMessage(settingJson(R"({"verinfo":{}})")), "");

  // The version request goes out as GET and, signed out, carries only plat and cmd 0 once the
  // fixed parameters are removed.
  recordParams("twyn_app_version");
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  run<THBaseServiceResponse>([](auto b) { THVersionInfoService::sharedService()->getVersionInfoWithBlock(b); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].params, (std::map<std::string, std::string>{{"plat", "1"}, {"cmd", "0"}}));
}

TEST_F(SettingServicesTest, RightsFetchSetAndRefusals) {
  // A fresh service instance; the first fetch shows the world's defaults: level 1 for the house
  // and for the user's profile, and no set time on the house authority.
  auto rights = std::make_shared<THRightInfoService>();
  auto got = run<THBaseServiceResponse>([&](auto b) { rights->getOpenRightInfoWithBlock(b); });
  ASSERT_EQ(got->code(), 0);
  EXPECT_EQ(got->sourceData()["houseAuthority"]["level"].intValue(), 1);
  EXPECT_EQ(got->sourceData()["profile"]["user"]["level"].intValue(), 1);
  EXPECT_FALSE(got->sourceData()["houseAuthority"].contains("time"));

  auto set = run<THBaseServiceResponse>(
      [&](auto b) { rights->setOpenRightInfoWithType(THRightType::HouseVisit, kHouseVisitQuestion, b); });
  EXPECT_EQ(set->code(), 0);
  // Setting the same type and level a second time is refused with kAlreadySetCode instead of 0.
  auto again = run<THBaseServiceResponse>(
      [&](auto b) { rights->setOpenRightInfoWithType(THRightType::HouseVisit, kHouseVisitQuestion, b); });
  EXPECT_EQ(again->code(), THRightInfoService::kAlreadySetCode);
  got = run<THBaseServiceResponse>([&](auto b) { rights->getOpenRightInfoWithBlock(b); });
  // After the set, the house authority reads level 3 with the setter's nick and a numeric time, so
  // kHouseVisitQuestion is stored as level 3.
  EXPECT_EQ(got->sourceData()["houseAuthority"]["level"].intValue(), 3);
  EXPECT_EQ(got->sourceData()["houseAuthority"]["nick"].string(), "阿远");
  EXPECT_TRUE(got->sourceData()["houseAuthority"]["time"].isNumber());

  // Makes the backend refuse the next authority set once, with code 1005; the lambda returns the
  // assigned value only because withWorld needs a result.
  backend->withWorld([](CgiCoupleWorld& w) { return w.authorityRefusalsNext = 1; });
  auto refused = run<THBaseServiceResponse>(
      [&](auto b) { rights->setOpenRightInfoWithType(THRightType::LoveState, kLoveStatePartners, b); });
  EXPECT_EQ(refused->code(), 1005);

  recordParams("twyn_authority_set");
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  run<THBaseServiceResponse>(
      [&](auto b) { rights->setOpenRightInfoWithType(THRightType::HouseVisit, kHouseVisitPartners, b); });
  ASSERT_EQ(seen.size(), 1u);
  // HouseVisit with kHouseVisitPartners goes out as cmd 2 and level 4, and without uin once signed
  // out.
  EXPECT_EQ(seen[0].params, (std::map<std::string, std::string>{{"plat", "1"}, {"cmd", "2"}, {"level", "4"}}));

  // A request that fails on the way still answers once, with -404 and no source data.
  server->stop();
  // With the server stopped the request fails in transport; run still sees exactly one callback,
  // with code -404 and null source data.
  auto lost = run<THBaseServiceResponse>([&](auto b) { rights->getOpenRightInfoWithBlock(b); });
  EXPECT_EQ(lost->code(), -404);
  EXPECT_TRUE(lost->sourceData().isNull());
}

// Levels 1, 2 and 4 have own, partner and house-visit texts; 3 has only a house-visit text; 0 and
// 5 have none, returned as nullopt.
TEST(RightLevelTextTest, LevelTexts) {
  struct Case {
    int32_t level;
    std::optional<std::string> own, partner, house;
  };
  const Case cases[] = {
      {1, "所有人可见", "TA的恋爱状态外显设置：所有人可见", "所有人可访问"},
      {2, "仅情侣和好友可见", "TA的恋爱状态外显设置：仅情侣和好友可见", "仅情侣和好友可访问"},
      {3, std::nullopt, std::nullopt, "回答问题可访问"},
      {4, "仅情侣彼此可见", "TA的恋爱状态外显设置：仅情侣彼此可见", "仅情侣彼此可访问"},
      {0, std::nullopt, std::nullopt, std::nullopt},
      {5, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(THRightInfoService::loveStateText(c.level), c.own);
    EXPECT_EQ(THRightInfoService::partnerLoveStateText(c.level), c.partner);
    EXPECT_EQ(THRightInfoService::houseVisitText(c.level), c.house);
  }
}

}  // namespace
