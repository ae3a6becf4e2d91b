// The favourite rows (heights, voice bubbles, colours by sex, the selection only in edit mode) and
// the favourites screen against the devserver on loopback: pages of 20 to the end, edit mode with
// "删除(n)", removals the server confirms in part, pull-to-refresh in edit mode, a voice favourite
// stopped by a second tap, and the list in edit mode as a reviewed golden.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/favorites/THMessageFavoriteViewController.h"
#include "app/chat/favorites/cells/THFavorMessageAudioView.h"
#include "app/chat/favorites/cells/THFavorMessageCell.h"
#include "app/chat/favorites/cells/THFavorMessageCellFactory.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::IndexPath;
using platform::Value;

// A text factory whose text measures as asked.
class FixedTextFactory : public THTextFavorMessageCellFactroy {
 public:
  // The measured height that sizeOfMessage reports; tests set it before each height query, and the
  // width stays 100.
  double height = 0;
  Size sizeOfMessage(THFavoriteMessage&) override { return {100, height}; }
};

// Each test gets the chat store and a logged-in couple, with the user's sex set to 1, so colour
// words and row heights start from the same state.
class FavoriteRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    chattest::installChatStore();
    chattest::logInCouple();
    setSex(1);
  }
  void TearDown() override { platform::GraphicsSettings::resetForTesting(); }
  // Writes the sex on the shared home user info that colourWord reads, so a change shows on the
  // next call without rebuilding a favourite.
  void setSex(int32_t sex) {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    home->userInfo->setSex(sex);
  }
  // Builds an unsaved favourite of type 1 from 10001 or 10002 with fixed text and date. A kind
  // below zero leaves it without an attachment; the tests pass 1 for a voice and 0 for a picture,
  // with richval as the attachment's JSON parameters.
  std::shared_ptr<THFavoriteMessage> favorite(const std::string& uin, const std::string& richval = "",
                                              int32_t kind = -1) {
    auto m = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteMessage();
    m->setType(1);
    m->setUin(uin);
    m->setContent("好");
    m->setDate(platform::Date(1400000000));
    if (kind >= 0) {
      auto a = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteAttachment();
      a->setAttachmentType(kind);
      a->setUrl("http://p/9");
      a->setParamString(richval);
      m->setAttachment(a);
    }
    return m;
  }
};

