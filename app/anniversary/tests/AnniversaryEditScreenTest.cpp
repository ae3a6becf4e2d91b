// The edit screen against the devserver on loopback: create, save, refusal undone, delete.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "app/anniversary/screens/THAnniversaryEditViewController.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/shell/THAccount.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "devserver/cgi/CgiMemorialDay.h"
#include "platform/data/ManagedObjectContext.h"
#include "platform/data/PersistentStore.h"
#include "platform/data/UndoManager.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"

namespace {

using annivtest::day;
using annivtest::text;
using platform::Value;

class AnniversaryEditListStandIn : public platform::ViewController {
 public:
  std::string className() const override { return "THAnniversaryListViewController"; }
};

class AnniversaryEditScreenTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    annivtest::installAnniversaryStore();
    THAnniversaryTip::resetForTesting();
    // The account reports a login as user 10001, the same couple whose memorial days worldDays
    // reads and the backend edits.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    platform::ClassRegistry::shared().registerClass<platform::ViewController>(
        "THAnniversaryListViewController", [] { return std::make_shared<AnniversaryEditListStandIn>(); });
    nav = std::make_shared<platform::NavigationController>();
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    navigator->navigateWithIdentifier("anniversaryList", Value(), false);
    // Tests start only once the list is the sole controller on the stack.
    pump([&] { return nav->viewControllers().size() == 1; });
    // Counts every update notification from the service for the rest of the test; refused and
    // withdrawn saves expect the count to stay 0.
    updates = platform::NotificationCenter::defaultCenter().addObserverForName(
        THAnniversaryService::kUpdateNotification, Value(), [this](const platform::Notification&) { ++updateCount; });
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THAnniversaryListViewController");
    CgiLoopbackTest::TearDown();
  }

  // Pumps for up to 2 s until the top controller is an edit screen that has its anniversary; on
  // timeout the failure prints the navigator's path log and the stack depth, and the returned
  // pointer may be null, which is why callers assert on it.
  std::shared_ptr<THAnniversaryEditViewController> open(const Value& object) {
    navigator->navigateWithIdentifier("anniversaryEdit", object, false);
    std::shared_ptr<THAnniversaryEditViewController> screen;
    EXPECT_TRUE(pump([&] {
      screen = std::dynamic_pointer_cast<THAnniversaryEditViewController>(nav->topViewController());
      return screen && screen->mAnniversary();
    }, std::chrono::seconds(2))) << navigator->pathLog() << " " << nav->viewControllers().size();
    return screen;
  }
  // Add payload: no Anniversary key, so the screen makes its own record, which
  // CreatesASolarAnniversary finds to be custom.
  static Value add() {
    Value v = Value::emptyDictionary();
    v.set("IsAdd", true);
    return v;
  }
  // Edit payload: the stored record travels wrapped as a ValueObject under "Anniversary", with
  // IsAdd false.
  static Value edit(const std::shared_ptr<THAnniversaryData>& a) {
    Value v = Value::emptyDictionary();
    v.set("IsAdd", false);
    v.set("Anniversary", Value(std::shared_ptr<platform::ValueObject>(a)));
    return v;
  }
  bool backOnList() {
    return pump([&] { return nav->viewControllers().size() == 1; });
  }
  // Returns the couple's memorial days by value, read through withWorld, so later backend changes
  // do not alter the copy.
  std::vector<CgiCoupleWorld::MemorialDay> worldDays() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->memorialDays; });
  }
  // Builds a custom record with one reminder per offset, in seconds relative to the day (-86400 is
  // one day before), and saves so the record is also on disk.
  std::shared_ptr<THAnniversaryData> storedCustom(int32_t id, const std::string& name, platform::Date date,
                                                  std::vector<double> offsets) {
    auto db = THAnniversaryDataBase::sharedDataBase();
    auto a = db->newAnniversaryData();
    a->setIdentifier(id);
    a->setType(kTHAnniversaryCustom);
    a->setName(name);
    a->setDate(date);
    for (double o : offsets) {
      auto r = db->newRemindData();
      r->setOffsetTimeInterval(o);
      a->addRemindersObject(r);
    }
    // Saving here is what lets nameOnDisk find the record before any edit.
    db->save();
    return a;
  }
  // Counts every reminder row in the shared context, linked or not, so reminders left behind by a
  // replaced set show up; a failed count reads as 0.
  static size_t reminderRows() {
    return SNSCoreData::sharedCoreData()->context()->countForFetchRequest(
        platform::FetchRequest(THAnniversaryReminderData::kEntityName)).value_or(0);
  }
  // The name of an anniversary as the store file holds it (another reader of the file).
  static std::optional<std::string> nameOnDisk(int64_t id) {
    // A second store opened on the same file sees only what has been saved, not the shared
    // context's unsaved changes.
    auto core = SNSCoreData::sharedCoreData();
    const std::string path = SNSCoreData::applicationDocumentsDirectory() + "/" + *core->databaseFileName();
    auto store = platform::PersistentStore::open(path, core->managedObjectModel(), {}, nullptr);
    if (!store) return std::nullopt;
    auto context = platform::ManagedObjectContext::create(store);
    platform::FetchRequest request(THAnniversaryData::kEntityName);
    request.setPredicate(
        platform::Predicate::compare("anniversaryId", platform::Predicate::Operator::EqualTo, Value(id)));
    auto found = context->fetch<platform::ManagedObject>(request);
    // An unopenable store or no matching row both give nullopt, which compares unequal to any
    // expected name.
    if (!found || found->empty()) return std::nullopt;
    return found->front()->valueForKey("name").string();
  }
  // A list reply (as a reminder push for an unstored anniversary asks for) replaces the store's records.
  void reloadList() {
    // Set by the reply callback; the ASSERT returns from this helper only, so callers continue
    // after a timeout.
    bool answered = false;
    THAnniversaryService::sharedService()->getAnniversarieswithOption(
        0, [&](const std::shared_ptr<THAnniversaryResponse>&) { answered = true; });
    ASSERT_TRUE(pump([&] { return answered; }));
  }
  // Sorted because the reminder set has no order; the result is ascending, e.g. {-604800, 0}.
  static std::vector<double> offsetsOf(const std::shared_ptr<THAnniversaryData>& a) {
    std::vector<double> out;
    for (const auto& r : a->reminders()) out.push_back(r->offsetTimeInterval());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  int updateCount = 0;
  platform::NotificationCenter::ObserverToken updates;
};

