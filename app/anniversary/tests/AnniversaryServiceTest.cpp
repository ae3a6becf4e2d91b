// The anniversary service and parser against the devserver's anniversary CGIs on loopback.

#include <map>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "devserver/cgi/CgiMemorialDay.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using annivtest::day;
using annivtest::text;
using platform::Value;
using Day = CgiCoupleWorld::MemorialDay;

// Builds a world entry created by 10002, the partner, so parsed items carry 10002 as their owner.
// The date string is kept as given, unpadded forms included.
Day anniversaryServiceDay(uint64_t id, int32_t type, std::string name, std::string time, bool lunar = false,
                          bool leap = false, std::vector<int32_t> remind = {}) {
  Day d;
  d.id = id;
  d.type = type;
  d.name = std::move(name);
  d.date = std::move(time);
  d.lunar = lunar;
  d.leap = leap;
  d.remindDays = std::move(remind);
  d.creator = 10002;
  return d;
}

// Signs in as 10001, saves an empty home model that tests read back, and counts update
// notifications for the whole test through the kept token.
class AnniversaryServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    annivtest::installAnniversaryStore();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    home = std::make_shared<THHomeInfo>();
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    updates = platform::NotificationCenter::defaultCenter().addObserverForName(
        THAnniversaryService::kUpdateNotification, Value(), [this](const platform::Notification&) { ++updateCount; });
  }

  // Replaces all of the couple's memorial days.
  void setWorld(std::vector<Day> days) {
    backend->withWorld([&](CgiCoupleWorld& world) {
      world.coupleOf(10001)->memorialDays = days;
      return 0;
    });
  }
  // Runs the callable on the backend's world and returns its result, so tests can read back what
  // the server kept.
  template <typename F>
  auto world(F&& f) {
    return backend->withWorld(std::forward<F>(f));
  }

  // Starts a request with a block that stores its response, then pumps until the response arrives.
  // On timeout the failure is recorded and the result is null.
  std::shared_ptr<THAnniversaryResponse> await(const std::function<void(THAnniversaryService::Block)>& start) {
    std::shared_ptr<THAnniversaryResponse> got;
    start([&](const std::shared_ptr<THAnniversaryResponse>& r) { got = r; });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  }
  std::shared_ptr<THAnniversaryResponse> list(int32_t option = 1) {
    return await([&](auto block) { THAnniversaryService::sharedService()->getAnniversarieswithOption(option, block); });
  }

  std::shared_ptr<THHomeInfo> home;
  int updateCount = 0;
  platform::NotificationCenter::ObserverToken updates;
  THAnniversaryDataBase& db = *THAnniversaryDataBase::sharedDataBase();
};