TEST_F(FavoriteRowsTest, RowHeightsAndBubbleSizes) {
  FixedTextFactory text;
  THListRows rows = {favorite("10001")};
  // These pairs fit a row of measured height plus 31 with a floor of 70: 39 gives 70 and 40 gives
  // 71.
  for (auto [measured, row] : {std::pair{20.0, 70.0}, {100.0, 131.0}, {39.0, 70.0}, {40.0, 71.0}}) {
    text.height = measured;
    EXPECT_EQ(text.heightForCellAtIndexPath({0, 0}, rows), row) << measured;
  }
  THAudioFavorMessageCellFactory audio;
  THImageFavorMessageCellFactory image;
  EXPECT_EQ(audio.heightForCellAtIndexPath({0, 0}, rows), 0);  // a text row is not the voice factory's
  // A voice row followed by the shared loading placeholder; factories answer 0 for rows they do
  // not draw, for the placeholder and for an index past the end.
  rows = {favorite("10002", R"([{"type":"audio","url":"http://v","duration":30,"id":"c"}])", 1),
          THLoadingPlaceHolder::sharedPlaceHolder()};
  EXPECT_EQ(audio.heightForCellAtIndexPath({0, 0}, rows), 70);
  EXPECT_EQ(text.heightForCellAtIndexPath({0, 0}, rows), 0);
  EXPECT_EQ(audio.heightForCellAtIndexPath({0, 1}, rows), 0);
  EXPECT_EQ(audio.heightForCellAtIndexPath({0, 5}, rows), 0);

  struct Picture {
    double w, h, bubbleW, bubbleH, row;
  } pictures[] = {{100, 150, 110, 160, 191}, {400, 200, 190, 100, 131}, {200, 400, 100, 190, 221}, {0, 0, 10, 10, 70}};
  for (const auto& p : pictures) {
    EXPECT_EQ(THImageFavorMessageCellFactory::thumbSizeOfSize({p.w, p.h}),
              (THFavorMessageCellFactory::Size{p.bubbleW, p.bubbleH}));
    rows = {
        favorite("10001", fmt::format(R"([{{"type":"pic","url":"http://p/9","width":{},"height":{}}}])", p.w, p.h), 0)};
    EXPECT_EQ(image.heightForCellAtIndexPath({0, 0}, rows), p.row) << p.w << "x" << p.h;
  }

  struct Voice {
    double seconds, width;
    const char* label;
  } voices[] = {{5, 90, "5''"}, {4.2, 85.2, "5''"}, {30, 180, "30''"}, {20, 180, "20''"}, {0, 60, "0''"}};
  for (const auto& v : voices) {
    THFavorMessageAudioView view;
    view.setDuration(v.seconds);
    EXPECT_NEAR(view.voiceBtn()->frame().width(), v.width, 1e-9) << v.seconds;
    EXPECT_EQ(view.durationLabel()->text(), v.label);
  }
}

TEST_F(FavoriteRowsTest, BubblesAndPortraitsFollowTheWritersSide) {
  auto mine = favorite("10001");
  auto theirs = favorite("10002");
  // With sex 1 the favourite by 10001 is coloured boy and the one by 10002 girl; sex 2 swaps both.
  EXPECT_STREQ(THFavorMessageCellFactory::colourWord(*mine), "boy");
  EXPECT_STREQ(THFavorMessageCellFactory::colourWord(*theirs), "girl");
  setSex(2);
  EXPECT_STREQ(THFavorMessageCellFactory::colourWord(*mine), "girl");
  EXPECT_STREQ(THFavorMessageCellFactory::colourWord(*theirs), "boy");
  setSex(0);  // any other value is treated as 2
  EXPECT_STREQ(THFavorMessageCellFactory::colourWord(*mine), "girl");

  // The selection is posted only in edit mode.
  int posted = 0;
  // Counts every post of the selection notification, whatever the sender.
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THFavorMessageCell::kSelectedNotification, Value(), [&](const platform::Notification&) { ++posted; });
  auto cell = std::make_shared<THFavorMessageCell>();
  // Outside edit mode the tap posts nothing.
  cell->handleSelected();
  EXPECT_EQ(posted, 0);
  cell->setCellEditing(true, false);
  // Edit mode moves the content 40 points right to make room for the select button.
  EXPECT_EQ(cell->cellContentView()->frame().origin.x, 40);
  cell->handleSelected();
  EXPECT_EQ(posted, 1);
  cell->setCellEditing(false, false);
  EXPECT_TRUE(cell->editContentView()->isHidden());
  // Leaving edit mode hides the edit view and gives the content its full 300 width again.
  EXPECT_EQ(cell->cellContentView()->frame().width(), 300);
}

// Runs the favourites screen through the navigator against the loopback backend, where 10001 and
// 10002 are paired as a couple.
class FavoritesScreenTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    chattest::installChatStore();
    chattest::logInCouple();
    THDataCenter::defaultDataCenter()->homeInfo()->userInfo->setSex(1);
    backend->withWorld([](CgiCoupleWorld& w) {
      w.pair(10001, 10002);
      return 0;
    });
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    // The tests search the window for controls by tag, text and position, so the window is laid
    // out with the bar hidden, as in the app.
    nav->setNavigationBarHidden(true);  // as the app's
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
  }
  void TearDown() override {
    // The shared audio player outlives each test; resetting it first keeps one test's queue out of
    // the next test's playItems() checks.
    SNSAmrAudioPlayer::resetForTesting();
    platform::GraphicsSettings::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
  // Adds n favourites to the couple's box. Ids come from the world's counter, authors alternate
  // (even i by 10002, odd by 10001) and times step one hour from firstTs.
  void seedBox(int n, int64_t firstTs = 1000) {
    backend->withWorld([n, firstTs](CgiCoupleWorld& w) {
      auto* couple = w.coupleOf(10001);
      for (int i = 0; i < n; ++i) {
        CgiCoupleWorld::Favourite f;
        f.id = w.nextId++;
        f.author = i % 2 ? 10001 : 10002;
        f.content = "收藏" + std::to_string(i);
        f.time = firstTs + i * 3600;
        couple->favourites.push_back(f);
      }
      return 0;
    });
  }
  // Returns null when the top screen after navigation is not the favourites screen, which each
  // caller asserts against.
  std::shared_ptr<THMessageFavoriteViewController> openFavorites() {
    navigator->navigateWithIdentifier("favoriteMsg", Value());
    tester.pump(0.2);
    return std::dynamic_pointer_cast<THMessageFavoriteViewController>(navigator->currentViewController());
  }
  // The tester runs on the real clock, so server replies are polled for up to 15 s; false means
  // the wait timed out.
  bool waitFor(const std::function<bool()>& condition) { return tester.waitUntil(condition, std::chrono::seconds(15)); }
  size_t reads() { return backend->requestCount("twyn_earwordbox_read"); }
  size_t writes() { return backend->requestCount("twyn_earwordbox_write"); }
  void scrollToEnd(const std::shared_ptr<THMessageFavoriteViewController>& screen) {
    auto list = screen->listView();
    list->layoutIfNeeded();
    // The offset is clamped at 0 so a list shorter than its bounds is not given a negative offset.
    const double bottom = std::max(0.0, list->contentSize().height - list->bounds().height());
    list->setContentOffset(platform::Point{0, bottom});
    // Calls the load-more check directly instead of waiting for a scroll callback to trigger it.
    screen->loadMoreIfAtEnd();
  }
  std::shared_ptr<THFavorMessageCell> cellAt(const std::shared_ptr<THMessageFavoriteViewController>& screen,
                                             int64_t row) {
    // Scrolls the row to the middle without animation and lays out, so the list has a cell for it
    // when cellForRowAtIndexPath is asked.
    screen->listView()->scrollToRowAtIndexPath(IndexPath{0, row}, platform::TableViewScrollPosition::Middle, false);
    screen->listView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<THFavorMessageCell>(screen->listView()->cellForRowAtIndexPath(IndexPath{0, row}));
  }
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

TEST_F(FavoritesScreenTest, PagesToTheEndAndRemovalsConfirmedInPart) {
  seedBox(45);
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  // 45 favourites in pages of 20: the first page is 20 rows plus the loading placeholder, hence
  // 21.
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 21; })) << tester.dump();
  EXPECT_EQ(screen->messages().back(), THLoadingPlaceHolder::sharedPlaceHolder());
  scrollToEnd(screen);
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 41; }));
  scrollToEnd(screen);
  // The third page brings the last 5, so the list ends at 45 with no placeholder after three
  // reads.
  ASSERT_TRUE(waitFor([&] { return screen->isReachFinalMessage(); }));
  EXPECT_EQ(screen->messages().size(), 45u);
  EXPECT_EQ(reads(), 3u);
  // Scrolling to the end once everything is loaded must send no fourth read.
  scrollToEnd(screen);
  tester.pump(0.2);
  EXPECT_EQ(reads(), 3u);

  // Edit mode: the selection counts in the delete button; pulling to refresh sends nothing.
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagEdit)));
  tester.pump(0.8);
  EXPECT_TRUE(screen->isEditing());
  EXPECT_NE(tester.findByText("删除"), nullptr);
  EXPECT_NE(tester.findByText("取消"), nullptr);
  std::vector<std::string> ids;
  for (int64_t row : {0, 1, 2}) {
    auto cell = cellAt(screen, row);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(tester.tap(cell->contentView()->viewWithTag(THFavorMessageCell::kTagSelectButton))) << tester.dump();
    tester.pump(0.3);
    EXPECT_TRUE(cell->isDelete());
  }
  EXPECT_NE(tester.findByText("删除(3)"), nullptr) << tester.dump();
  // The ids are copied now because the rows leave the list once the delete is tapped.
  for (const auto& m : screen->selectedMessages()) ids.push_back(*m->identifier());
  screen->listView()->requestUpdate();
  tester.pump(0.3);
  EXPECT_EQ(reads(), 3u);

  // The server confirms two of the three: all three leave the list, the third goes out again.
  backend->withWorld([&](CgiCoupleWorld& w) {
    // World ids are integers while favourite identifiers are strings; the last collected id is the
    // one the server will refuse.
    w.favouriteRemovalsRefused.insert(std::stoull(ids[2]));
    return 0;
  });
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagDelete)));
  EXPECT_FALSE(screen->isEditing());
  // 45 less the 3 selected, all removed at once even though one is refused.
  EXPECT_EQ(screen->messages().size(), 42u);  // the list was complete: no loading row comes back
  ASSERT_TRUE(waitFor([&] { return writes() == 1; }));
  // The refused removal stays in the database's pending-delete list for the next write.
  ASSERT_TRUE(waitFor([&] { return THFavoriteMessageDataBase::sharedDataBase()->messagesNeedDelete().size() == 1; }));
  EXPECT_EQ(*THFavoriteMessageDataBase::sharedDataBase()->messagesNeedDelete()[0]->identifier(), ids[2]);
  // The server dropped only the two it confirmed: 45-2=43.
  EXPECT_EQ(
      backend->withWorld([](CgiCoupleWorld& w) { return static_cast<int>(w.coupleOf(10001)->favourites.size()); }), 43);
  // A refresh keeps it hidden.
  screen->listView()->requestUpdate();
  // Outside edit mode a refresh does send a read, and the pending favourite must not come back
  // from it.
  ASSERT_TRUE(waitFor([&] { return reads() == 4; }));
  tester.pump(0.3);
  for (const auto& row : screen->messages()) {
    auto m = std::dynamic_pointer_cast<THFavoriteMessage>(row);
    if (m) {
      EXPECT_NE(*m->identifier(), ids[2]);
    }
  }
  // The next removal (one more favourite) sends the waiting one again.
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagEdit)));
  tester.pump(0.8);
  auto cell = cellAt(screen, 0);
  ASSERT_TRUE(tester.tap(cell->contentView()->viewWithTag(THFavorMessageCell::kTagSelectButton)));
  tester.pump(0.3);
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagDelete)));
  // The second write carries the new removal and the pending one, so the server goes from 43 to 41
  // and the pending list empties.
  ASSERT_TRUE(waitFor([&] { return writes() == 2; }));
  ASSERT_TRUE(waitFor([&] { return THFavoriteMessageDataBase::sharedDataBase()->messagesNeedDelete().empty(); }));
  EXPECT_EQ(
      backend->withWorld([](CgiCoupleWorld& w) { return static_cast<int>(w.coupleOf(10001)->favourites.size()); }), 41);
}