// Create mode shows op type 0, the create title and one table section (no delete section).
TEST_F(AnniversaryEditScreenTest, CreatesASolarAnniversary) {
  auto screen = open(add());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->mOpType(), 0);
  EXPECT_EQ(screen->mBarLabel()->text(), "新建纪念日");
  EXPECT_EQ(screen->mAnniversary()->type(), kTHAnniversaryCustom);
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 1);
  auto created = screen->mAnniversary();

  screen->mTitleTextF()->setText("第一次约会");
  screen->clickCalendar(screen->mCalendarBtn());
  EXPECT_TRUE(screen->mIsShowingDatePicker());
  screen->beDatePickControlDidSelectDate(*screen->mDatePickControl(), day(2013, 5, 20));
  EXPECT_EQ(screen->mDateLabel()->text(), "2013年05月20日");
  // The reminder row opens the settings with the screen's offsets; they come back through the delegate.
  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), platform::IndexPath::forRow(2, 0));
  ASSERT_NE(screen->remindSetting(), nullptr);
  // Offsets -604800 and 0 are seven days before and the day itself; the label counts them as 2.
  screen->remindSettingChanged(*screen->remindSetting(), {-604800, 0});
  EXPECT_EQ(screen->mRemindLabel()->text(), "已设置2个提醒");
  ASSERT_TRUE(pump([&] { return nav->topViewController() == screen->remindSetting(); }));
  // A touch on the row selects it twice over (the table, then the screen's tap): still one screen.
  const auto pushed = screen->remindSetting();
  const size_t depth = nav->viewControllers().size();
  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), platform::IndexPath::forRow(2, 0));
  EXPECT_EQ(nav->viewControllers().size(), depth);
  EXPECT_EQ(screen->remindSetting(), pushed);
  // Pops the settings screen so the edit screen is on top again before saving.
  nav->popViewControllerAnimated(false);

  screen->saveOperation();
  ASSERT_TRUE(backOnList());
  // The world holds one memorial day before the save, so the new one is second.
  auto days = worldDays();
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[1].name, "第一次约会");
  EXPECT_EQ(days[1].date, "2013-05-20");
  EXPECT_FALSE(days[1].lunar);
  // Offsets go to the server as whole days before the day: -604800 / 86400 = 7 and 0 stays 0, in
  // the screen's order.
  EXPECT_EQ(days[1].remindDays, (std::vector<int32_t>{7, 0}));
  // The server's record took the place of the one made at launch.
  auto db = THAnniversaryDataBase::sharedDataBase();
  // The local record is looked up by the identifier the server assigned.
  auto kept = db->anniversaryWithIdentifier(static_cast<int32_t>(days[1].id));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name(), "第一次约会");
  EXPECT_EQ(text(kept->date()), "2013-05-20");
  EXPECT_EQ(offsetsOf(kept), (std::vector<double>{-604800, 0}));
  // The record the screen created on opening is no longer in any context.
  EXPECT_EQ(created->managedObjectContext(), nullptr);
  // Only the server's record remains, so the created one was not kept beside it.
  EXPECT_EQ(db->allAnniversary()->size(), 1u);
  EXPECT_GE(updateCount, 1);
}