TEST_F(AnniversaryServiceTest, TheListReplacesTheStore) {
  setWorld({anniversaryServiceDay(1, 1, "在一起", "2024-02-14"), anniversaryServiceDay(2, 1, "阿远的生日", "1990-05-01"),
            anniversaryServiceDay(7, 1, "未知", "2000-01-01"),
            anniversaryServiceDay(105, 3, "初见", "2014-9-1", true, true, {0, 1, 7}),
            anniversaryServiceDay(106, 3, "重逢", "2014-9-1", true, false)});
  // Created in the store only, never on the server. The list answer must drop it.
  auto stale = THAnniversaryDataBase::sharedDataBase()->newAnniversaryData();
  stale->setIdentifier(999);
  // Set off so the check below shows that the list answer turned it on.
  home->festivalRemindEnable = false;

  auto response = list();
  ASSERT_NE(response, nullptr);
  ASSERT_TRUE(response->success());
  ASSERT_TRUE(response->anniversaries.has_value());
  EXPECT_EQ(response->anniversaries->size(), 5u);
  EXPECT_TRUE(home->festivalRemindEnable);
  EXPECT_EQ(db.anniversaryWithIdentifier(999), nullptr);
  EXPECT_EQ(db.allAnniversary()->size(), 5u);

  auto love = db.anniversaryWithIdentifier(1);
  EXPECT_EQ(love->type(), kTHAnniversaryLove);
  EXPECT_EQ(text(love->date()), "2024-02-14");
  EXPECT_EQ(love->ownerUin(), "10002");
  EXPECT_EQ(db.anniversaryWithIdentifier(2)->type(), kTHAnniversaryBirthday);
  // Type 1 with id 7 has no kind, as the kind table test shows for 1/7.
  EXPECT_EQ(db.anniversaryWithIdentifier(7)->anniversaryType(), std::nullopt);

  // The same lunar day, once in a leap month and once not, becomes different solar days in the
  // store.
  auto leap = db.anniversaryWithIdentifier(105);
  EXPECT_TRUE(leap->isLunarDate());
  EXPECT_EQ(text(leap->date()), "2014-10-24");
  auto reminders = leap->sortedReminders();
  ASSERT_EQ(reminders.size(), 3u);
  // Remind days 0, 1 and 7 become offsets of days × -86400 seconds, in index order.
  const double offsets[] = {0, -86400, -604800};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reminders[i]->index(), static_cast<int32_t>(i));
    EXPECT_EQ(reminders[i]->offsetTimeInterval(), offsets[i]);
  }
  EXPECT_EQ(text(db.anniversaryWithIdentifier(106)->date()), "2014-09-24");
  // The fifth item in the answer has index 4.
  EXPECT_EQ(db.anniversaryWithIdentifier(106)->index(), 4);
  // The recommendations came along: the wedding day (kind 5) and two milestones (kind 8).
  EXPECT_EQ(db.allExtendAnns()->size(), 3u);
  EXPECT_EQ(db.allExtendLoveAnns()->size(), 2u);
  EXPECT_EQ(db.allExtendSystemAnns()->size(), 1u);

  // Stored: a second list from an empty world leaves nothing behind.
  setWorld({});
  response = list();
  // An empty world is answered with no list at all, not an empty one, and the store is emptied.
  EXPECT_FALSE(response->anniversaries.has_value());
  EXPECT_TRUE(db.allAnniversary()->empty());
}

TEST_F(AnniversaryServiceTest, OverlappingListRequestsAreEachAnswered) {
  int first = 0, second = 0;
  auto service = THAnniversaryService::sharedService();
  service->getAnniversarieswithOption(0, [&](const auto& r) { first += r->success(); });
  service->getAnniversarieswithOption(1, [&](const auto& r) { second += r->success(); });
  // Both requests are pending right after being started, before either is answered.
  EXPECT_EQ(service->pendingListRequests(), 2u);
  ASSERT_TRUE(pump([&] { return first + second == 2; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(service->pendingListRequests(), 0u);
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kListCgi), 2u);
}

// A list answered after the couple changed (another partner's main page came in) does not replace
// the anniversaries of the couple of now: its caller hears a failure.
TEST_F(AnniversaryServiceTest, AListAnsweredForAnotherCoupleLeavesTheStore) {
  setWorld({anniversaryServiceDay(1, 1, "在一起", "2024-02-14")});
  // Holds the next reply under the anniversary command, so the couple can change while the list is
  // in flight.
  server->heldReplies().hold(THAnniversaryService::kCommand, 1);
  std::shared_ptr<THAnniversaryResponse> got;
  THAnniversaryService::sharedService()->getAnniversarieswithOption(1, [&](const auto& r) { got = r; });
  // Once the server holds the reply, the request was certainly sent before the couple changes.
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 1; }));
  // A house key for another pairing stands for the main page of a different couple.
  home->houseKey = "10001_10009";
  // Stored after the change: the late answer must leave it in place.
  auto own = db.newAnniversaryData();
  own->setIdentifier(999);
  db.save();
  server->heldReplies().releaseAll();
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_EQ(got->code(), THAnniversaryService::kTransferFailedCode);
  ASSERT_EQ(db.allAnniversary()->size(), 1u);
  EXPECT_NE(db.anniversaryWithIdentifier(999), nullptr);
  // The discarded request is still removed from the pending ones.
  EXPECT_EQ(THAnniversaryService::sharedService()->pendingListRequests(), 0u);
}

