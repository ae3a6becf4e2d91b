// The home info: the data center, the models' defaults and the main-page parsers, with main pages
// as the devserver's CGI backend writes them and hand-made variants of them.

#include <gtest/gtest.h>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THLoveHouseInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using platform::Value;

// Points THAccount at a source that always reports a signed-in user with the given uin. The parser
// tests need this because the home's own uin, its house key and the store name come from the
// account, not from the page.
void loginAsHomeTest(const std::string& uin) {
  THAccount::setSource({[] { return true; }, [uin] { return std::optional<std::string>(uin); }});
}

// The data center is empty before any save. Saving null under a key keeps the model stored there
// before. The logout notification clears the store, after which both the typed getter and the
// keyed lookup give null.
TEST(HomeInfoDataCenterTest, EmptyUntilSavedKeepsOnNullAndEmptiesAtLogout) {
  auto center = THDataCenter::defaultDataCenter();
  EXPECT_EQ(center->homeInfo(), nullptr);
  EXPECT_EQ(center->ownerInfo(), nullptr);
  EXPECT_EQ(center->loverInfo(), nullptr);

  auto home = std::make_shared<THHomeInfo>();
  home->userInfo = std::make_shared<THUserInfo>();
  center->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  // Saving null right after a real model must leave that model in place, as the next three
  // expectations check.
  center->saveDataModel(nullptr, THDataCenter::kHomeDataModelKey);
  EXPECT_EQ(center->homeInfo(), home);
  EXPECT_EQ(center->ownerInfo(), home->userInfo);
  // loverInfo stays null because the saved home was given no pairInfo.
  EXPECT_EQ(center->loverInfo(), nullptr);

  platform::NotificationCenter::defaultCenter().postNotificationName(THDataCenter::kLogoutNotification);
  EXPECT_EQ(center->homeInfo(), nullptr);
  EXPECT_EQ(center->dataModelForKey(THDataCenter::kHomeDataModelKey), nullptr);
}

// The host in each URL varies with the uin, and a missing uin is written "(null)" in the path.
// Each case reads the URL, changes the uin to "7" and reads it again. The result is the same, so
// the first read fixes the portrait.
TEST(HomeInfoUserTest, DefaultPortraitIsBuiltOnceFromTheUin) {
  struct Case {
    std::optional<std::string> uin;
    std::string url;
  };
  const std::vector<Case> cases{
      {"10001", "http://face2.lumo.com/kestrel/10001/10001/100"},
      {"10002", "http://face3.lumo.com/kestrel/10002/10002/100"},
      {"4294967295", "http://face4.lumo.com/kestrel/4294967295/4294967295/100"},
      {std::nullopt, "http://face1.lumo.com/kestrel/(null)/(null)/100"},
  };
  for (const auto& c : cases) {
    // A fresh user for each case, so no earlier read has already fixed its URL.
    THUserInfo user;
    user.setUin(c.uin);
    EXPECT_EQ(user.portraitUrl(), c.url) << c.uin.value_or("none");
    user.setUin("7");
    EXPECT_EQ(user.portraitUrl(), c.url) << "kept after the first read";
  }
}

class HomeInfoParserTest : public ::testing::Test {
 protected:
  void SetUp() override { loginAsHomeTest("10001"); }