// Solar 2014-10-24 is day 1 of the leap ninth lunar month, so switching to lunar must show the
// leap month.
TEST_F(AnniversaryEditScreenTest, CreatesALunarAnniversaryInTheLeapMonth) {
  auto screen = open(add());
  ASSERT_NE(screen, nullptr);
  screen->mTitleTextF()->setText("初见");
  screen->clickCalendar(screen->mCalendarBtn());
  screen->beDatePickControlDidSelectDate(*screen->mDatePickControl(), day(2014, 10, 24));
  // A press then a release on the lunar button, as a touch would send them; the button images
  // follow the selection.
  screen->clickCalendarDown(screen->mLunarCalendarBtn());
  screen->clickCalendar(screen->mLunarCalendarBtn());
  EXPECT_EQ(screen->calendarBtnImage(), "anniversary_dateTypeSelectLeftButtonNormal.png");
  EXPECT_EQ(screen->lunarCalendarBtnImage(), "anniversary_dateTypeSelectRightButtonHighlighted.png");
  ASSERT_TRUE(screen->mIsLunarDate());
  EXPECT_TRUE(screen->mLunarCalendarBtn()->isSelected());
  EXPECT_EQ(screen->mDateLabel()->text(), "农历2014年闰九月初一");
  EXPECT_TRUE(screen->mDatePickControl()->isLunarDate());

  screen->saveOperation();
  ASSERT_TRUE(backOnList());
  auto days = worldDays();
  ASSERT_EQ(days.size(), 2u);
  // The server receives the lunar date with the leap flag, while the store keeps the solar day.
  EXPECT_EQ(days[1].date, "2014-09-01");
  EXPECT_TRUE(days[1].lunar);
  EXPECT_TRUE(days[1].leap);
  auto kept = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(static_cast<int32_t>(days[1].id));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->isLunarDate());
  EXPECT_EQ(text(kept->date()), "2014-10-24");
}

