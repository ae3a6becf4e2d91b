// The chat rows' handlers: the edit-menu entries by kind and state, the picture and poke taps, and
// the plug-in panel with the quick status replies.

#include <gtest/gtest.h>

#include "app/chat/handlers/THMessageCellHandlers.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/plugins/THInputPluginsView.h"
#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ViewController.h"

namespace {

using platform::IndexPath;

// Each case is a message kind, an optional attachment kind and a state; the expected flags are the
// OR of all six handlers' answers. Because at most one handler may answer non-zero, a value such
// as 13 (8|4|1) must come whole from a single handler and not be assembled from several.
TEST(CellHandlerTest, LongPressOffersTheEntriesOfTheKindAndState) {
  celltest::setUpCouple(1);
  THTextMessageCellHandler text;
  THImageMessageCellHandler picture;
  THQuickReplyMessageCellHandler reply;
  THInteractMessageCellHandler interact;
  THPokeMessageCellHandler poke;
  auto voice = THAudioMessageCellHandler::create();
  // Only the voice handler is built through create(); the OR makes the order of this list
  // irrelevant.
  const std::vector<THBaseMessageCellHandler*> handlers = {&text, voice.get(), &picture, &reply, &interact, &poke};
  struct Case {
    int32_t type;
    std::optional<int32_t> attachment;
    int32_t state;
    int32_t flags;  // the union of every handler's answer
  } cases[] = {
      {1, std::nullopt, 3, 13}, {1, std::nullopt, 1, 5}, {1, std::nullopt, 2, 5},
      {1, 1, 1, 0},             {1, 1, 2, 4},            {1, 1, 3, 8},
      {1, 0, 2, 20},            {1, 0, 3, 24},           {1, 0, 1, 16},
      {5, std::nullopt, 3, 8},  {5, std::nullopt, 2, 0}, {2, std::nullopt, 1, 1},
      {2, std::nullopt, 3, 1},  {4, std::nullopt, 3, 0}, {7, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " attachment " << c.attachment.value_or(-1) << " state "
                                    << c.state);
    auto m = celltest::message(c.type, "10002", c.state, c.attachment);
    int32_t flags = 0, answering = 0;
    for (auto* handler : handlers) {
      const int32_t answer = handler->handleLongPressedWithData(m);
      flags |= answer;
      // Counts the handlers that claim the row, so the check below catches two handlers offering
      // entries for the same message.
      answering += answer != 0;
    }
    EXPECT_EQ(flags, c.flags);
    EXPECT_LE(answering, 1);
  }
  // A time-point row that is no message and a null row both get no entries rather than failing.
  EXPECT_EQ(text.handleLongPressedWithData(std::make_shared<THMessageTimePoint>(platform::Date(0))), 0);
  EXPECT_EQ(text.handleLongPressedWithData(nullptr), 0);
}

// What the navigator opened, and with which argument.
struct CellHandlerTestOpened {
  std::string screen;
  platform::Value object;
};
// Written by every recording screen and read by the tap tests; SetUp clears it so a screen from an
// earlier test cannot satisfy a later check.
CellHandlerTestOpened cellHandlerTestOpened;

class CellHandlerTestScreen : public platform::ViewController {
 public:
  explicit CellHandlerTestScreen(std::string name) : name_(std::move(name)) {}
  // Overwrites the global with this screen's name and argument, so only the last screen opened is
  // seen.
  void launchWithObject(const platform::Value& object) override { cellHandlerTestOpened = {name_, object}; }