  // A parse failure is recorded as a test failure, and an empty Value is returned so the test body
  // still runs.
  static Value parse(const std::string& json) {
    auto value = platform::Json::parse(std::string_view(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value.value_or(Value());
  }
};

// A page is taken only when it is an object whose "code" is the number 0. A missing code, the text
// "0", another number, a top-level array and an empty Value all give null. Code 0 with an empty
// user gives a home.
TEST_F(HomeInfoParserTest, CodeMustBeTheNumberZero) {
  for (const char* json : {R"({})", R"({"code":"0"})", R"({"code":1})", R"([0])"}) {
    EXPECT_EQ(THHomeInfoParser::homeInfoWithSourceData(parse(json)), nullptr) << json;
  }
  EXPECT_EQ(THHomeInfoParser::homeInfoWithSourceData(Value()), nullptr);
  EXPECT_NE(THHomeInfoParser::homeInfoWithSourceData(parse(R"({"code":0,"user":{}})")), nullptr);
}

TEST_F(HomeInfoParserTest, DefaultsOfAnUnpairedUserAndTheNullPartnerKey) {
  auto home = THHomeInfoParser::homeInfoWithSourceData(
      parse(R"({"code":0,"user":{"nick":"阿远"},"photowall":{"url":""},"unread":{"share":"3"}})"));
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->pairInfo, nullptr);
  // With no partner uin the key joins the account's uin and "(null)" with an underscore. Parsing
  // also names the store's database file after that key.
  EXPECT_EQ(home->houseKey, "10001_(null)");
  EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001_(null).sqlite");
  // An empty photo wall URL gives no photo address at all, not an empty one.
  EXPECT_EQ(home->photoUrl, std::nullopt);
  EXPECT_EQ(home->unreadSharedFeedsNum, 0);  // a text is not a number
  ASSERT_NE(home->userInfo, nullptr);
  EXPECT_EQ(home->userInfo->state(), 1);  // "status" missing
  EXPECT_FALSE(home->userInfo->isVip());
  EXPECT_EQ(home->userInfo->uin(), "10001");  // the logged-in account, not the answer
  EXPECT_EQ(home->userInfo->nickname(), "阿远");
  // No "myhead": the default portrait.
  EXPECT_EQ(home->userInfo->portraitUrl(), THUserInfo::defaultPortraitUrl("10001"));
  EXPECT_EQ(home->controlFlags, 0);
  EXPECT_EQ(home->controlParam, std::nullopt);

  // Without a user nor a partner both uins read "(null)"; the store refuses that name, and nothing
  // of such a page is taken.
  EXPECT_EQ(THHomeInfoParser::homeInfoWithSourceData(parse(R"({"code":0})")), nullptr);
  // The refused page leaves the store named after the previous, accepted page.
  EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001_(null).sqlite");
}

// A page with every section filled: user, partner profile, both portraits, unread counters, flags
// and control parameter.
TEST_F(HomeInfoParserTest, PartnerFieldsAndPictures) {
  auto home = THHomeInfoParser::homeInfoWithSourceData(parse(R"({
    "code":0, "photowall":{"url":"http://h/p.jpg"}, "festivalremind":1, "appauthflag":1,
    "user":{"available":1,"nick":"a","twvp":1,"status":3,"sex":1},
    "profile":{"pairnick":"b","pairsex":2,"pairtwvp":1,"pairuin":10002},
    "head":{"myhead":{"url":"http://h/me"},"loverhead":{"url":"http://h/you"}},
    "unread":{"share":2,"whisper":5,"game":1},
    "controlflags":6,"controlparam":"x=1"})"));
  ASSERT_NE(home, nullptr);
  // The photo wall address gets "400" appended as it stands, with no separator.
  EXPECT_EQ(home->photoUrl, "http://h/p.jpg400");
  EXPECT_TRUE(home->festivalRemindEnable);
  EXPECT_TRUE(home->appauthflag);
  EXPECT_EQ(home->userInfo->state(), 3);
  // "available":1 in the user section is what makes canInvite true.
  EXPECT_TRUE(home->userInfo->canInvite());
  EXPECT_TRUE(home->userInfo->isVip());
  EXPECT_EQ(home->userInfo->portraitUrl(), "http://h/me");
  ASSERT_NE(home->pairInfo, nullptr);
  EXPECT_EQ(home->pairInfo->uin(), "10002");  // a number becomes its decimal text
  EXPECT_EQ(home->pairInfo->state(), 3);
  EXPECT_EQ(home->pairInfo->sex(), 2);
  EXPECT_TRUE(home->pairInfo->isVip());
  EXPECT_EQ(home->pairInfo->portraitUrl(), "http://h/you");
  // The account's uin comes first and the partner's second: "10001" and 10002 give "10001_10002",
  // for both the key and the file name.
  EXPECT_EQ(home->houseKey, "10001_10002");
  EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001_10002.sqlite");
  EXPECT_EQ(home->unreadSharedFeedsNum, 2);
  EXPECT_EQ(home->unreadMessageNum, 5);
  EXPECT_EQ(home->unreadGameMsgNum, 1);
  EXPECT_EQ(home->controlFlags, 6);
  EXPECT_EQ(home->controlParam, "x=1");
}

// A valid page first names the store 10001_10002. Then each unusable partner uin must leave that
// name in place and keep the anniversary handler from running. The bad uins are path pieces, a
// 21-digit number and an empty text.
TEST_F(HomeInfoParserTest, APartnerUinThatIsNoAccountNumberNeverNamesAStore) {
  THHomeInfoParser::homeInfoWithSourceData(parse(R"({"code":0,"user":{},"profile":{"pairuin":"10002"}})"));
  ASSERT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001_10002.sqlite");
  int anniversaryPasses = 0;
  // Installed after the valid parse, so only the refused pages could raise the count.
  THHomeInfoParser::setAnniversaryHandler([&](const Value&) { ++anniversaryPasses; });
  for (const char* uin : {"../../Library/x", "10002/..", "123456789012345678901", ""}) {
    Value page = parse(R"({"code":0,"user":{},"memoralday":{"list":[]}})");
    Value profile = Value::emptyDictionary();
    // Set through Value rather than JSON text, so each uin reaches the parser exactly as written.
    profile.set("pairuin", uin);
    page.set("profile", profile);
    // The page is refused whole: no home, and its anniversaries reach no store.
    EXPECT_EQ(THHomeInfoParser::homeInfoWithSourceData(page), nullptr) << uin;
    EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001_10002.sqlite") << uin;
  }
  EXPECT_EQ(anniversaryPasses, 0);
}

// A "memoralday" object is passed whole to the anniversary handler, once per page, with its "list"
// array intact. When "memoralday" is an array instead, the handler is not called.
TEST_F(HomeInfoParserTest, AnniversariesGoToTheirStoreUnlessTheListIsOpen) {
  std::vector<Value> got;
  THHomeInfoParser::setAnniversaryHandler([&](const Value& v) { got.push_back(v); });
  const Value page = parse(R"({"code":0,"user":{},"memoralday":{"list":[]}})");
  THHomeInfoParser::homeInfoWithSourceData(page);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]["list"].isArray());
  THHomeInfoParser::homeInfoWithSourceData(parse(R"({"code":0,"user":{},"memoralday":[1]})"));
  EXPECT_EQ(got.size(), 1u);
}