TEST_F(AnniversaryEditScreenTest, ARefusedSaveIsUndone) {
  // The server knows day 120, so the refusal comes from the replaced handler and not from a
  // missing record.
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::MemorialDay d;
    d.id = 120;
    d.name = "旅行";
    d.date = "2020-10-01";
    w.coupleOf(10001)->memorialDays.push_back(d);
    return 0;
  });
  auto record = storedCustom(120, "旅行", day(2020, 10, 1), {-86400});
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->mOpType(), 1);
  EXPECT_EQ(screen->mBarLabel()->text(), "编辑纪念日");
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 2);

  screen->mTitleTextF()->setText("另一次旅行");
  screen->clickCalendar(screen->mLunarCalendarBtn());
  ASSERT_TRUE(screen->mIsLunarDate());
  // A fresh settings controller stands in as the sender; the screen takes the offsets passed with
  // the call.
  screen->remindSettingChanged(*std::make_shared<THRemindTimeSettingController>(), {0, -259200});
  // Every later save request gets a bad-request error.
  backend->setHandler(THAnniversaryService::kSetCgi, [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(kCgiMemorialBadRequest, "no");
  });
  screen->saveOperation();
  ASSERT_TRUE(pump([&] { return THAnniversaryTip::lastText() == std::optional<std::string>("保存纪念日失败"); }));
  // After the refusal the record is back to its stored name, solar date and single reminder.
  EXPECT_EQ(record->name(), "旅行");
  EXPECT_EQ(text(record->date()), "2020-10-01");
  EXPECT_FALSE(record->isLunarDate());
  EXPECT_EQ(offsetsOf(record), (std::vector<double>{-86400}));
  // The screen stays, with the user's entries.
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(screen->mTitleTextF()->text(), "另一次旅行");
  EXPECT_TRUE(screen->mIsLunarDate());
  // A refused save posts no update notification.
  EXPECT_EQ(updateCount, 0);
  // The save's undo registration is switched off again once the refusal has been handled.
  EXPECT_FALSE(SNSCoreData::sharedCoreData()->context()->undoManager()->isUndoRegistrationEnabled());
}

// Three saves in a row each replace two reminders with two new ones.
TEST_F(AnniversaryEditScreenTest, EditSavesReplaceTheRemindersRowsAndLeaveNoOrphans) {
  auto record = storedCustom(130, "周年", day(2019, 6, 1), {-86400, 0});
  // Every save is accepted with a plain OK reply.
  backend->setHandler(THAnniversaryService::kSetCgi, [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::ok(); });
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto screen = open(edit(record));
    ASSERT_NE(screen, nullptr);
    screen->remindSettingChanged(*std::make_shared<THRemindTimeSettingController>(), {-172800, -86400});
    screen->saveOperation();
    ASSERT_TRUE(backOnList());
  }
  EXPECT_EQ(offsetsOf(record), (std::vector<double>{-172800, -86400}));
  // Exactly two reminder rows remain, so each replaced set was deleted from the store and not just
  // unlinked.
  EXPECT_EQ(reminderRows(), 2u);
}

TEST_F(AnniversaryEditScreenTest, AListReplyWhileOpenGivesTheScreenTheNewRecordOrSaysItIsGone) {
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::MemorialDay d;
    d.id = 131;
    d.name = "露营";
    d.date = "2022-07-01";
    // The server holds one reminder day for this record before the edit.
    d.remindDays = {1};
    w.coupleOf(10001)->memorialDays.push_back(d);
    return 0;
  });
  auto record = storedCustom(131, "露营", day(2022, 7, 1), {-86400});
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  // The list reply replaces the stored records while the screen still holds the old one.
  reloadList();
  ASSERT_EQ(record->managedObjectContext(), nullptr);  // the store dropped the record the screen opened with
  screen->mTitleTextF()->setText("又去露营");
  screen->remindSettingChanged(*std::make_shared<THRemindTimeSettingController>(), {-172800});
  screen->saveOperation();
  ASSERT_TRUE(backOnList());
  auto days = worldDays();
  auto sent = std::find_if(days.begin(), days.end(), [](const auto& d) { return d.id == 131; });
  ASSERT_NE(sent, days.end());
  EXPECT_EQ(sent->name, "又去露营");
  // The screen's single offset -172800 is sent as 2 days, replacing the server's {1} rather than
  // clearing it.
  EXPECT_EQ(sent->remindDays, (std::vector<int32_t>{2}));  // the server's reminders were not wiped
  // The edit lands on the record the reload put in the store, found by identifier.
  auto kept = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(131);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name(), "又去露营");
  EXPECT_EQ(offsetsOf(kept), (std::vector<double>{-172800}));
  // The edit is saved to the file, not only held in memory.
  EXPECT_EQ(nameOnDisk(131), "又去露营");

  // Deleted on the server meanwhile: the screen says so and sends nothing.
  screen = open(edit(kept));
  ASSERT_NE(screen, nullptr);
  backend->withWorld([](CgiCoupleWorld& w) {
    // The day is removed on the server, so the next reload drops record 131 from the store.
    std::erase_if(w.coupleOf(10001)->memorialDays, [](const auto& d) { return d.id == 131; });
    return 0;
  });
  reloadList();
  // The request count taken before saving shows whether the save sent anything.
  const size_t saves = backend->requestCount(THAnniversaryService::kSetCgi);
  screen->saveOperation();
  // The screen shows its gone text, pops, and sends no save request.
  EXPECT_EQ(THAnniversaryTip::lastText(), std::optional<std::string>(THAnniversaryEditViewController::kGoneText));
  ASSERT_TRUE(backOnList());
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kSetCgi), saves);
  EXPECT_EQ(THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(131), nullptr);
}