TEST_F(AnniversaryServiceTest, AFailedListIsAnsweredWithTheStoredAnniversaries) {
  // The first list stores the world's love day, which the failed list returns below.
  ASSERT_TRUE(list()->success());
  // From here on, every request is answered with a non-zero business code.
  server->setBusinessHandler([](const KynDevRequest&) {
    KynDevReply reply;
    reply.kynCode = 1054;
    return reply;
  });
  auto failed = list();
  EXPECT_EQ(failed->code(), THAnniversaryService::kTransferFailedCode);
  ASSERT_TRUE(failed->anniversaries.has_value());
  EXPECT_EQ(failed->anniversaries->size(), 1u);  // the world's love day, still stored
}

TEST_F(AnniversaryServiceTest, SaveSendsSolarAndLunarDaysAndTheServerKeepsThem) {
  auto solar = db.newAnniversaryData();
  solar->setType(kTHAnniversaryCustom);
  solar->setName("第一次约会");
  solar->setDate(day(2013, 5, 20));
  // The parameters are built without any request. A solar day is sent zero-padded, both flags are
  // "0", and with no reminders "reminder" is "0" and "remind" is empty.
  Value p = THAnniversaryService::saveParameters(solar);
  EXPECT_EQ(p["time"].string(), "2013-05-20");
  EXPECT_EQ(p["leap"].string(), "0");
  EXPECT_EQ(p["lunar"].string(), "0");
  EXPECT_EQ(p["reminder"].string(), "0");
  EXPECT_EQ(p["remind"].string(), "");
  EXPECT_EQ(p["type"].string(), "3");
  EXPECT_EQ(p["subtype"].string(), "0");

  // The answer carries the same object that was saved, posts one update and leaves no current
  // detail anniversary.
  auto saved = await([&](auto block) { THAnniversaryService::sharedService()->setAnniversary(solar, block); });
  ASSERT_TRUE(saved->success());
  ASSERT_TRUE(saved->anniversaries.has_value());
  EXPECT_EQ(saved->anniversaries->front(), solar);
  EXPECT_EQ(updateCount, 1);
  EXPECT_EQ(THAnniversaryService::sharedService()->currentDetailAnniversary(), nullptr);
  // The id assigned by the server is read from the raw answer.
  const uint64_t id = static_cast<uint64_t>(saved->sourceData()["memoralday"]["id"].int64Value());
  EXPECT_GE(id, 100u);

  auto lunar = db.newAnniversaryData();
  lunar->setType(kTHAnniversaryCustom);
  lunar->setName("a&name=evil%20x");  // travels as one encoded value
  // Stored as this solar day and marked lunar, it is sent as the lunar date with the leap flag
  // set. This is the reverse of how the list test reads entry 105.
  lunar->setDate(day(2014, 10, 24));
  lunar->setIsLunarDate(true);
  // Added week-first, the reminders are sent in that order: -604800 / -86400 = 7, then 0, giving
  // "7_0".
  for (double offset : {-604800.0, 0.0}) {
    auto r = db.newRemindData();
    r->setOffsetTimeInterval(offset);
    lunar->addRemindersObject(r);
  }
  p = THAnniversaryService::saveParameters(lunar);
  EXPECT_EQ(p["time"].string(), "2014-09-01");
  EXPECT_EQ(p["leap"].string(), "1");
  EXPECT_EQ(p["lunar"].string(), "1");
  EXPECT_EQ(p["reminder"].string(), "1");
  EXPECT_EQ(p["remind"].string(), "7_0");
  ASSERT_TRUE(await([&](auto block) { THAnniversaryService::sharedService()->setAnniversary(lunar, block); })
                  ->success());
  auto kept = world([](CgiCoupleWorld& w) { return w.coupleOf(10001)->memorialDays; });
  // The world's own love day plus the two saves.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].date, "2013-05-20");
  EXPECT_FALSE(kept[1].lunar);
  EXPECT_EQ(kept[2].name, "a&name=evil%20x");
  EXPECT_EQ(kept[2].date, "2014-09-01");
  EXPECT_TRUE(kept[2].lunar);
  EXPECT_TRUE(kept[2].leap);
  EXPECT_EQ(kept[2].remindDays, (std::vector<int32_t>{7, 0}));

  // A save the server refuses changes nothing and announces nothing.
  auto bad = db.newAnniversaryData();
  bad->setType(kTHAnniversaryCustom);
  // An empty name is refused by the server with its bad-request code, and no third update is
  // posted.
  bad->setName("");
  bad->setDate(day(2013, 5, 20));
  auto refused = await([&](auto block) { THAnniversaryService::sharedService()->setAnniversary(bad, block); });
  EXPECT_EQ(refused->code(), kCgiMemorialBadRequest);
  EXPECT_EQ(updateCount, 2);
}

