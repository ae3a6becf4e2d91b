// The app's emoji panel: the tab strip with and without the built-in tabs, the first tab by the
// user's sex, the selected tab's place, package tabs that send their emoji at once as
// "<package>,<number>", tab pictures by URL, and the store button.

#include <gtest/gtest.h>

#include "SNSLib/Resource/SLResource.h"
#include "app/richtext/emoji/THEmojiSelectControl.h"
#include "app/richtext/emoji/THExternalEmojiList.h"
#include "app/richtext/emoji/tests/EmojiTestSupport.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PngCodec.h"

namespace {

using platform::Rect;
using platform::Value;

// Records each send request as "first|second", so a test can compare whole sends as strings.
struct EmojiPanelRecorder : SNSEmojiSelectControlDelegate {
  std::vector<std::string> sent;
  void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&, const std::string& f, const std::string& c) override {
    sent.push_back(f + "|" + c);
  }
};

class EmojiSelectControlTest : public ::testing::Test {
 protected:
  void SetUp() override { emojitest::installEmojiStore(); }

  // Saves a home model whose user has the given sex into the data center under the home key. Each
  // panel built afterwards reads it when it picks its first tab.
  void signInWithSex(int32_t sex) {
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setSex(sex);
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  // Items are added from emojiCount down to 1, so the config lists them in reverse. The panel test
  // then checks that buttons still follow the emoji numbers.
  void installPackage(const std::string& id, int emojiCount) {
    THEmojiPackage package;
    package.identifier = id;
    package.tabButtonImageUrl = "http://127.0.0.1:9/" + id + "/tab.png";
    package.tabButtonDisableImageUrl = "http://127.0.0.1:9/" + id + "/tab_sel.png";
    Value items = Value::emptyArray();
    for (int n = emojiCount; n >= 1; --n) {
      Value item = Value::emptyDictionary();
      item.set("id", n);
      item.set("png2xurl", "http://127.0.0.1:9/" + id + "/" + std::to_string(n) + ".png");
      items.push(item);
    }
    Value config = Value::emptyDictionary();
    config.set("itemarr", items);
    THEmojisPackageParser::emojiCollectionWithConfig(config, package);
  }
  // hideDefaultTabs and the delegate are set before bootstrap, which builds the tab strip and the
  // tab items.
  std::shared_ptr<THEmojiSelectControl> panel(bool hideDefaults) {
    auto p = std::make_shared<THEmojiSelectControl>();
    p->hideDefaultTabs = hideDefaults;
    p->delegate = recorder;
    p->bootstrap();
    return p;
  }

  std::shared_ptr<EmojiPanelRecorder> recorder = std::make_shared<EmojiPanelRecorder>();
};

TEST_F(EmojiSelectControlTest, TabStripAndFirstTab) {
  struct Case {
    int32_t sex;
    int32_t selected;
  };
  // Sex 1 selects tab 0; sex 2 and sex 0 both select tab 1.
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{0, 1}}) {
    signInWithSex(c.sex);
    auto p = panel(false);
    // There are 5 buttons for 4 tab items: the store button is last in the strip but is not a tab
    // item.
    EXPECT_EQ(p->emojiTabBtnList->tabButtons.size(), 5u) << c.sex;
    EXPECT_EQ(p->emojiTabBtnList->contentSize().width, 310) << c.sex;
    EXPECT_EQ(p->tabItems.size(), 4u);
    EXPECT_EQ(p->selectedTabIndex(), c.selected) << c.sex;
    // The selected tab's button is the disabled one.
    EXPECT_FALSE(p->emojiTabBtnList->tabButtons[static_cast<size_t>(c.selected)]->isEnabled());
    EXPECT_EQ(p->emojiTabBtnList->tabButtons.back(), p->storeBtn);
    EXPECT_TRUE(p->pageControl->isHidden());
  }
  // The fixture still holds sex 0 from the last case, and tab 0 is the boy list.
  EXPECT_EQ(panel(false)->tabItems[0].className, SNSEmojiSelectControl::kBoyList);
}

TEST_F(EmojiSelectControlTest, SelectingATabMovesItInFront) {
  signInWithSex(1);
  auto p = panel(false);
  auto third = p->emojiTabBtnList->tabButtons[2];
  // After the tap, tab 2 is 64 wide at x 123, wider than the 62-wide unselected tab 0. It is also
  // moved to the end of the subviews, so it is drawn on top of its neighbours.
  p->handleTabBtnTapped(*third);
  EXPECT_EQ(p->selectedTabIndex(), 2);
  EXPECT_EQ(third->frame(), Rect(123, 0, 64, 36));
  EXPECT_FALSE(third->isEnabled());
  EXPECT_EQ(p->emojiTabBtnList->subviews().back(), third);
  EXPECT_EQ(p->emojiTabBtnList->tabButtons[0]->frame(), Rect(0, 0, 62, 36));
  EXPECT_TRUE(p->emojiTabBtnList->tabButtons[0]->isEnabled());
  EXPECT_FALSE(p->pageControl->isHidden());  // selecting shows it again
}

