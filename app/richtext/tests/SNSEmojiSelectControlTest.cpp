/*
 * Tests the emoji panel and its paged lists. It checks where buttons and delete keys fall on each
 * page of a list, how pictures are scaled into a button's box, and how the panel builds its tabs
 * from a class registry and passes taps to its delegate. It also checks how URL pictures reach
 * buttons through a pluggable resource source. A last test measures heap growth while a button
 * decodes heavy pictures.
 */
#include "app/richtext/SNSEmojiSelectControl.h"

#include <gtest/gtest.h>

#include "app/richtext/tests/RichTextTestSupport.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

using platform::Rect;
using platform::Size;
using richtext_test::BundleFixture;

namespace {

std::vector<std::shared_ptr<SNSEmojiListItem>> items(int n) {
  std::vector<std::shared_ptr<SNSEmojiListItem>> out;
  for (int i = 0; i < n; ++i) {
    auto item = std::make_shared<SNSEmojiListItem>();
    item->contentText = std::to_string(i);
    out.push_back(item);
  }
  return out;
}

struct Layout {
  std::vector<Rect> emoji, deletes;
  Size content;
};

// Emoji buttons are checked before plain buttons, so a view that casts to both counts as an emoji;
// every other button is taken to be a delete key.
Layout layoutOf(SNSBaseEmojiList& list) {
  Layout out;
  out.content = list.contentSize();
  for (const auto& v : list.subviews()) {
    if (std::dynamic_pointer_cast<SNSEmojiButtion>(v))
      out.emoji.push_back(v->frame());
    else if (std::dynamic_pointer_cast<platform::Button>(v))
      out.deletes.push_back(v->frame());
  }
  return out;
}

struct PanelRecorder : SNSEmojiSelectControlDelegate {
  std::vector<std::string> events;
  void emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl&, const std::string& f, const std::string& c) override {
    events.push_back("select " + f + " " + c);
  }
  void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&, const std::string& f, const std::string& c) override {
    events.push_back("send " + f + " " + c);
  }
  void emojiSelectControlRequestToDelete(SNSEmojiSelectControl&) override { events.push_back("delete"); }
  void emojiSelectControlRequestToSend(SNSEmojiSelectControl&) override { events.push_back("send button"); }
};

}  // namespace

class EmojiPanel : public BundleFixture {};