// An empty Value gives no house. Listed keys map to their fields, a missing "exp" gives a score of
// 0, and "visitors" that is not an array gives no list.
TEST(HomeInfoHouseParserTest, HouseFields) {
  EXPECT_EQ(THLoveHouseParser::homeInfoWithSourceData(Value()), nullptr);
  auto house = THLoveHouseParser::homeInfoWithSourceData(
      platform::Json::parse(std::string_view(R"({"albumid":"a1","money":7,"name":"家","picurl":"u","visitors":"x"})")).value());
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->mAlbumIdStr, "a1");
  EXPECT_EQ(house->mMoneyInt, 7);
  EXPECT_EQ(house->mLoveScoreInt, 0);
  EXPECT_EQ(house->mNameStr, "家");
  EXPECT_EQ(house->mHeadPicUrlStr, "u");
  EXPECT_EQ(house->mVisitorsArray, std::nullopt);
  auto withVisitors = THLoveHouseParser::homeInfoWithSourceData(
      platform::Json::parse(std::string_view(R"({"exp":12,"visitors":["10001",10002,null]})")).value());
  ASSERT_TRUE(withVisitors->mVisitorsArray.has_value());
  // In the visitors array a number becomes its decimal text and null is dropped, so
  // ["10001",10002,null] gives two entries.
  EXPECT_EQ(*withVisitors->mVisitorsArray, (std::vector<std::string>{"10001", "10002"}));
  EXPECT_EQ(withVisitors->mLoveScoreInt, 12);
  // The house's score is a server counter: past 32 bits it stays whole.
  EXPECT_EQ(THLoveHouseParser::homeInfoWithSourceData(
                platform::Json::parse(std::string_view(R"({"exp":8589934597})")).value())
                ->mLoveScoreInt,
            8589934597);
}

}  // namespace