TEST_F(AnniversaryEditScreenTest, ARefusedSaveIsUndoneOnDiskAfterAnotherSave) {
  auto record = storedCustom(132, "旅行", day(2020, 10, 1), {-86400});
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  screen->mTitleTextF()->setText("改过的名字");
  backend->setHandler(THAnniversaryService::kSetCgi, [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(kCgiMemorialBadRequest, "no");
  });
  // The save is refused, but the reply is handled only when the loop is pumped.
  screen->saveOperation();
  // Another reply saves the store while the save is on its way.
  THAnniversaryDataBase::sharedDataBase()->save();
  // The unrelated save has written the edited name to the file.
  ASSERT_EQ(nameOnDisk(132), "改过的名字");
  ASSERT_TRUE(pump([&] { return THAnniversaryTip::lastText() == std::optional<std::string>("保存纪念日失败"); }));
  EXPECT_EQ(record->name(), "旅行");
  // Undoing the refused edit is saved too, so the file holds the old name again.
  EXPECT_EQ(nameOnDisk(132), "旅行");
  // The undo leaves the single reminder row, with no duplicate.
  EXPECT_EQ(reminderRows(), 1u);
}

// A save withdrawn before its answer (every request is withdrawn at a relogin) may have reached the
// server: the edit stays, stored, with no failure shown, and the screen stays.
TEST_F(AnniversaryEditScreenTest, AWithdrawnSaveKeepsTheEditWithoutAFailure) {
  auto record = storedCustom(133, "旅行", day(2020, 10, 1), {-86400});
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  screen->mTitleTextF()->setText("改过的名字");
  screen->remindSettingChanged(*std::make_shared<THRemindTimeSettingController>(), {0});
  screen->saveOperation();
  // Withdraws the save right after sending it.
  SNSRequestService::sharedService()->cancelAllRequest();
  // Pumps a fixed 300 ms with a predicate that never holds, giving any late reply time to arrive.
  pump([] { return false; }, std::chrono::milliseconds(300));  // the late reply finds nobody
  EXPECT_NE(THAnniversaryTip::lastText(), std::optional<std::string>("保存纪念日失败"));
  // The edited name and the single 0 reminder stay in memory and on disk.
  EXPECT_EQ(record->name(), "改过的名字");
  EXPECT_EQ(offsetsOf(record), (std::vector<double>{0}));
  EXPECT_EQ(nameOnDisk(133), "改过的名字");
  EXPECT_EQ(reminderRows(), 1u);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(updateCount, 0);
}

// An OK reply with no anniversary item keeps the locally edited record.
TEST_F(AnniversaryEditScreenTest, ASuccessfulSaveWithoutAnItemKeepsTheRecord) {
  auto record = storedCustom(121, "搬家", day(2021, 3, 3), {-86400});
  backend->setHandler(THAnniversaryService::kSetCgi, [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::ok(); });
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  screen->mTitleTextF()->setText("新家");
  screen->saveOperation();
  ASSERT_TRUE(backOnList());
  auto kept = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(121);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name(), "新家");
  // The reminders were not touched, so the stored one-day reminder remains.
  EXPECT_EQ(offsetsOf(kept), (std::vector<double>{-86400}));
}

