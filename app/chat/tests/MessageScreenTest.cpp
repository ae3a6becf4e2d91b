// The chat screen against the devserver on loopback: the first page with the loading row and a
// time point, submitting shown at once as sending and then sent, the
// rows dropped in the background (received messages change nothing meanwhile) and loaded again
// when active; and the heart rain's count from the partner's pokes.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/ChatScreenTestSupport.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

std::shared_ptr<THMessage> messageScreenPoke(const std::string& content, bool own) {
  auto m = THMessageDataBase::sharedDataBase()->newMessage();
  m->setType(kTHMessageTypePoke);
  m->setContent(content);
  m->isOwnerMessage = own;
  return m;
}

TEST(MessageScreenRulesTest, HeartsRainForThePartnersLastPoke) {
  celltest::setUpCouple(1);
  struct Case {
    std::vector<std::pair<std::string, bool>> pokes;  // content, own
    int32_t count;
  };
  const Case cases[] = {
      {{{"3|想你了|", false}}, 3},
      {{{"3|想你了|", true}}, 0},               // the user's own poke never rains
      {{{"2|a|", false}, {"5|b|", false}}, 5},  // the last one counts
      {{{"4|a|", false}, {"x|b|", false}}, 0},  // a last one without a count
      {{{"0", false}}, 0},
      {{{"9999999|a|", false}}, 0},  // not a sane count
      {{}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<THMessage>> appended;
    for (const auto& [content, own] : c.pokes) appended.push_back(messageScreenPoke(content, own));
    auto text = THMessageDataBase::sharedDataBase()->newMessage();
    text->setType(kTHMessageTypeNormal);
    text->setContent("7|not a poke");
    appended.insert(appended.begin(), text);
    EXPECT_EQ(THMessageViewController::heartRainCount(appended), c.count);
  }
}

class MessageScreenTest : public ChatScreenLoopbackTest {
 protected:
  void open() { show(); }
  // Scrolls to the top and pages back, as the list's scrolling does, until the first message is
  // reached; the ids of the message rows then, in row order.
  std::vector<std::string> pageBackToTheFirst() {
    for (int round = 0; round < 20 && !screen->isReachFirstMessage(); ++round) {
      EXPECT_TRUE(pump([&] { return !screen->isLoading(); }));
      screen->listView()->setContentOffset(platform::Point{0, 0});
      screen->checkPaging();
      EXPECT_TRUE(pump([&] { return !screen->isLoading(); }));
    }
    EXPECT_TRUE(screen->isReachFirstMessage());
    std::vector<std::string> ids;
    for (const auto& row : *screen->messages()) {
      if (auto m = std::dynamic_pointer_cast<THMessage>(row)) ids.push_back(m->identifier().value_or(""));
    }
    return ids;
  }
};

TEST_F(MessageScreenTest, AnEmptyStorePagesInTheServersHistoryAndEndsPaging) {
  // Two of the partner's messages from two minutes ago, on the server only.
  backend->withWorld([](CgiCoupleWorld& w) {
    for (const char* text : {"早", "在吗"}) {
      CgiCoupleWorld::Message m;
      m.id = w.nextId++;
      m.from = 10002;
      m.text = text;
      m.time = static_cast<int64_t>(platform::Clock::wallTime()) - 120;
      w.coupleOf(10001)->messages.push_back(m);
    }
  });
  open();
  // The paging check on appearing asks for older messages; the short answer ends paging and
  // takes the loading row away.
  ASSERT_TRUE(pump([&] { return kinds() == "TMM"; })) << kinds();
  EXPECT_TRUE(screen->isReachFirstMessage());
  EXPECT_FALSE(screen->isLoading());
  EXPECT_EQ(std::dynamic_pointer_cast<THMessage>(screen->messages()->back())->content(), "在吗");
}

TEST_F(MessageScreenTest, SubmittedMessagesShowAtOnceAsSending) {
  for (int i = 0; i < 3; ++i)
    chattest::storedMessage(platform::Clock::wallTime() - 300 + i * 60, "s" + std::to_string(i));
  THMessageDataBase::sharedDataBase()->save();
  open();
  // The loading row goes as soon as the short page of history answers.
  EXPECT_TRUE(kinds() == "LTMMM" || kinds() == "TMMM") << kinds();
  const size_t before = screen->messages()->size();
  auto m = THMessageDataBase::sharedDataBase()->newMessage();
  m->setType(kTHMessageTypeNormal);
  m->setContent("马上到");
  m->setDate(THDateUtil::serverDate());
  screen->inputViewControllerDidSubmitWithMessage(*screen->inputViewController(), m);
  ASSERT_GT(screen->messages()->size(), before);
  EXPECT_EQ(screen->messages()->back(), std::static_pointer_cast<platform::ValueObject>(m));
  EXPECT_TRUE(m->hasReadFlag().value_or(false));
  EXPECT_EQ(m->state(), kTHMessageStateSending);
  ASSERT_TRUE(pump([&] { return m->state() == kTHMessageStateSent; }));
}

TEST_F(MessageScreenTest, APokeSentFromThePokeScreenJoinsTheChatWaitingBeneathIt) {
  chattest::storedMessage(platform::Clock::wallTime() - 100, "a1");
  THMessageDataBase::sharedDataBase()->save();
  open();
  ASSERT_TRUE(screen->messages());
  // The poke screen makes and sends its own message; the chat never submitted it.
  auto poke = THMessageDataBase::sharedDataBase()->newMessage();
  poke->setType(kTHMessageTypePoke);
  poke->setContent("3|我想你了^_^|");
  poke->setDate(THDateUtil::serverDate());
  THMessageSendService::sharedService()->sendMessage(poke);
  ASSERT_TRUE(pump([&] { return poke->state() == kTHMessageStateSent; }));
  ASSERT_TRUE(pump([&] { return screen->messages()->back() == std::static_pointer_cast<platform::ValueObject>(poke); }))
      << kinds();
  // Once only, whatever else is announced about it.
  const size_t rows = screen->messages()->size();
  screen->handleMessageStateChanged(poke);
  EXPECT_EQ(screen->messages()->size(), rows);
}

// Twelve messages on one second and five older: paging back reaches all seventeen, once each.
TEST_F(MessageScreenTest, PagingBackReachesEveryMessageSharingTheFirstShownDate) {
  const double tie = platform::Clock::wallTime() - 3600;
  for (int i = 0; i < 5; ++i) chattest::storedMessage(tie - 100 + i, "old" + std::to_string(i));
  for (int i = 0; i < 12; ++i) chattest::storedMessage(tie, "tie" + std::to_string(i));
  THMessageDataBase::sharedDataBase()->save();
  open();
  const auto ids = pageBackToTheFirst();
  EXPECT_EQ(ids.size(), 17u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 17u);
}

// Five messages, then sixty in one server second (more than the server's page of 50), all synced;
// the store is then trimmed to 55, which keeps only part of the crowded second. Paging back takes
// the rest of that second and the five older ones from the server: all 65 show, once each.
TEST_F(MessageScreenTest, PagingBackGoesPastACrowdedSecondTheTrimCut) {
  const int64_t crowded = static_cast<int64_t>(platform::Clock::wallTime()) - 3600;
  backend->withWorld([&](CgiCoupleWorld& w) {
    auto add = [&](int64_t time, const std::string& text) {
      CgiCoupleWorld::Message m;
      m.id = w.nextId++;
      m.from = 10002;
      m.text = text;
      m.time = time;
      w.coupleOf(10001)->messages.push_back(m);
    };
    for (int i = 0; i < 5; ++i) add(crowded - 100 + i, "old" + std::to_string(i));
    for (int i = 0; i < 60; ++i) add(crowded, "crowd" + std::to_string(i));
  });
  auto sync = std::make_shared<THMessageService>();
  std::shared_ptr<THMessageServiceResponse> synced;
  sync->loadNewMessagesToDate(platform::Date::now().addingTimeInterval(60), [&](const auto& r) { synced = r; });
  ASSERT_TRUE(pump([&] { return synced != nullptr; }));
  ASSERT_EQ(synced->messages.size(), 65u);
  auto db = THMessageDataBase::sharedDataBase();
  db->checkAndRemoveOldMessages(55);
  db->save();
  ASSERT_EQ(db->allMessages()->size(), 55u);
  ASSERT_TRUE(db->messagesBeforeDate(platform::Date(static_cast<double>(crowded)), 10)->empty());

  open();
  const auto ids = pageBackToTheFirst();
  EXPECT_EQ(ids.size(), 65u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 65u);
  EXPECT_EQ(db->allMessages()->size(), 65u);
}

// The app was relaunched after messages arrived: opening the chat pages in its history first and
// then fetches what is new.
TEST_F(MessageScreenTest, OpeningTheChatFetchesWhatArrivedAfterThePageIsLoaded) {
  const double now = platform::Clock::wallTime();
  for (int i = 0; i < 3; ++i) chattest::storedMessage(now - 600 + i, "kept" + std::to_string(i));
  THMessageDataBase::sharedDataBase()->save();
  SNSUserDefaultsUtil::setDateValue(platform::Date(now - 590), *THMessageService::syncTimeKey());
  backend->withWorld([&](CgiCoupleWorld& w) {
    for (const char* text : {"一", "二", "三"}) {
      CgiCoupleWorld::Message m;
      m.id = w.nextId++;
      m.from = 10002;
      m.text = text;
      m.time = static_cast<int64_t>(now) - 60;
      w.coupleOf(10001)->messages.push_back(m);
    }
  });
  open();
  ASSERT_TRUE(pump([&] {
    return screen->messages() &&
           std::dynamic_pointer_cast<THMessage>(screen->messages()->back())->content() == std::string("三");
  })) << kinds();
  size_t rows = 0;
  for (const auto& row : *screen->messages()) rows += std::dynamic_pointer_cast<THMessage>(row) != nullptr;
  EXPECT_EQ(rows, 6u);
}

TEST_F(MessageScreenTest, TheBackgroundDropsTheRowsAndActiveLoadsThemAgain) {
  chattest::storedMessage(platform::Clock::wallTime() - 100, "a1");
  THMessageDataBase::sharedDataBase()->save();
  open();
  ASSERT_TRUE(screen->messages());
  auto& center = platform::NotificationCenter::defaultCenter();
  center.postNotificationName(platform::Application::kDidEnterBackgroundNotification);
  EXPECT_EQ(kinds(), "none");
  EXPECT_EQ(screen->listView()->numberOfRowsInSection(0), 0);
  // Received meanwhile: nothing changes, nothing breaks.
  auto late = chattest::storedMessage(platform::Clock::wallTime(), "a2");
  screen->serviceReceviceMessages(*std::make_shared<THMessageReceiveService>(), {late});
  screen->handleMessageStateChanged(late);
  EXPECT_EQ(kinds(), "none");
  THMessageDataBase::sharedDataBase()->save();
  center.postNotificationName(platform::Application::kDidBecomeActiveNotification);
  ASSERT_TRUE(screen->messages());
  EXPECT_EQ(std::dynamic_pointer_cast<THMessage>(screen->messages()->back()), late);
}

}  // namespace