TEST_F(AnniversaryServiceTest, SavingTheLoveDaySetsTheHomesLoveDate) {
  auto love = db.newAnniversaryData();
  love->setIdentifier(1);
  love->setType(kTHAnniversaryLove);
  love->setDate(day(2023, 8, 8));
  // The love day is id 1 and has no name. Saving it replaces the world's single love day instead
  // of adding one.
  ASSERT_TRUE(await([&](auto block) { THAnniversaryService::sharedService()->setAnniversary(love, block); })
                  ->success());
  ASSERT_TRUE(home->loveDate.has_value());
  EXPECT_EQ(text(home->loveDate), "2023-08-08");
  auto kept = world([](CgiCoupleWorld& w) { return w.coupleOf(10001)->memorialDays; });
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].date, "2023-08-08");
  // The kept entry has the server's name, since the saved one had none.
  EXPECT_EQ(kept[0].name, "在一起");
}

TEST_F(AnniversaryServiceTest, DeleteRemovesTheStoredAnniversaryAndAnnounces) {
  setWorld({anniversaryServiceDay(120, 3, "旅行", "2020-10-01")});
  // Listed first, so the store holds the object to delete.
  ASSERT_TRUE(list()->success());
  auto a = db.anniversaryWithIdentifier(120);
  ASSERT_NE(a, nullptr);
  auto done = await([&](auto block) { THAnniversaryService::sharedService()->removeAnniversary(a, block); });
  EXPECT_TRUE(done->success());
  EXPECT_EQ(db.anniversaryWithIdentifier(120), nullptr);
  EXPECT_EQ(updateCount, 1);
  EXPECT_TRUE(world([](CgiCoupleWorld& w) { return w.coupleOf(10001)->memorialDays.empty(); }));
  // Unknown to the server now: refused, announced nothing.
  auto again = await([&](auto block) { THAnniversaryService::sharedService()->removeAnniversary(a, block); });
  EXPECT_EQ(again->code(), kCgiMemorialBadRequest);
  EXPECT_EQ(updateCount, 1);
}