TEST_F(AnniversaryEditScreenTest, Validation) {
  auto screen = open(add());
  ASSERT_NE(screen, nullptr);
  auto a = screen->mAnniversary();
  // The wall clock is 2026-06-10 09:00 for every case.
  platform::ManualClockScope clock(day(2026, 6, 10, 9).timeIntervalSince1970());
  struct Case {
    int32_t type;
    std::string name;
    platform::Date date;
    std::optional<std::string> message;
  };
  // Twenty characters, the most a title may hold.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  const std::vector<Case> cases = {
      {kTHAnniversaryCustom, "", day(2020, 1, 1), "纪念日标题不能为空"},
      {kTHAnniversaryCustom, " ", day(2020, 1, 1), std::nullopt},
      {kTHAnniversaryCustom, twenty, day(2020, 1, 1), std::nullopt},
      {kTHAnniversaryCustom, twenty + "一", day(2020, 1, 1), "最多输入20个字，已经超出1个字"},
      {kTHAnniversaryCustom, "😀😀😀😀😀😀😀😀😀😀a", day(2020, 1, 1), "最多输入20个字，已经超出1个字"},
      {kTHAnniversaryBirthday, twenty + twenty, day(2020, 1, 1), std::nullopt},
      {kTHAnniversaryLove, "相恋日", day(2026, 6, 10, 20), std::nullopt},
      {kTHAnniversaryLove, "相恋日", day(2026, 6, 11), "相恋日只能设置之前的时间，请重新选择时间"},
      {kTHAnniversaryWedding, "结婚", day(2026, 6, 11), "结婚纪念日只能设置之前的时间，请重新选择时间"},
      {kTHAnniversaryBirthday, "生日", day(2026, 6, 11), "生日只能设置之前的时间，请重新选择时间"},
      {kTHAnniversaryCustom, "明年", day(2027, 6, 11), std::nullopt},
  };
  // Each case sets type, title and date, then asks for the message; nullopt means the input
  // passes.
  for (const auto& c : cases) {
    a->setType(c.type);
    screen->mTitleTextF()->setText(c.name);
    // A new picker serves as the sender; the screen takes the date passed with the call.
    screen->beDatePickControlDidSelectDate(*SLDatePickControl::datePickControl(), c.date);
    // Cases: an empty title is refused but a single space passes; 21 characters exceed by one; ten
    // emoji plus a letter also exceed by one, so each emoji counts as two; a birthday with 40
    // characters passes; a love day later the same day passes but the next day is refused, as are
    // wedding and birthday; a custom day a year ahead passes.
    EXPECT_EQ(screen->validationMessage(), c.message) << c.name;
  }
  // A refused save writes nothing and opens no undo group.
  a->setType(kTHAnniversaryCustom);
  screen->mTitleTextF()->setText("");
  screen->saveOperation();
  EXPECT_EQ(THAnniversaryTip::lastText(), "纪念日标题不能为空");
  // The title is not written to the record when validation refuses it.
  EXPECT_EQ(a->name(), std::nullopt);
  EXPECT_FALSE(SNSCoreData::sharedCoreData()->context()->undoManager()->canUndo());
  // Nothing was sent to the server.
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kSetCgi), 0u);
}

