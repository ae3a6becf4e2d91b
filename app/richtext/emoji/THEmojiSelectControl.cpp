/*
 * Builds the app's emoji panel on top of the shared select control. The constructor lays a tab
 * strip and the send button along the bottom. bootstrap registers the list classes, adds the four
 * built-in tabs unless they are hidden, then one list and tab per collection in the emoji store at
 * that moment, then the store button, and selects the boy or girl tab. A tab tap lets the base
 * switch lists, then marks that button in the strip; the store button asks the navigator to
 * present the store.
 */
#include "app/richtext/emoji/THEmojiSelectControl.h"

#include <fmt/format.h>

#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THExternalEmojiList.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"

using platform::Rect;

THEmojiSelectControl::THEmojiSelectControl(const Rect& frame) : SNSEmojiSelectControl(frame) {
  const double w = frame.size.width, h = frame.size.height;
  // The strip fills the bottom row except its last 60 points, which the send button takes.
  emojiTabBtnList = std::make_shared<THEmojiTabList>(Rect(0, h - THEmojiTabList::kTabHeight, w - 60, THEmojiTabList::kTabHeight));
  emojiTabBtnList->setBackgroundColor(platform::Color::hex(0xEEEEEE));
  addSubview(emojiTabBtnList);
  // Without a send button from the base, those right 60 points stay empty.
  if (sendButton) {
    sendButton->setFrame(Rect(w - 60, h - THEmojiTabList::kTabHeight, 60, THEmojiTabList::kTabHeight));
    sendButton->setBackgroundColor(platform::Color::hex(0xE8768E));
    sendButton->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  }
}

void THEmojiSelectControl::registerLists(platform::ClassRegistry& registry) {
  registerBuiltInLists(registry);
  registry.registerClass<platform::View, Rect>(THExternalEmojiList::kClassName,
                                               [](Rect frame) -> std::shared_ptr<platform::View> {
                                                 return std::make_shared<THExternalEmojiList>(frame);
                                               });
}

std::shared_ptr<SNSEmojiListItem> THEmojiSelectControl::listItemWithEmojiData(const THEmojiData& emoji) {
  auto item = std::make_shared<SNSEmojiListItem>();
  const auto collection = emoji.collection();
  // Package "abc" with emoji 7 gives "abc,7"; a missing collection or identifier gives ",7".
  const std::string text =
      fmt::format("{},{}", collection ? collection->identifier().value_or("") : std::string(), emoji.emojiIndex());
  item->textFieldText = text;
  item->contentText = text;
  item->labelText = "";
  item->imageUrl = emoji.url();
  return item;
}

std::vector<std::shared_ptr<SNSEmojiListItem>> THEmojiSelectControl::dataProviderWithCollection(
    const THEmojiCollectionData& collection) {
  std::vector<std::shared_ptr<SNSEmojiListItem>> items;
  for (const auto& emoji : collection.allEmojiData()) items.push_back(listItemWithEmojiData(*emoji));
  return items;
}

