// The anniversaries' requests withdrawn before their answers (every request is withdrawn at a
// relogin), or refused by the request service: each caller hears once, with the cancelled code or
// as a failed transfer, and nothing after; such a save or delete changes and announces nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/tests/HeldLoader.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/NotificationCenter.h"

namespace {


// Answers false for every request, so the request service refuses to send any of them.
class AnniversaryRequestVeto : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) override {
    return false;
  }
};

class UnansweredAnniversaryRequestsTest : public ::testing::Test {
 protected:
  using Record = std::function<void(const THBaseServiceResponse*)>;
  struct Case {
    const char* name;
    std::function<void(THAnniversaryService&, Record)> start;
  };

  // Each test starts from the held loader, a fresh store, a logged-in account 10001, an observer
  // counting update notifications, and one saved anniversary with identifier 105.
  void SetUp() override {
    snstest::installHeldLoader();
    annivtest::installAnniversaryStore();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    observer = platform::NotificationCenter::defaultCenter().addObserverForName(
        THAnniversaryService::kUpdateNotification, platform::Value(),
        [this](const platform::Notification&) { ++updates; });
    db = THAnniversaryDataBase::sharedDataBase();
    record = db->newAnniversaryData();
    record->setIdentifier(105);
    record->setName("初见");
    record->setDate(annivtest::day(2014, 9, 1));
    db->save();
  }

  std::vector<Case> cases() {
    // Adapts each service callback to the common Record type by passing the raw response pointer
    // on.
    auto relay = [](Record r) { return [r](const std::shared_ptr<THAnniversaryResponse>& x) { r(x.get()); }; };
    // Copied so that each lambda holds the saved record itself.
    auto a = record;
    return {
        {"list", [=](THAnniversaryService& s, Record r) { s.getAnniversarieswithOption(1, relay(r)); }},
        {"detail", [=](THAnniversaryService& s, Record r) { s.getAnniversaryDetailWithAnniversary(a, relay(r)); }},
        {"festivals", [=](THAnniversaryService& s, Record r) { s.getFestivalDetailWithBlock(relay(r)); }},
        {"save", [=](THAnniversaryService& s, Record r) { s.setAnniversary(a, relay(r)); }},
        {"delete", [=](THAnniversaryService& s, Record r) { s.removeAnniversary(a, relay(r)); }},
        {"festival reminders on",
         [=](THAnniversaryService& s, Record r) { s.enableFestivalRemindWithReminders({0}, relay(r)); }},
        {"festival reminders off",
         [=](THAnniversaryService& s, Record r) { s.disableFestivalRemindWithBlock(relay(r)); }},
    };
  }

  // No update notice, and still exactly the one record from SetUp: withdrawn or refused saves and
  // deletes changed nothing.
  void expectStoreUntouched() {
    EXPECT_EQ(updates, 0);
    const auto stored = db->allAnniversary();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1u);
  }

  std::shared_ptr<THAnniversaryDataBase> db;
  std::shared_ptr<THAnniversaryData> record;
  int updates = 0;
  platform::NotificationCenter::ObserverToken observer;
};

TEST_F(UnansweredAnniversaryRequestsTest, AWithdrawnRequestAnswersItsCallerOnceAsCancelled) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<THAnniversaryService>();
    // Each case gets a fresh service. The helper receives the start, a reply body with code 0, and
    // a check that no list request stays pending.
    snstest::expectWithdrawnOnce([&](auto& codes) { c.start(*service, snstest::codeRecorder(codes)); }, R"({"code":0})",
                                 [&] { EXPECT_EQ(service->pendingListRequests(), 0u); });
  }
  expectStoreUntouched();
}

TEST_F(UnansweredAnniversaryRequestsTest, ARefusedRequestAnswersItsCallerAtOnceAsFailed) {
  // Added once before the loop, so every case below is refused.
  SNSRequestService::sharedService()->addPlugin(std::make_shared<AnniversaryRequestVeto>());
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<THAnniversaryService>();
    std::vector<int32_t> codes;
    // A null response is recorded as 1, so a missing response can't pass as the transfer-failed
    // code. The check runs right after start, so the refusal must be reported synchronously,
    // exactly once.
    c.start(*service, [&](const THBaseServiceResponse* r) { codes.push_back(r ? r->code() : 1); });
    EXPECT_EQ(codes, std::vector<int32_t>{THAnniversaryService::kTransferFailedCode});
    EXPECT_EQ(service->pendingListRequests(), 0u);
  }
  expectStoreUntouched();
}

}  // namespace