namespace {

// The chat screen with a short conversation in each look of its input bar.
TEST_F(MessageScreenTest, LooksAsReviewedInEachInputLook) {
  const std::string zone = platform::Calendar::defaultTimeZone();
  platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
  const double start = 1590976800;  // 2020-06-01 10:00 in Shanghai
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"10002", "晚上一起吃饭吗[em]e100[/em]"}, {"10001", "好呀，七点楼下见"}, {"10002", "不见不散"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    auto m =
        celltest::message(kTHMessageTypeNormal, lines[i].first, kTHMessageStateSent, std::nullopt, lines[i].second);
    m->setDate(platform::Date(start + 60.0 * static_cast<double>(i)));
    m->setIdentifier("g" + std::to_string(i));
  }
  THMessageDataBase::sharedDataBase()->save();
  open();
  ASSERT_TRUE(pump([&] { return !screen->isLoading() && kinds() == "TMMM"; })) << kinds();
  auto& bar = *screen->inputViewController()->msgInputView;
  const struct {
    std::shared_ptr<platform::Button> button;
    const char* name;
  } looks[] = {{nullptr, "chat-screen-text"},
               {bar.voiceBtn, "chat-screen-voice"},
               {bar.emBtn, "chat-screen-emoji"},
               {bar.moreBtn, "chat-screen-plugins"}};
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    if (look.button) {
      ASSERT_TRUE(tester.tap(look.button));
    }
    tester.pump(0.5);
    auto shot = platform::ViewRenderer::imageOfScreen();
    ASSERT_TRUE(shot);
    platform::testing::expectMatchesGolden(*shot, platform::testing::sourceDir() / "app" / "chat" / "tests" /
                                                      "goldens" / (std::string(look.name) + ".png"));
    if (look.button) {
      ASSERT_TRUE(tester.tap(bar.largeKeyboardBtn->isHidden() ? bar.keyboardBtn : bar.largeKeyboardBtn));
      tester.pump(0.5);
    }
  }
  platform::Calendar::setDefaultTimeZone(zone);
}

}  // namespace