 private:
  std::string name_;
};

class CellHandlerTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    celltest::setUpCouple(2);
    cellHandlerTestOpened = {};
    // Each name is bound to a factory making a recording screen under that name; TearDown removes
    // the same two names so other tests get the registry back unchanged.
    for (const char* name : {"THShowImageViewViewController", "THPokerViewController"}) {
      platform::ClassRegistry::shared().registerClass<platform::ViewController>(
          name, [name] { return std::make_shared<CellHandlerTestScreen>(name); });
    }
    // The navigator needs a navigation controller with a root screen before any handler can push
    // onto it.
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    THViewControllerNavigator::initWithNavigationViewController(nav);
  }
  void TearDown() override {
    for (const char* name : {"THShowImageViewViewController", "THPokerViewController"}) {
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>(name);
    }
  }
  bool tap(THBaseMessageCellHandler& handler, const THListRows& rows, int64_t row) {
    // Every tap lands at point 10,10 of a 50 by 50 cell in section 0, with no table view passed.
    return handler.handleTappedWithIndexPath(IndexPath::forRow(row, 0), rows, nullptr, {10, 10}, {0, 0, 50, 50});
  }
  // A new screen gets its argument just after it shows.
  void opened() {
    // Pumps the main run loop until some screen has recorded its argument, giving up after five
    // seconds without failing; the ASSERT that follows reports a timeout.
    platform::RunLoop::main()->runUntil([] { return !cellHandlerTestOpened.screen.empty(); },
                                        std::chrono::seconds(5));
  }
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(CellHandlerTapTest, APictureOpensThePreviewerOnThatOnePictureWithoutDelete) {
  THImageMessageCellHandler picture;
  THPokeMessageCellHandler poke;
  THTextMessageCellHandler text;
  THListRows rows = {
      celltest::message(1, "10002", 2, std::nullopt, "words"),
      celltest::message(1, "10002", 2, 0, "", "http://127.0.0.1:1/f/abc/p", R"([{"width":10,"height":10}])"),
      celltest::message(4, "10001", 2, std::nullopt, "3|hi"),
  };
  // A handler refuses rows that are not its kind (row 0 is text), rows past the end (3) and
  // negative rows, and none of these opens anything.
  EXPECT_FALSE(tap(text, rows, 0));
  EXPECT_FALSE(tap(picture, rows, 0));
  EXPECT_FALSE(tap(picture, rows, 3));
  EXPECT_FALSE(tap(picture, rows, -1));
  EXPECT_EQ(cellHandlerTestOpened.screen, "");

  EXPECT_TRUE(tap(picture, rows, 1));
  opened();
  ASSERT_EQ(cellHandlerTestOpened.screen, "THShowImageViewViewController");
  const platform::Value& arguments = cellHandlerTestOpened.object;
  ASSERT_EQ(arguments["ImgsArray"].array().size(), 1u);
  auto info = arguments["ImgsArray"].at(0).objectAs<THPreViewInfoObj>();
  ASSERT_NE(info, nullptr);
  // The stored address ends in "/p"; the previewer gets it with "800" appended for both the full
  // and the small picture, so both name the same file.
  EXPECT_EQ(info->imgeUrlStr(), "http://127.0.0.1:1/f/abc/p800");
  EXPECT_EQ(info->smallImgUrlStr(), "http://127.0.0.1:1/f/abc/p800");
  EXPECT_EQ(arguments["CurrentIndex"].intValue(), 0);
  // CanDelete 0 keeps the previewer from offering deletion of a chat picture.
  EXPECT_EQ(arguments["CanDelete"].intValue(), 0);
  EXPECT_NE(THViewControllerNavigator::sharedNavigator()->pathLog().find("imagePreviewer"), std::string::npos);

  cellHandlerTestOpened = {};
  // The poke handler refuses the picture row and takes only row 2, the type-4 row.
  EXPECT_FALSE(tap(poke, rows, 1));
  EXPECT_TRUE(tap(poke, rows, 2));
  // Without argument: the poke screen is pushed and asked nothing.
  const std::string& path = THViewControllerNavigator::sharedNavigator()->pathLog();
  // 13 is the length of "->[push]poker", so this checks that the push was the navigator's last
  // step.
  EXPECT_EQ(path.substr(path.size() - 13), "->[push]poker");
  EXPECT_EQ(cellHandlerTestOpened.screen, "");
}

// The plug-in panel's delegate: the URIs it heard.
class CellHandlerTestPanelDelegate : public THInputPluginsViewDelegate {
 public:
  void inputPluginsViewDidSelectedWithPluginURI(THInputPluginsView&, const std::string& uri) override {
    uris.push_back(uri);
  }
  std::vector<std::string> uris;
};