TEST_F(EmojiPanel, PagesOfAList) {
  // A 320 × 150 list with top padding 10 and 3 × 7 cells gives cells 320/7 → 45 wide and (150 −
  // 10)/3 → 46 tall. The delete key takes the last cell of every page, at x 6 × 45 = 270 and y 10
  // + 2 × 46 = 102, so 20 emoji fit a page and the 21st starts page two at x 320. Without a delete
  // key, 2 × 4 cells are 80 × 70 and a page holds 8, so item 8 opens page two.
  struct Case {
    int count, rows, columns;
    bool deleteKey;
    size_t pages;
    std::vector<Rect> deletes;
  } cases[] = {
      // 320 × 150, top padding 10: cells of 45 × 46.
      {21, 3, 7, true, 2, {Rect(270, 102, 45, 46), Rect(590, 102, 45, 46)}},
      {20, 3, 7, true, 1, {Rect(270, 102, 45, 46)}},
      {0, 3, 7, true, 0, {}},
      {16, 2, 4, false, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    auto list = std::make_shared<SNSBaseEmojiList>(Rect(0, 0, 320, 150));
    list->paddingTop = 10;
    list->setNumRows(c.rows, c.columns);
    list->showDeleteBtn = c.deleteKey;
    list->setDataProvider(items(c.count));
    list->bootstrap();
    auto layout = layoutOf(*list);
    // Content width is one 320-point page for each page needed, so an empty list has zero width.
    EXPECT_EQ(layout.content, (Size{320.0 * c.pages, 150}));
    EXPECT_EQ(layout.emoji.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(layout.deletes, c.deletes);
    if (c.count == 21) {
      EXPECT_EQ(layout.emoji[19], Rect(225, 102, 45, 46));  // the 20th, beside the delete key
      EXPECT_EQ(layout.emoji[20], Rect(320, 10, 45, 46));   // page two begins
    }
    if (c.count == 16) {
      EXPECT_EQ(layout.emoji[8], Rect(320, 10, 80, 70));
    }
  }
}

TEST_F(EmojiPanel, PicturesAreFittedIntoTheirBox) {
  struct Case {
    Size image, box, fitted;
  } cases[] = {
      {{60, 30}, {30, 30}, {30, 15}},
      {{30, 60}, {30, 30}, {15, 30}},
      {{10, 10}, {30, 30}, {30, 30}},
  };
  // Images are scaled to the box keeping their aspect: 60 × 30 into 30 × 30 halves to 30 × 15, and
  // a 10 × 10 image is scaled up to fill 30 × 30.
  for (const auto& c : cases) EXPECT_EQ(SNSEmojiButtion::sizeOfImage(c.image, c.box), c.fitted);
  // Draws a blank 60 × 30 image at scale 1 to check that setButtonImage applies the same fitting.
  auto context = platform::ImageContext::begin(Size{60, 30}, false, 1);
  auto wide = platform::ImageContext::imageFromCurrentContext();
  platform::ImageContext::end();
  auto button = std::make_shared<SNSEmojiButtion>(Rect(0, 0, 45, 46));
  button->emojiSize = {30, 30};
  button->setButtonImage(wide);
  ASSERT_NE(button->imageForState(platform::ControlState::Normal), nullptr);
  EXPECT_EQ(button->imageForState(platform::ControlState::Normal)->size(), (Size{30, 15}));
}

TEST_F(EmojiPanel, TabsChoicesAndTheDelegate) {
  writeStandardFixtures();
  platform::ClassRegistry registry;
  // A class that is a view but not an emoji list shows no list.
  registry.registerClass<platform::View, Rect>("NotAList",
                                               [](Rect r) { return std::make_shared<platform::ScrollView>(r); });
  auto panel = std::make_shared<SNSEmojiSelectControl>(Rect(0, 0, 320, 216));
  panel->registry = &registry;
  auto recorder = std::make_shared<PanelRecorder>();
  panel->delegate = recorder;
  panel->bootstrap();
  ASSERT_EQ(panel->tabItems.size(), 4u);
  std::vector<std::string> order;
  for (const auto& t : panel->tabItems) order.push_back(t.className);
  EXPECT_EQ(order, (std::vector<std::string>{"SNSLoverBoyEmojiList", "SNSLoverGirlEmojiList", "SNSDoodleEmojisList",
                                             "SNSLumoEmojiList"}));
  EXPECT_EQ(panel->selectedTabIndex(), 0);
  // The boy tab's button is expected to be disabled while tab 0 is the selected one.
  EXPECT_FALSE(panel->loverBoyBtn->isEnabled());
  auto boy = std::dynamic_pointer_cast<SNSBaseEmojiList>(panel->tabItems[0].emojiList);
  ASSERT_NE(boy, nullptr);
  EXPECT_EQ(boy->superview().get(), panel.get());
  EXPECT_EQ(layoutOf(*boy).emoji.size(), 2u);  // "没有" is in no list

  // Indexes below 0 or past the last tab are ignored, and the selection stays where it was.
  for (int bad : {-1, 4}) {
    panel->setSelectedTabIndex(bad);
    EXPECT_EQ(panel->selectedTabIndex(), 0);
  }
  // Switching tabs takes the previous list out of the panel, so the boy list's superview becomes
  // null.
  panel->lumoTabButton->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  EXPECT_EQ(panel->selectedTabIndex(), 3);
  EXPECT_EQ(boy->superview(), nullptr);
  auto lumo = std::dynamic_pointer_cast<SNSBaseEmojiList>(panel->tabItems[3].emojiList);
  ASSERT_NE(lumo, nullptr);

  auto first = std::dynamic_pointer_cast<SNSEmojiButtion>(lumo->subviews()[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->imageForState(platform::ControlState::Normal), nullptr);
  // The first tap only selects; once sendImmediately is set, the same tap sends. Every non-emoji
  // subview of the list is a delete key, and tapping it reports delete. The panel's send button is
  // pressed last.
  first->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  lumo->sendImmediately = true;
  first->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  for (const auto& v : lumo->subviews())
    if (!std::dynamic_pointer_cast<SNSEmojiButtion>(v))
      std::static_pointer_cast<platform::Button>(v)->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  panel->sendButton->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"select [微笑] [em]e100[/em]", "send [微笑] [em]e100[/em]",
                                                        "delete", "send button"}));

  auto other = std::make_shared<platform::Button>(Rect(0, 0, 10, 10));
  // NotAList builds a scroll view rather than an emoji list, and NoSuchClass is not registered, so
  // selecting either tab leaves its emojiList null instead of failing.
  panel->addEmojiListWithClassName("NotAList", other, std::nullopt, 4);
  panel->setSelectedTabIndex(4);
  EXPECT_EQ(panel->tabItems[4].emojiList, nullptr);
  panel->addEmojiListWithClassName("NoSuchClass", std::make_shared<platform::Button>(), std::nullopt, 5);
  panel->setSelectedTabIndex(5);
  EXPECT_EQ(panel->tabItems[5].emojiList, nullptr);
}