TEST_F(FavoritesScreenTest, ASecondTapStopsAPlayingVoice) {
  auto clip = platform::FileManager::contentsAtPath(std::string(TWYN_DEVSERVER_FIXTURES) + "/voice/tone.amr");
  ASSERT_TRUE(clip);
  // The clip is cached under the attachment's id before the screen opens, so the tap has the sound
  // without fetching it.
  SLResourceManager::sharedManager()->cacheData(*clip, "clip-1");
  backend->withWorld([](CgiCoupleWorld& w) {
    CgiCoupleWorld::Favourite f;
    f.id = w.nextId++;
    f.author = 10002;
    f.content = "[语音]";
    f.time = 1400000000;
    f.richval = R"([{"type":"audio","url":"http://v/clip-1","duration":4.2,"id":"clip-1"}])";
    w.coupleOf(10001)->favourites.push_back(f);
    return 0;
  });
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 1; }));
  screen->listView()->layoutIfNeeded();
  auto voice = tester.findByTag(THFavorMessageAudioView::kTagVoiceButton);
  ASSERT_TRUE(voice) << tester.dump();
  ASSERT_TRUE(tester.tap(voice));
  ASSERT_TRUE(waitFor([&] { return !SNSAmrAudioPlayer::sharedPlayer()->playItems().empty(); }));
  ASSERT_TRUE(screen->currentPlayingMessage());
  EXPECT_TRUE(screen->currentPlayingMessage()->isPlaying);
  // Playback turns proximity monitoring on; stopping must turn it off again.
  EXPECT_TRUE(platform::UIDevice::currentDevice()->isProximityMonitoringEnabled());
  auto playing = screen->currentPlayingMessage();
  screen->listView()->layoutIfNeeded();
  // The button is looked up again after layout because the list was laid out again since the first
  // tap.
  ASSERT_TRUE(tester.tap(tester.findByTag(THFavorMessageAudioView::kTagVoiceButton)));
  tester.pump(0.2);
  EXPECT_FALSE(screen->currentPlayingMessage());
  EXPECT_FALSE(playing->isPlaying);
  EXPECT_TRUE(SNSAmrAudioPlayer::sharedPlayer()->playItems().empty());
  EXPECT_FALSE(platform::UIDevice::currentDevice()->isProximityMonitoringEnabled());
}

