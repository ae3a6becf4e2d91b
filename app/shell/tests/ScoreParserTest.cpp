// The couple's score as a chat send reply carries it, and the install date of the running build
// that the login screen stores per couple.

#include <gtest/gtest.h>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreParser.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Checks three things: how THScoreParser turns a reply dictionary into a THScore, how a THScore
// describes itself and comes back from the data center's score slot, and how THDateUtil finds the
// stored install date of the running build. The case table drives one loop: each JSON text is
// parsed and handed to scoreWithSourceData, then the test checks either that no score results or
// all five expected figures. The install-date test depends on its order of steps: a date stored
// under "(null)", then a saved home with a house key, then that key cleared, with the lookup
// following whichever key is current.
struct ScoreParserCase {
  const char* name;
  const char* json;
  bool hasScore;
  int64_t total, basic, login, operation, today;
};

// Total is "exp" taken unchanged; a missing or text "exp", or a root that is not a dictionary,
// gives no score whatever the detail holds. The login figure is read only from "loginexp", so
// "loginExp": 9 is ignored and 4 is kept. The last case, 8589934597 = 2^33 + 5, keeps values that
// a 32-bit int would wrap.
TEST(ScoreParserTest, ReadsTotalAsItStandsAndOnlyTheNumericDayFigures) {
  const ScoreParserCase cases[] = {
      {"full reply", R"({"code":0,"exp":125,"expDetail":{"basicExp":5,"loginexp":2,"opExp":3,"totalExp":10}})", true,
       125, 5, 2, 3, 10},
      {"negative total is not scaled", R"({"exp":-5})", true, -5, 0, 0, 0, 0},
      {"the score service's spelling is not read", R"({"exp":7,"expDetail":{"loginExp":9,"loginexp":4}})", true, 7,
       0, 4, 0, 0},
      {"figures of the wrong kind are skipped", R"({"exp":7,"expDetail":{"basicExp":"5","opExp":null,"totalExp":1}})",
       true, 7, 0, 0, 0, 1},
      {"detail that is not a dictionary", R"({"exp":7,"expDetail":[1,2]})", true, 7, 0, 0, 0, 0},
      {"no exp gives none even with a detail", R"({"code":0,"expDetail":{"basicExp":5,"loginexp":2}})", false, 0, 0, 0, 0, 0},
      {"exp as text gives none", R"({"exp":"125"})", false, 0, 0, 0, 0, 0},
      {"not a dictionary", R"([{"exp":1}])", false, 0, 0, 0, 0, 0},
      {"counters past 32 bits stay whole",
       R"({"exp":8589934597,"expDetail":{"basicExp":4294967301,"totalExp":-4294967296}})", true, 8589934597, 4294967301,
       0, 0, -4294967296},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = platform::Json::parse(c.json);
    ASSERT_TRUE(json.has_value());
    auto score = THScoreParser::scoreWithSourceData(*json);
    ASSERT_EQ(score != nullptr, c.hasScore);
    // Cases without a score carry zeros that are never compared.
    if (!score) continue;
    EXPECT_EQ(score->totalScore, c.total);
    EXPECT_EQ(score->basicDayScore, c.basic);
    EXPECT_EQ(score->loginScore, c.login);
    EXPECT_EQ(score->operationScore, c.operation);
    EXPECT_EQ(score->todayEarnScore, c.today);
  }
}

TEST(ScoreParserTest, DescriptionAndDataCenterModel) {
  THScore score;
  score.totalScore = 1;
  score.basicDayScore = 2;
  score.loginScore = 3;
  score.operationScore = 4;
  score.todayEarnScore = 5;
  // The expected text fixes every separator: loginScore and operationScore share one line with a
  // single space, and each other field follows a newline.
  EXPECT_EQ(score.description(), "\ntotalScore:1 \nbasicDayScore:2 \nloginScore:3 operationScore:4\ntodayEarnScore:5");

  auto model = std::make_shared<THScore>(score);
  THDataCenter::defaultDataCenter()->saveDataModel(model, THDataCenter::kScoreDataModelKey);
  // The same shared pointer comes back, so the comparison is by identity, not by field values.
  EXPECT_EQ(std::dynamic_pointer_cast<THScore>(
                THDataCenter::defaultDataCenter()->dataModelForKey(THDataCenter::kScoreDataModelKey)),
            model);
}

TEST(InstallDateTest, ReadsTheDateStoredForTheRunningBuildAndTheCurrentCouple) {
  // The key joins a prefix, the bundle's app version and the house key, so a new build or another
  // couple never finds an earlier date.
  EXPECT_EQ(THDateUtil::installTimeKey("H1"), "__install_time_" + SNSDeviceInfoUtil::appVersion() + "_H1");

  // Before any couple is known the login screen writes under "(null)".
  const platform::Date early(1'700'000'000);
  SNSUserDefaultsUtil::setDateValue(early, THDateUtil::installTimeKey("(null)"));
  // With no home saved, the lookup reads the "(null)" key.
  ASSERT_TRUE(THDateUtil::currentVersionInstallDate().has_value());
  EXPECT_EQ(THDateUtil::currentVersionInstallDate()->timeIntervalSince1970(), 1'700'000'000);

  auto home = std::make_shared<THHomeInfo>();
  home->houseKey = "H1";
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  // Once the saved home has house key "H1", only that key is read, and nothing is stored under it
  // yet.
  EXPECT_FALSE(THDateUtil::currentVersionInstallDate().has_value()) << "another couple's date is not this one's";

  // 1'700'086'400 is 86'400 seconds, one day, after the first date, so the two lookups can be told
  // apart.
  SNSUserDefaultsUtil::setDateValue(platform::Date(1'700'086'400), THDateUtil::installTimeKey("H1"));
  ASSERT_TRUE(THDateUtil::currentVersionInstallDate().has_value());
  EXPECT_EQ(THDateUtil::currentVersionInstallDate()->timeIntervalSince1970(), 1'700'086'400);

  // Clearing the key on the shared home already saved changes the lookup without saving again, so
  // it falls back to the "(null)" date.
  home->houseKey.reset();
  ASSERT_TRUE(THDateUtil::currentVersionInstallDate().has_value());
  EXPECT_EQ(THDateUtil::currentVersionInstallDate()->timeIntervalSince1970(), 1'700'000'000);
}

}  // namespace