// Two requests of one kind in flight on one service: each caller hears once, by its own reply,
// about its own anniversary.
TEST_F(AnniversaryServiceTest, OverlappingRequestsOfOneKindAreEachAnsweredByTheirOwnReply) {
  // Remind days 1 and 3, so each anniversary's answer is told apart by its offset below.
  setWorld({anniversaryServiceDay(140, 3, "旅行", "2020-10-01", false, false, {1}),
            anniversaryServiceDay(141, 3, "搬家", "2021-03-03", false, false, {3})});
  ASSERT_TRUE(list()->success());
  auto a = db.anniversaryWithIdentifier(140);
  auto b = db.anniversaryWithIdentifier(141);
  ASSERT_TRUE(a && b);
  auto service = THAnniversaryService::sharedService();
  std::map<std::string, std::vector<std::shared_ptr<THAnniversaryResponse>>> heard;
  // Each callback appends under its own key. A caller answered twice, or with the other's reply,
  // fails the checks below.
  auto record = [&](const std::string& who) {
    return [&heard, who](const std::shared_ptr<THAnniversaryResponse>& r) { heard[who].push_back(r); };
  };
  service->getAnniversaryDetailWithAnniversary(a, record("detail a"));
  service->getAnniversaryDetailWithAnniversary(b, record("detail b"));
  ASSERT_TRUE(pump([&] { return heard["detail a"].size() + heard["detail b"].size() == 2; }))
      << "a caller was never answered";
  for (const auto& [who, mine] : {std::pair{"detail a", a}, std::pair{"detail b", b}}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(heard[who].size(), 1u);
    ASSERT_TRUE(heard[who][0]->success());
    EXPECT_EQ(heard[who][0]->anniversaries, std::vector<std::shared_ptr<THAnniversaryData>>{mine});
  }
  ASSERT_EQ(a->reminders().size(), 1u);
  EXPECT_EQ(a->reminders()[0]->offsetTimeInterval(), -86400);
  ASSERT_EQ(b->reminders().size(), 1u);
  EXPECT_EQ(b->reminders()[0]->offsetTimeInterval(), -259200);

  service->removeAnniversary(a, record("remove a"));
  service->removeAnniversary(b, record("remove b"));
  ASSERT_TRUE(pump([&] { return heard["remove a"].size() + heard["remove b"].size() == 2; }))
      << "a caller was never answered";
  EXPECT_EQ(heard["remove a"].size(), 1u);
  EXPECT_EQ(heard["remove b"].size(), 1u);
  // Runs the loop out and counts again, so a late extra answer would show up.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(heard["remove a"].size() + heard["remove b"].size(), 2u);
}

TEST_F(AnniversaryServiceTest, DetailsReplaceRemindersAndFestivalRemindersSwitch) {
  setWorld({anniversaryServiceDay(130, 3, "搬家", "2021-03-03", false, false, {1, 3})});
  ASSERT_TRUE(list()->success());
  auto a = db.anniversaryWithIdentifier(130);
  // Changed after the list, so the detail must bring the new single reminder and replace both old
  // ones.
  world([](CgiCoupleWorld& w) {
    w.coupleOf(10001)->memorialDays[0].remindDays = {7};
    return 0;
  });
  auto detail = await([&](auto block) { THAnniversaryService::sharedService()->getAnniversaryDetailWithAnniversary(a, block); });
  ASSERT_TRUE(detail->success());
  ASSERT_EQ(a->reminders().size(), 1u);
  EXPECT_EQ(a->reminders()[0]->offsetTimeInterval(), -604800);

  auto on = await([&](auto block) {
    // The same day and three days before.
    THAnniversaryService::sharedService()->enableFestivalRemindWithReminders({0, -259200}, block);
  });
  EXPECT_EQ(on->code(), 0);
  auto festival = await([&](auto block) { THAnniversaryService::sharedService()->getFestivalDetailWithBlock(block); });
  ASSERT_TRUE(festival->festivalOffsets.has_value());
  EXPECT_EQ(*festival->festivalOffsets, (std::vector<double>{0, -259200}));
  // Four offsets are refused by the server with its bad-request code.
  auto tooMany = await([&](auto block) {
    THAnniversaryService::sharedService()->enableFestivalRemindWithReminders({0, -86400, -259200, -604800}, block);
  });
  EXPECT_EQ(tooMany->code(), kCgiMemorialBadRequest);
  auto off = await([&](auto block) { THAnniversaryService::sharedService()->disableFestivalRemindWithBlock(block); });
  EXPECT_EQ(off->code(), 0);
  EXPECT_FALSE(world([](CgiCoupleWorld& w) { return w.coupleOf(10001)->festivalRemind; }));

  world([](CgiCoupleWorld& w) {
    // Once unpaired, even switching off is refused with the not-paired code.
    w.unpair(10001);
    return 0;
  });
  auto unpaired = await([&](auto block) { THAnniversaryService::sharedService()->disableFestivalRemindWithBlock(block); });
  EXPECT_EQ(unpaired->code(), kCgiMemorialNotPaired);
}