TEST_F(FavoritesScreenTest, AVoiceStoppedWhileItLoadsNeverPlays) {
  auto clip = platform::FileManager::contentsAtPath(std::string(TWYN_DEVSERVER_FIXTURES) + "/voice/tone.amr");
  ASSERT_TRUE(clip);
  HttpResourceServer resources;
  ASSERT_TRUE(resources.start());
  resources.put("/voice/clip-2.amr", *clip);
  backend->withWorld([&](CgiCoupleWorld& w) {
    // The world maps the clip id to the local resource server, so the backend can tell the client
    // where to fetch clip-2.
    w.voiceClips["clip-2"] = resources.urlFor("/voice/clip-2.amr");
    CgiCoupleWorld::Favourite f;
    f.id = w.nextId++;
    f.author = 10002;
    f.content = "[语音]";
    f.time = 1400000000;
    f.richval = R"([{"type":"audio","url":"http://v/clip-2","duration":3,"id":"clip-2"}])";
    w.coupleOf(10001)->favourites.push_back(f);
    return 0;
  });
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 1; }));
  screen->listView()->layoutIfNeeded();
  auto favourite = std::dynamic_pointer_cast<THFavoriteMessage>(screen->messages()[0]);
  // The first tap asks the server for the clip; the second comes before it arrives.
  screen->handleCellRequestToPlay(IndexPath{0, 0});
  EXPECT_TRUE(favourite->isPlaying);
  screen->handleCellRequestToPlay(IndexPath{0, 0});
  EXPECT_FALSE(screen->currentPlayingMessage());
  EXPECT_FALSE(favourite->isPlaying);
  // Waits until the clip has landed in the cache, then pumps so a late start would show up in the
  // player's queue.
  ASSERT_TRUE(
      waitFor([&] { return SLResourceManager::sharedManager()->resourceWithUrl(std::string("clip-2")) != nullptr; }));
  tester.pump(0.3);
  EXPECT_TRUE(SNSAmrAudioPlayer::sharedPlayer()->playItems().empty());
  resources.stop();
}