TEST(CellHandlerTest, ThePanelSendsPluginURIsAndStatusNumbersInTheirFixedOrder) {
  // Points image loading at the test resources and drops any cached quick-reply configuration
  // before the panel is built.
  platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
  THQuickReplyConfigs::resetForTesting();
  auto panel = THInputPluginsView::create();
  auto delegate = std::make_shared<CellHandlerTestPanelDelegate>();
  panel->delegate = delegate;
  const auto tap = [](const std::shared_ptr<platform::Button>& b) {
    b->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  };
  tap(panel->photoBtn);
  tap(panel->cameraBtn);
  tap(panel->diyBtn);
  tap(panel->pokerBtn);
  EXPECT_EQ(delegate->uris, (std::vector<std::string>{"plugin://imagepicker/album", "plugin://imagepicker/camera",
                                                      "plugin://imagepicker/diy", "plugin://poker/"}));
  EXPECT_FALSE(panel->isQuickReplyOpen());

  // Every status button gives its number in the fixed order and closes the overlay.
  for (size_t n = 0; n < THInputPluginsView::kStatusCount; ++n) {
    delegate->uris.clear();
    // Each status tap closes the overlay, so it is reopened on every pass.
    tap(panel->talkToUBtn);
    ASSERT_TRUE(panel->isQuickReplyOpen());
    // A 640-wide content on two pages means each page is 320 wide.
    EXPECT_EQ(panel->quickReplyScrollView->contentSize(), (platform::Size{640, 100}));
    EXPECT_EQ(panel->quickReplyScrollViewPageCtrl->numberOfPages(), 2);
    tap(panel->statusButtons[n]);
    EXPECT_EQ(delegate->uris, std::vector<std::string>{"plugin://quickreply/" + std::to_string(n)});
    EXPECT_FALSE(panel->isQuickReplyOpen());
  }
  EXPECT_STREQ(THInputPluginsView::kStatusNames[0], "tvBtn");
  EXPECT_STREQ(THInputPluginsView::kStatusNames[7], "heartBtn");
  EXPECT_STREQ(THInputPluginsView::kStatusNames[15], "sleepBtn");
  // A sender that is no status button sends nothing but still closes the overlay.
  delegate->uris.clear();
  tap(panel->talkToUBtn);
  // A sender outside statusButtons matches no index, so no URI is sent.
  panel->handleQuickMessageBtnTapped(panel->photoBtn);
  EXPECT_TRUE(delegate->uris.empty());
  EXPECT_FALSE(panel->isQuickReplyOpen());

  // Swiping to the second page moves the dots when the scrolling stops; leaving and coming back
  // shows the plug-in buttons, never the overlay.
  tap(panel->talkToUBtn);
  // An offset of 320, one page width, gives page 320/320 = 1 once deceleration ends; the page
  // control is only updated in that callback.
  panel->quickReplyScrollView->setContentOffset({320, 0});
  panel->scrollViewDidEndDecelerating(*panel->quickReplyScrollView);
  EXPECT_EQ(panel->quickReplyScrollViewPageCtrl->currentPage(), 1);
  // Hiding and showing the panel closes the overlay, and opening it again starts back at page 0.
  panel->setHidden(true);
  panel->setHidden(false);
  EXPECT_FALSE(panel->isQuickReplyOpen());
  tap(panel->talkToUBtn);
  EXPECT_EQ(panel->quickReplyScrollViewPageCtrl->currentPage(), 0);
  panel->reset();
  EXPECT_FALSE(panel->isQuickReplyOpen());
}

TEST(CellHandlerTest, StatusNumbersFindTheirTextAndPictureNumerically) {
  THQuickReplyConfigs::resetForTesting();
  struct Case {
    const char* identifier;
    bool known;
    const char* image;
  } cases[] = {{"0", true, "quick_reply_0.png"},  {"15", true, "quick_reply_15.png"}, {"07", true, "quick_reply_7.png"},
               {"16", false, nullptr},             {"-1", false, nullptr},               {"abc", false, nullptr},
               {"", false, nullptr},               {"99999999999999999999", false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    // Identifiers are read as numbers: "07" finds the same picture as 7; "16", "-1", text, the
    // empty string and a 20-digit number that overflows all fall back to kUnsupportedText with no
    // image.
    const std::string text = THQuickReplyConfigs::textWithQuickReplyIdentifier(c.identifier);
    if (c.known) {
      EXPECT_NE(text, THQuickReplyConfigs::kUnsupportedText);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(c.identifier), c.image);
    } else {
      EXPECT_EQ(text, THQuickReplyConfigs::kUnsupportedText);
      EXPECT_EQ(THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(c.identifier), std::nullopt);
    }
  }
}

}  // namespace