void THEmojiSelectControl::bootstrap() {
  // A registry set on the control takes precedence over the shared one.
  auto& reg = registry ? *registry : platform::ClassRegistry::shared();
  registerLists(reg);
  // The base panel wires its send button and starts without tabs of its own.
  bootstrapWithEmojiListType(0);
  hideAllTabButtons();
  const Rect tab(0, 0, THEmojiTabList::kTabWidth, THEmojiTabList::kTabHeight);
  size_t first = 0;
  if (!hideDefaultTabs) {
    struct Builtin {
      const char* list;
      const char* normal;
      const char* selected;
      const char* title;
    };
    const Builtin builtins[] = {
        {kBoyList, "twynwords_emotion_boy.png", "em_lover_boy.png", "男"},
        {kGirlList, "twynwords_emotion_girl.png", "em_lover_girl.png", "女"},
        {kDoodleList, "twynwords_emotion_heart.png", "em_lover_heart.png", "爱心"},
        {kLumoList, "twynwords_emotion_smile.png", "em_lumo.png", "表情"},
    };
    size_t i = 0;
    for (const auto& b : builtins) {
      auto normal = platform::Image::imageNamed(b.normal);
      auto button = std::make_shared<THEmojiTabButton>(tab, normal, platform::Image::imageNamed(b.selected));
      // Without the bundle's picture the tab says what it holds.
      if (!normal) {
        button->setTitle(std::string(b.title), platform::ControlState::Normal);
        button->setTitleColor(platform::Color::hex(0x666666), platform::ControlState::Normal);
      }
      emojiTabBtnList->addTabBtn(button);
      // Built-in lists take indices 0 to 3 in the order of the table.
      addEmojiListWithClassName(b.list, button, std::nullopt, i++);
    }
    // Package lists start after the four built-in ones; with the defaults hidden they start at 0.
    first = 4;
  }
  size_t i = 0;
  for (const auto& collection : THEmojiDataBase::sharedDataBase()->allEmojiCollectionData()) {
    auto items = dataProviderWithCollection(*collection);
    auto button = THEmojiTabButton::create(tab, collection->tabImageUrl(), collection->tabDisableImageUrl(), 2);
    // For example, the second package becomes list 5 with the built-ins shown and list 1 without
    // them.
    addEmojiListWithClassName(THExternalEmojiList::kClassName, button, std::move(items), first + i++);
    emojiTabBtnList->addTabBtn(button);
  }
  // Made only when none exists, so a repeated bootstrap reuses the same button.
  if (!storeBtn) {
    auto picture = platform::Image::imageNamed(kStorePicture);
    storeBtn = std::make_shared<THEmojiTabButton>(tab, picture, picture);
    // Without the bundle picture the button shows a text title instead.
    storeBtn->setTitle(picture ? std::nullopt : std::optional<std::string>("商店"), platform::ControlState::Normal);
    storeBtn->setTitleColor(platform::Color::hex(0xE8768E), platform::ControlState::Normal);
    // The handler holds the panel weakly, so the button does not keep its panel alive.
    std::weak_ptr<platform::View> weakSelf = shared();
    storeBtn->addTarget(this, [weakSelf](const std::shared_ptr<platform::Control>&) {
      if (auto self = std::static_pointer_cast<THEmojiSelectControl>(weakSelf.lock())) self->handleStoreBtnTapped();
    }, platform::ControlEvents::TouchUpInside);
  }
  emojiTabBtnList->addTabBtn(storeBtn);
  if (!hideDefaultTabs) {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    const bool boy = home && home->userInfo && home->userInfo->sex() == 1;
    // Sex 1 selects the boy tab at index 0; any other value, or no home or user info, selects the
    // girl tab at 1.
    const int32_t index = boy ? 0 : 1;
    setSelectedTabIndex(index);
    emojiTabBtnList->selectTabBtn(tabBtns[static_cast<size_t>(index)]);
  }
  if (!emojiTabBtnList->tabButtons.empty()) pageControl->setHidden(true);
}

void THEmojiSelectControl::handleStoreBtnTapped() {
  // Opens the store animated with an empty parameter value; without a navigator the tap does
  // nothing.
  if (auto navigator = THViewControllerNavigator::sharedNavigator())
    navigator->presentModelViewControllerWidthIdentifier(kStoreIdentifier, true, platform::Value());
}

void THEmojiSelectControl::handleTabBtnTapped(const platform::Button& button) {
  SNSEmojiSelectControl::handleTabBtnTapped(button);
  // The tapped button is matched by address to find its shared pointer for the strip; a button not
  // in the strip is left unmarked.
  for (const auto& b : emojiTabBtnList->tabButtons)
    if (b.get() == &button) {
      emojiTabBtnList->selectTabBtn(b);
      return;
    }
}