// A voice whose clip the server cannot name: the playing state it showed ends.
TEST_F(FavoritesScreenTest, AVoiceWhoseClipCannotBeFetchedStopsPlaying) {
  // No voiceClips entry is added for clip-gone, so the backend has no address to give for it.
  backend->withWorld([&](CgiCoupleWorld& w) {
    CgiCoupleWorld::Favourite f;
    f.id = w.nextId++;
    f.author = 10002;
    f.content = "[语音]";
    f.time = 1400000000;
    f.richval = R"([{"type":"audio","url":"http://v/gone","duration":3,"id":"clip-gone"}])";
    w.coupleOf(10001)->favourites.push_back(f);
    return 0;
  });
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 1; }));
  auto favourite = std::dynamic_pointer_cast<THFavoriteMessage>(screen->messages()[0]);
  screen->handleCellRequestToPlay(IndexPath{0, 0});
  EXPECT_TRUE(favourite->isPlaying);
  // The playing state the first call set must end without a second tap.
  ASSERT_TRUE(waitFor([&] { return !screen->currentPlayingMessage(); }));
  EXPECT_FALSE(favourite->isPlaying);
  EXPECT_TRUE(SNSAmrAudioPlayer::sharedPlayer()->playItems().empty());
}

// A refresh lands while rows are selected in edit mode: the selection holds ids, "删除" takes
// the live favourites and they go from the server.
TEST_F(FavoritesScreenTest, ASelectionSurvivesARefreshAndDeletes) {
  seedBox(5);
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  // Five favourites fit in one page, so no loading placeholder is added and the count is exactly
  // 5.
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 5; }));
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagEdit)));
  tester.pump(0.8);
  for (int64_t row : {0, 1}) {
    auto cell = cellAt(screen, row);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(tester.tap(cell->contentView()->viewWithTag(THFavorMessageCell::kTagSelectButton)));
    tester.pump(0.3);
  }
  auto before = screen->messages()[0];
  const size_t asked = reads();
  screen->viewDidAppear(false);  // the sync of an appearance, landing now
  // The refresh is seen by the read count and by row 0 being a new object, which shows the rows
  // were replaced rather than kept.
  ASSERT_TRUE(waitFor([&] { return reads() == asked + 1 && screen->messages()[0] != before; }));
  tester.pump(0.3);
  // Both selections hold across the replaced rows.
  EXPECT_EQ(screen->selectedMessages().size(), 2u);
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagDelete)));
  EXPECT_FALSE(screen->isEditing());
  // The two selected rows leave at once; the server's count is polled because the write lands
  // later.
  EXPECT_EQ(screen->messages().size(), 3u);
  ASSERT_TRUE(waitFor([&] {
    return backend->withWorld(
               [](CgiCoupleWorld& w) { return static_cast<int>(w.coupleOf(10001)->favourites.size()); }) == 3;
  }));
}