TEST_F(AnniversaryEditScreenTest, LunarRefusedForADayOutsideTheCalendarAndSwitchingBack) {
  auto screen = open(add());
  ASSERT_NE(screen, nullptr);
  // 2050-03-01 has no lunar date, so switching to lunar is refused with a tip.
  screen->beDatePickControlDidSelectDate(*SLDatePickControl::datePickControl(), day(2050, 3, 1));
  screen->clickCalendarDown(screen->mLunarCalendarBtn());
  screen->clickCalendar(screen->mLunarCalendarBtn());
  EXPECT_EQ(THAnniversaryTip::lastText(), "此公历日期对应的农历不合法");
  EXPECT_FALSE(screen->mIsLunarDate());
  // After the refusal the picker is closed and the screen stays solar.
  EXPECT_FALSE(screen->mIsShowingDatePicker());
  EXPECT_FALSE(screen->mLunarCalendarBtn()->isSelected());

  // Lunar and back: the solar day of the chosen lunar date.
  screen->beDatePickControlDidSelectDate(*SLDatePickControl::datePickControl(), day(2014, 10, 3));
  screen->clickCalendar(screen->mLunarCalendarBtn());
  // Lunar leap ninth month day 1 of 2014 is chosen while lunar.
  screen->beDatePickControlDidSelectLunarDate(*screen->mDatePickControl(), SLLunarDate::lunarDateWithYear(2014, 9, 1, true));
  // Switching back to solar shows that lunar date's solar day, 2014-10-24.
  screen->clickCalendar(screen->mCalendarBtn());
  EXPECT_FALSE(screen->mIsLunarDate());
  EXPECT_EQ(text(screen->mDate()), "2014-10-24");
  EXPECT_EQ(screen->mDateLabel()->text(), "2014年10月24日");
}

TEST_F(AnniversaryEditScreenTest, DeletesAfterConfirmation) {
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::MemorialDay d;
    d.id = 130;
    d.name = "旅行";
    d.date = "2020-10-01";
    w.coupleOf(10001)->memorialDays.push_back(d);
    return 0;
  });
  // The record is stored with no reminders.
  auto record = storedCustom(130, "旅行", day(2020, 10, 1), {});
  auto screen = open(edit(record));
  ASSERT_NE(screen, nullptr);
  screen->deleteAnniversary();
  ASSERT_NE(screen->deleteSheet(), nullptr);
  EXPECT_EQ(screen->deleteSheet()->title(), "确定要删除纪念日吗");
  // The sheet's first button is the delete action.
  EXPECT_EQ(screen->deleteSheet()->buttonTitleAtIndex(0), "删除");
  screen->deleteSheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(backOnList());
  EXPECT_EQ(THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(130), nullptr);
  // The world is back to its single starting day.
  EXPECT_EQ(worldDays().size(), 1u);

  // A refused delete keeps the record and the screen.
  auto other = storedCustom(131, "搬家", day(2021, 3, 3), {});
  screen = open(edit(other));
  screen->deleteAnniversary();
  screen->deleteSheet()->tapButtonAtIndex(0);
  ASSERT_TRUE(pump([&] { return THAnniversaryTip::lastText() == std::optional<std::string>("删除失败"); }));
  EXPECT_NE(THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(131), nullptr);
  // A refused delete keeps the screen on top.
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(AnniversaryEditScreenTest, ARecordWithoutADayOpensInCreateModeAndBackRemovesIt) {
  auto db = THAnniversaryDataBase::sharedDataBase();
  auto dateless = db->newAnniversaryData();
  dateless->setIdentifier(140);
  // A recommended record with no date and three reminders, never saved.
  dateless->setType(kTHAnniversaryRecommended);
  auto r1 = db->newRemindData();
  r1->setOffsetTimeInterval(0);
  auto r2 = db->newRemindData();
  r2->setOffsetTimeInterval(-604800);
  auto r3 = db->newRemindData();
  r3->setOffsetTimeInterval(-86400);
  for (const auto& r : {r1, r2, r3}) dateless->addRemindersObject(r);
  auto screen = open(edit(dateless));
  ASSERT_NE(screen, nullptr);
  // A record without a day opens in create mode with one section and a locked title.
  EXPECT_EQ(screen->mOpType(), 0);
  EXPECT_EQ(screen->mBarLabel()->text(), "新建纪念日");
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mTableView()), 1);
  EXPECT_FALSE(screen->mTitleTextF()->isEnabled());
  // The screen's offsets are sorted ascending regardless of the order they were added in.
  EXPECT_EQ(screen->mRemindArray(), (std::vector<double>{-604800, -86400, 0}));
  EXPECT_EQ(screen->mRemindLabel()->text(), "已设置3个提醒");
  // Going back from create mode removes the unsaved record from the store.
  screen->goReturn();
  ASSERT_TRUE(backOnList());
  EXPECT_EQ(db->anniversaryWithIdentifier(140), nullptr);
}

}  // namespace