TEST_F(EmojiSelectControlTest, PackageTabsSendTheirEmojiAtOnce) {
  signInWithSex(2);
  installPackage("12", 3);
  installPackage("13", 10);
  // With the built-in tabs hidden, only the two package tabs remain, none is selected (-1), and
  // the store button follows them.
  auto hidden = panel(true);
  ASSERT_EQ(hidden->tabItems.size(), 2u);
  EXPECT_EQ(hidden->tabItems[0].className, THExternalEmojiList::kClassName);
  EXPECT_EQ(hidden->selectedTabIndex(), -1);
  ASSERT_EQ(hidden->emojiTabBtnList->tabButtons.size(), 3u);
  EXPECT_EQ(hidden->emojiTabBtnList->tabButtons[2], hidden->storeBtn);
  auto tab = std::dynamic_pointer_cast<THEmojiTabButton>(hidden->emojiTabBtnList->tabButtons[0]);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->imageUrl, "http://127.0.0.1:9/12/tab.png");
  // A package tab keeps its package's tab URL and loads the picture at scale 2.
  EXPECT_EQ(tab->scale, 2);

  auto shown = panel(false);
  // The 4 built-in tabs plus 2 packages give 6 items, and 7 buttons with the store button.
  ASSERT_EQ(shown->tabItems.size(), 6u);
  EXPECT_EQ(shown->emojiTabBtnList->tabButtons.size(), 7u);
  // The packages follow the 4 built-in tabs in install order, so button 5 is package 13.
  shown->handleTabBtnTapped(*shown->emojiTabBtnList->tabButtons[5]);  // package 13
  auto list = std::dynamic_pointer_cast<THExternalEmojiList>(shown->tabItems[5].emojiList);
  ASSERT_NE(list, nullptr);
  std::vector<std::shared_ptr<SNSEmojiButtion>> buttons;
  for (const auto& v : list->subviews())
    if (auto b = std::dynamic_pointer_cast<SNSEmojiButtion>(v)) buttons.push_back(b);
  ASSERT_EQ(buttons.size(), 10u);  // two pages of 8, no delete key
  // Each page is 4 columns by 2 rows of 80×75 cells. Button 7 is therefore at (240, 75), and
  // button 8 starts the second page at x 320, one panel width along.
  EXPECT_EQ(buttons[0]->frame(), Rect(0, 0, 80, 75));
  EXPECT_EQ(buttons[7]->frame(), Rect(240, 75, 80, 75));
  EXPECT_EQ(buttons[8]->frame().origin.x, 320);
  // Button 0 holds emoji 1 even though the config listed emoji 10 first.
  EXPECT_EQ(buttons[0]->item->imageUrl, "http://127.0.0.1:9/13/1.png");  // by emoji number
  // Tapping button 1 (emoji 2) sends "13,2" as both strings at once, with no separate send step.
  list->handleEmojiTouchUpInside(*buttons[1]);
  EXPECT_EQ(recorder->sent, std::vector<std::string>{"13,2|13,2"});
}

TEST_F(EmojiSelectControlTest, TabPicturesByUrl) {
  // Builds an opaque white RGBA square of the given side; if encoding fails, the result is empty
  // data.
  auto png = [](int side) {
    return platform::PngCodec::encode(std::vector<uint8_t>(side * side * 4, 0xff).data(), side, side).value_or(platform::Data{});
  };
  // Hands the button a loaded resource for a URL, the way the shared resource manager reports a
  // finished load.
  auto deliver = [](THEmojiTabButton& button, const std::string& url, const platform::Data& data) {
    auto resource = std::make_shared<SLResource>();
    resource->url = url;
    resource->data = data;
    button.managerDidResourceLoaded(*SLResourceManager::sharedManager(), resource);
  };
  // The normal and disabled pictures have different URLs. At scale 2, 16 pixels become 8×8 points
  // and 24 pixels become 12×12; the third URL matches neither state and changes nothing.
  auto apart = THEmojiTabButton::create(Rect(0, 0, 62, 36), "http://p/a.png", "http://p/b.png", 2);
  deliver(*apart, "http://p/a.png", png(16));
  deliver(*apart, "http://p/b.png", png(24));
  deliver(*apart, "http://p/other.png", png(40));
  EXPECT_EQ(apart->imageForState(platform::ControlState::Normal)->size(), (platform::Size{8, 8}));  // at scale 2
  EXPECT_EQ(apart->imageForState(platform::ControlState::Disabled)->size(), (platform::Size{12, 12}));

  // When both states share one URL, a single delivery sets the same image for both.
  auto same = THEmojiTabButton::create(Rect(0, 0, 62, 36), "http://p/a.png", "http://p/a.png", 2);
  deliver(*same, "http://p/a.png", png(16));
  EXPECT_EQ(same->imageForState(platform::ControlState::Normal), same->imageForState(platform::ControlState::Disabled));
  EXPECT_EQ(same->imageForState(platform::ControlState::Disabled)->size(), (platform::Size{8, 8}));
}

}  // namespace