TEST_F(FavoritesScreenTest, TheListInEditMode) {
  auto small = platform::FileManager::contentsAtPath(std::string(TWYN_DEVSERVER_FIXTURES) + "/album/small.png");
  ASSERT_TRUE(small);
  SLResourceManager::sharedManager()->cacheData(*small, "http://p/9200");
  backend->withWorld([](CgiCoupleWorld& w) {
    auto* couple = w.coupleOf(10001);
    auto add = [&](uint64_t author, const std::string& text, int64_t ts, const std::string& richval) {
      CgiCoupleWorld::Favourite f;
      f.id = w.nextId++;
      f.author = author;
      f.content = text;
      f.time = ts;
      f.richval = richval;
      couple->favourites.push_back(f);
    };
    add(10002, "今晚月色真美，一起去散步吧[em]e100[/em]", 1400000000, "");
    add(10001, "好呀，七点楼下见", 1400000600, "");
    add(10002, "[语音]", 1400001200, R"([{"type":"audio","url":"http://v/c","duration":7,"id":"c"}])");
    add(10001, "[图片]", 1400001800, R"([{"type":"pic","url":"http://p/9","width":120,"height":90}])");
    return 0;
  });
  auto screen = openFavorites();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->messages().size() == 4; }));
  ASSERT_TRUE(tester.tap(tester.findByTag(THMessageFavoriteViewController::kTagEdit)));
  tester.pump(1.0);
  // Row 1, the user's own text, is selected so the golden shows a checked and an unchecked select
  // button.
  auto cell = cellAt(screen, 1);
  ASSERT_TRUE(tester.tap(cell->contentView()->viewWithTag(THFavorMessageCell::kTagSelectButton)));
  tester.pump(0.5);
  // cellAt scrolled the list; it goes back to the top so the capture always shows the same rows.
  screen->listView()->setContentOffset(platform::Point{0, 0});
  tester.pump(0.3);
  // Renders the whole window at scale 1 and compares it with the stored golden image.
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/chat/tests/goldens/favourites-edit.png");
}

}  // namespace
