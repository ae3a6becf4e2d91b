// Reminder pushes of anniversaries from the devserver: the detail screen opens with the stored
// anniversary, after the list when it is not stored yet.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "app/anniversary/push/THAnniversaryRemindHandler.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/push/THRemoteNotification.h"
#include "devserver/cgi/CgiMemorialDay.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/NavigationController.h"

namespace {

using platform::Value;

// Registered under the detail screen's class name, so the handler's screen lookup builds this
// class. Each launch records the object it was opened with and how many list requests the backend
// had answered at that moment, which lets a test check that the list came back before the screen
// opened.
class AnniversaryRemindDetailStandIn : public platform::ViewController {
 public:
  std::string className() const override { return "THAnniversaryDetailViewController"; }
  // Both vectors get one entry per launch, so `launches[i]` and `listsAnswered[i]` always describe
  // the same opening.
  void launchWithObject(const Value& object) override {
    launches.push_back(object);
    // What the store held when the screen opened, and how many lists the server had answered.
    listsAnswered.push_back(answeredLists ? answeredLists() : 0);
  }
  std::vector<Value> launches;
  std::vector<size_t> listsAnswered;
  // Set by the registry factory in SetUp. If it is empty, the launch records 0.
  std::function<size_t()> answeredLists;
};

class AnniversaryRemindHandlerTest : public cgitest::CgiLoopbackTest {
 protected:
  // The loopback base must run first because it provides `backend` and `server`. The account
  // source reports a logged-in user with uin "10001", matching the couple that the world below is
  // seeded for.
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    annivtest::installAnniversaryStore();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    // The factory captures this raw pointer rather than the owning member. TearDown unregisters
    // the class before the base tears the backend down, so the factory can never run with a
    // dangling pointer.
    auto* backendPtr = backend.get();
    platform::ClassRegistry::shared().registerClass<platform::ViewController>(
        "THAnniversaryDetailViewController", [this, backendPtr] {
          auto s = std::make_shared<AnniversaryRemindDetailStandIn>();
          s->answeredLists = [backendPtr] { return backendPtr->requestCount(THAnniversaryService::kListCgi); };
          // `detail` always holds the most recently built screen. It stays null when the handler
          // never builds one, and the second test relies on that.
          detail = s;
          return s;
        });
    nav = std::make_shared<platform::NavigationController>();
    // The handler's pushes land in `nav` because the navigator is created over it.
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    backend->withWorld([](CgiCoupleWorld& w) {
      CgiCoupleWorld::MemorialDay d;
      // Id 150 is the anniversary that every notification below refers to. It exists only on the
      // server until a list request or a test stores it.
      d.id = 150;
      d.name = "周年";
      d.date = "2020-06-01";
      w.coupleOf(10001)->memorialDays.push_back(d);
      return 0;
    });
  }
  void TearDown() override {
    // Unregistering before the base TearDown keeps the factory, which captures `this` and the
    // backend pointer, from outliving them.
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THAnniversaryDetailViewController");
    CgiLoopbackTest::TearDown();
  }
  // Builds the payload `{"aps": {"data": data}, "type": type}`. The handler takes the type from
  // the top level and the anniversary id from `aps.data`.
  static std::shared_ptr<THRemoteNotification> notification(int32_t type, const Value& data) {
    Value aps = Value::emptyDictionary();
    aps.set("data", data);
    Value payload = Value::emptyDictionary();
    payload.set("aps", aps);
    payload.set("type", type);
    auto n = std::make_shared<THRemoteNotification>();
    n->setSourceData(payload);
    return n;
  }

  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::shared_ptr<AnniversaryRemindDetailStandIn> detail;
};

TEST_F(AnniversaryRemindHandlerTest, APushFromTheServerOpensTheDetailAfterTheList) {
  auto center = THNotificationCenter::defaultCenter();
  // The default center's handler list must hold the anniversary handler at index 4.
  ASSERT_NE(std::dynamic_pointer_cast<THAnniversaryRemindHandler>(center->remoteNotificationHandlers().at(4)), nullptr);
  center->registerOnlinePush();
  // One request opens the account's session; the anniversary is not stored yet.
  bool answered = false;
  // Waiting for this answer means the session is open before the push arrives.
  THAnniversaryService::sharedService()->getFestivalDetailWithBlock([&](const auto&) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));
  ASSERT_EQ(THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(150), nullptr);

  ASSERT_GT(pushMemorialDayReminder(*server, 10001, 90, 150, "周年快到了"), 0u);
  ASSERT_TRUE(pump([&] { return detail && !detail->launches.empty(); }));
  // A value of 1 means exactly one list answer had arrived when the screen opened. Since 150 was
  // not stored, the detail waited for the list.
  EXPECT_EQ(detail->listsAnswered.front(), 1u);
  auto shown = detail->launches.front().objectAs<THAnniversaryData>();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->identifier(), 150);
  EXPECT_EQ(shown->name(), "周年");
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "anniversaryDetail");
  center->unRegisterOnlinePush();
}

TEST_F(AnniversaryRemindHandlerTest, StoredAnniversariesOpenAtOnceAndFailedListsOpenNothing) {
  THAnniversaryRemindHandler handler;
  // 88 and 93 sit just outside the accepted range 89–92, so each bound is checked on both sides.
  for (int32_t type : {88, 93}) EXPECT_FALSE(handler.canHandleNotification(*notification(type, Value())));
  for (int32_t type : {89, 90, 91, 92}) EXPECT_TRUE(handler.canHandleNotification(*notification(type, Value())));

  // Without an id: nothing.
  handler.handleNotification(notification(90, Value::emptyDictionary()), false);
  Value id = Value::emptyDictionary();
  id.set("id", 150);
  // A list that fails opens nothing.
  server->setBusinessHandler([](const KynDevRequest&) {
    KynDevReply reply;
    reply.kynCode = 1054;
    return reply;
  });
  handler.handleNotification(notification(91, id), false);
  // After the pending list requests reach zero, draining the main loop lets any deferred opening
  // run before the test asserts that nothing opened.
  ASSERT_TRUE(pump([&] { return THAnniversaryService::sharedService()->pendingListRequests() == 0; }));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(detail, nullptr);
  EXPECT_TRUE(nav->viewControllers().empty());

  // Stored: opened without asking the server.
  auto stored = THAnniversaryDataBase::sharedDataBase()->newAnniversaryData();
  stored->setIdentifier(150);
  handler.handleNotification(notification(89, id), false);
  ASSERT_TRUE(pump([&] { return detail && !detail->launches.empty(); }));
  EXPECT_EQ(detail->launches.front().objectAs<THAnniversaryData>(), stored);
  // No list request reaches the backend. The detail is launched with the very object in the store.
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kListCgi), 0u);
}

}  // namespace