namespace {

// The app's resource cache stands behind this interface; here the pictures come straight from
// the resource server.
class LoopbackSource : public SNSEmojiResourceSource {
 public:
  static constexpr size_t kMaxPictureBytes = 1 << 20;
  // There is never a cached answer, so every URL goes to requestResource. That call fetches
  // synchronously with a 1 MiB cap and answers before returning. The requests count includes
  // fetches whose delegate is gone, and only a body with status 200 counts as loaded.
  std::optional<platform::Data> cachedResource(const std::string&) override { return std::nullopt; }
  void requestResource(const std::string& url, std::weak_ptr<SNSEmojiResourceDelegate> delegate) override {
    platform::HTTPURLResponse response;
    platform::NetError error;
    auto body = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url), &response, &error,
                                                                kMaxPictureBytes);
    ++requests;
    auto d = delegate.lock();
    if (!d) return;
    if (body && response.statusCode() == 200) {
      d->managerDidResourceLoaded(url, *body);
    } else {
      d->managerDidResourceFail(url);
    }
  }
  int requests = 0;
};

}  // namespace

TEST_F(EmojiPanel, URLPicturesArriveFromTheResourceServer) {
  HttpResourceServer server;
  server.mount("/emoji/", platform::testing::sourceDir() / "resources");
  ASSERT_TRUE(server.start());
  auto source = std::make_shared<LoopbackSource>();
  SNSEmojiButtion::setResourceSource(source);
  auto list = std::make_shared<SNSBaseEmojiList>(Rect(0, 0, 320, 150));
  list->setNumRows(2, 4);
  auto provided = items(2);
  provided[0]->imageUrl = server.baseURL() + "/emoji/e100@2x.png";
  provided[1]->imageUrl = server.baseURL() + "/emoji/missing.png";
  list->setDataProvider(provided);
  list->bootstrap();
  auto buttons = layoutOf(*list);
  ASSERT_EQ(buttons.emoji.size(), 2u);
  auto arrived = std::dynamic_pointer_cast<SNSEmojiButtion>(list->subviews()[0]);
  auto failed = std::dynamic_pointer_cast<SNSEmojiButtion>(list->subviews()[1]);
  // Because the source answers synchronously, both requests have finished by the time bootstrap
  // returns, so no run loop is needed.
  EXPECT_EQ(source->requests, 2);
  ASSERT_NE(arrived->imageForState(platform::ControlState::Normal), nullptr);
  EXPECT_EQ(arrived->imageForState(platform::ControlState::Normal)->size(), (Size{30, 30}));  // 48 px at scale 2, fitted
  EXPECT_EQ(arrived->loadingIndicator, nullptr);
  EXPECT_EQ(failed->imageForState(platform::ControlState::Normal), nullptr);
  EXPECT_EQ(failed->loadingIndicator, nullptr);  // a failed download stops the spinner: nothing more comes
  // The resource source is set on the button class for all buttons, so it is cleared before the
  // server stops.
  SNSEmojiButtion::setResourceSource(nullptr);
  server.stop();
}

// What an emoji button holds while its picture decodes, measured on the heap: each heavy file
// grows the process by at most the decoding budget and a margin.
TEST(EmojiButtonMemory, AHeavyPictureHoldsAtMostTheBudgetAndAMargin) {
  using platform::testing_heap::kMiB;
  for (const auto& file : platform::outside::heavyFiles()) {
    SCOPED_TRACE(file.what);
    auto button = std::make_shared<SNSEmojiButtion>(Rect{0, 0, 40, 40});
    const int64_t growth =
        platform::testing_heap::peakGrowth([&] { button->managerDidResourceLoaded("http://e/x.png", file.bytes); });
    std::printf("%-60s emoji button %4lld MiB\n", file.what, static_cast<long long>(growth / kMiB));
    EXPECT_LE(growth, platform::ImageDecoder::kMaxDecodeBytes + 8 * kMiB);
  }
}