TEST_F(AnniversaryServiceTest, TheMainPageStoresItsFirstMemoOnly) {
  setWorld({anniversaryServiceDay(1, 1, "在一起", "2024-02-14"), anniversaryServiceDay(2, 1, "阿远的生日", "1990-05-01")});
  bool answered = false;
  // The main page answer stores only the first memo, the love day.
  THHomeInfoService::sharedService()->getHomeInfoWithBlock([&](const auto&) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));
  auto all = db.allAnniversary();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front()->identifier(), 1);
  EXPECT_EQ(all->front()->type(), kTHAnniversaryLove);
}

TEST_F(AnniversaryServiceTest, TheSharePostGoesUnderTheDefaultCommand) {
  Value params = Value::emptyDictionary();
  params.set("share_ctrl", 1);
  params.set("reason", "r");
  params.set("title", "t");
  params.set("content", "我们在一起1000天");
  params.set("pic_url", "http://127.0.0.1/pic/1.jpg800");
  params.set("kestrel", "1");
  const std::string url = THBaseService::cgiPathWithCgiName(THAnniversaryService::kShareCgi);
  // Posted with no command, using the base fixture's service and answer collector. The server
  // answers code 0 and echoes the picture URL.
  ASSERT_TRUE(service->postRequestToURL(url, params, answers));
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(answers->got[0]->jsonData()["code"].intValue(), 0);
  EXPECT_EQ(answers->got[0]->jsonData()["pic_url"].string(), "http://127.0.0.1/pic/1.jpg800");
  // Under the anniversary command it is refused.
  ASSERT_TRUE(service->postRequestToURL(url, std::string(THAnniversaryService::kCommand), params, answers));
  ASSERT_TRUE(waitForAnswers(2));
  EXPECT_EQ(answers->got[1]->jsonData()["code"].intValue(), CgiBackend::kCodeBadRequest);
}

// The parser alone, on replies the devserver does not send.
class AnniversaryParserTest : public ::testing::Test {
 protected:
  // Only the store is installed: no server is involved.
  void SetUp() override { annivtest::installAnniversaryStore(); }
  static Value json(const char* text) { return platform::Json::parse(std::string_view(text)).value(); }
  THAnniversaryDataBase& db = *THAnniversaryDataBase::sharedDataBase();
};

TEST_F(AnniversaryParserTest, TopItemsAlreadyInMemosAreSkippedAndTheMainPageTakesOne) {
  // Id 5 in top is already in memos and is skipped; id 9 is added. The recommendation is stored
  // with its sub_type as its recommendation id.
  auto out = THAnniversaryParser::anniversariesWithSourceData(
      json(R"({"memos":[{"id":1,"type":1,"time":"2024-02-14"},{"id":5,"type":3,"time":"2020-01-01"}],
               "top":[{"id":5,"type":3},{"id":9,"type":4,"time":"2024-05-24"}],
               "recommend":[{"name":"x","count":100,"sub_type":100,"type":4}]})"),
      true);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[2]->identifier(), 9);
  EXPECT_EQ((*out)[2]->index(), 3);
  EXPECT_EQ((*out)[2]->type(), kTHAnniversaryLoveMilestone);
  EXPECT_EQ(db.allExtendAnns()->front()->recommendID(), "100");

  // With the flag false only the first memo is kept, both in the answer and in the store.
  out = THAnniversaryParser::anniversariesWithSourceData(
      json(R"({"memos":[{"id":1,"type":1},{"id":5,"type":3}]})"), false);
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ(db.allAnniversary()->size(), 1u);

  // Without any list: everything cleared, nothing answered.
  EXPECT_FALSE(THAnniversaryParser::anniversariesWithSourceData(json(R"({"festremind":1})"), true).has_value());
  EXPECT_TRUE(db.allAnniversary()->empty());
  EXPECT_TRUE(db.allExtendAnns()->empty());
}

TEST_F(AnniversaryParserTest, ItemsReadTypeSafely) {
  struct Case {
    const char* item;
    std::string date;
    size_t reminders;
  };
  // A lunar date the parser cannot place, a bad month or day, a non-date and an empty string all
  // leave no date. A lunar flag sent as a string is not read as lunar. "remind" must be a string
  // while "reminder" is 1; otherwise no reminders are kept.
  const std::vector<Case> cases = {
      {R"({"id":3,"lunar":1,"time":"2014-9-1"})", "2014-09-24", 0},
      {R"({"id":3,"lunar":1,"time":"2050-1-1"})", "none", 0},
      {R"({"id":3,"lunar":1,"time":"2014-13-1"})", "none", 0},
      {R"({"id":3,"lunar":1,"time":"2014-9-99999999"})", "none", 0},
      {R"({"id":3,"lunar":"1","time":"2014-09-01"})", "2014-09-01", 0},
      {R"({"id":3,"time":"not a date"})", "none", 0},
      {R"({"id":3,"time":""})", "none", 0},
      {R"({"id":3,"reminder":1,"remind":"0|1|2|3|7"})", "none", 3},
      {R"({"id":3,"reminder":1,"remind":"x|-5|99999"})", "none", 1},
      {R"({"id":3,"reminder":0,"remind":"1"})", "none", 0},
      {R"({"id":3,"reminder":1,"remind":[1,2]})", "none", 0},
  };
  for (const auto& c : cases) {
    auto a = THAnniversaryParser::anniversaryDataWithSourceData(json(c.item), 0, false, false);
    ASSERT_NE(a, nullptr) << c.item;
    EXPECT_EQ(text(a->date()), c.date) << c.item;
    EXPECT_EQ(a->reminders().size(), c.reminders) << c.item;
  }
  // An id sent as a string yields no item.
  EXPECT_EQ(THAnniversaryParser::anniversaryDataWithSourceData(json(R"({"id":"3"})"), 0, false, false), nullptr);
  // Searching without update leaves a stored one alone.
  EXPECT_EQ(THAnniversaryParser::anniversaryDataWithSourceData(json(R"({"id":3,"name":"n"})"), 0, false, true),
            nullptr);
  auto updated = THAnniversaryParser::anniversaryDataWithSourceData(json(R"({"id":3,"name":"n"})"), 0, true, true);
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->name(), "n");

  // The plain model defaults to an empty name and no reminder when those fields are absent.
  auto model = THAnniversaryParser::anniversaryWithSourceData(json(R"({"id":4,"time":"2020-02-02","uin":"10002"})"));
  EXPECT_EQ(model->identifier, 4);
  EXPECT_EQ(model->name, "");
  EXPECT_FALSE(model->hasReminder);
  EXPECT_EQ(model->creatorUin, "10002");
  EXPECT_EQ(text(model->date), "2020-02-02");
}

TEST_F(AnniversaryParserTest, ServerIdsKeepTheir64Bits) {
  // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, the love day.
  auto big = THAnniversaryParser::anniversaryDataWithSourceData(json(R"({"id":4294967297,"type":1,"name":"远"})"), 0,
                                                                false, false);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->identifier(), 4294967297);
  EXPECT_NE(big->type(), kTHAnniversaryLove);
  // 8589934595 is 2 × 2^32 + 3. It is found whole after saving, and id 3, its low 32 bits, finds
  // nothing.
  auto custom = THAnniversaryParser::anniversaryDataWithSourceData(json(R"({"id":8589934595,"type":3})"), 1, false,
                                                                   false);
  ASSERT_NE(custom, nullptr);
  THAnniversaryDataBase::sharedDataBase()->save();
  auto found = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(8589934595);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->type(), kTHAnniversaryCustom);
  EXPECT_EQ(THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(3), nullptr);
  EXPECT_EQ(THAnniversaryParser::anniversaryWithSourceData(json(R"({"id":4294967297})"))->identifier, 4294967297);
}

TEST_F(AnniversaryParserTest, KindTables) {
  struct Case {
    int32_t type, sub;
    std::optional<int32_t> item, recommendation;
  };
  // Item and recommendation kinds differ only for type 4 with sub 100: 7 against 8.
  const std::vector<Case> cases = {
      {1, 1, 1, 1}, {1, 2, 4, 4}, {1, 3, 4, 4}, {1, 4, 5, 5}, {1, 7, std::nullopt, std::nullopt}, {2, 201, 2, 2},
      {3, 105, 3, 3}, {4, 100, 7, 8}, {5, 9, 6, 6}, {6, 1, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THAnniversaryParser::itemKind(c.type, c.sub), c.item) << c.type << "/" << c.sub;
    EXPECT_EQ(THAnniversaryParser::recommendationKind(c.type, c.sub), c.recommendation) << c.type << "/" << c.sub;
  }
  // Detail and save server types differ only for kind 2: "2" against "3".
  for (auto [kind, detail, save] : std::vector<std::tuple<int32_t, std::string, std::string>>{
           {1, "1", "1"}, {2, "2", "3"}, {3, "3", "3"}, {4, "1", "1"}, {5, "1", "1"}, {6, "5", "5"}, {7, "3", "3"}}) {
    EXPECT_EQ(THAnniversaryService::detailServerType(kind), detail) << kind;
    EXPECT_EQ(THAnniversaryService::saveServerType(kind), save) << kind;
  }
  // Any reminder sets the flag to "1". Days are joined with "_" in the order given.
  EXPECT_EQ(THAnniversaryService::remindParameters({-604800, 0, -86400}),
            (std::pair<std::string, std::string>{"1", "7_0_1"}));

  THAnniversary model;
  model.identifier = 3;
  model.name = "初见";
  model.creatorUin = "10002";
  model.remindsList = {Value(0), Value(-86400)};
  // The copy reports a reminder from its non-empty list, is initialized and is solar. A missing
  // date prints as "(null)".
  auto copy = model.deepCopyAnniversary();
  EXPECT_EQ(copy->name, "初见");
  EXPECT_EQ(copy->remindsList.size(), 2u);
  EXPECT_TRUE(copy->hasReminder);
  EXPECT_TRUE(copy->isIntialized);
  EXPECT_FALSE(copy->isLunarDate);
  EXPECT_EQ(copy->description(),
            "date: (null)\nisLunarDate: 0\nidentifier: 3\nname: 初见\nhasReminder: 1\ncreatorUin: 10002\nanniversary: THAnniversary");
}

TEST_F(AnniversaryParserTest, ListsAreBounded) {
  std::string memos = R"({"memos":[)";
  // Twenty items more than the cap, each with its own id from 1 upward.
  for (size_t i = 0; i < THAnniversaryParser::kMaxListItems + 20; ++i) {
    memos += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) + "}";
  }
  memos += "]}";
  auto out = THAnniversaryParser::anniversariesWithSourceData(json(memos.c_str()), true);
  ASSERT_TRUE(out.has_value());
  // The answer is cut to the cap.
  EXPECT_EQ(out->size(), THAnniversaryParser::kMaxListItems);
}

}  // namespace
