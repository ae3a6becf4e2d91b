/*
 * Implements the emoji panel in three layers. A button shows one item, either from a bundled image
 * name or from a URL fetched through a process-wide resource source, with a spinner until bytes or
 * a failure arrive. Base lists lay their items into paged grids and turn taps into list-delegate
 * calls; the built-in lists fill themselves from the Lumo emoji tables. The panel registers those
 * lists by class name and creates a tab's list through the class registry on first selection. It
 * keeps the page control in step with the shown list and forwards every list event to its own
 * delegate.
 */
#include "app/richtext/SNSEmojiSelectControl.h"

#include <algorithm>
#include <cmath>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"

using platform::Rect;
using platform::Size;

// ---- items and buttons

SNSEmojiListItem::SNSEmojiListItem(const SNSLumoEmoji& emoji)
    : imageName(emoji.codeName() + ".png"), textFieldText(emoji.emojiTextTag()), contentText(emoji.codeTextTag()) {}

namespace {
// A function-local static, so one source is shared by every button; it stays empty until
// setResourceSource is called.
std::shared_ptr<SNSEmojiResourceSource>& sharedSource() {
  static std::shared_ptr<SNSEmojiResourceSource> source;
  return source;
}
}  // namespace

void SNSEmojiButtion::setResourceSource(std::shared_ptr<SNSEmojiResourceSource> source) {
  sharedSource() = std::move(source);
}
std::shared_ptr<SNSEmojiResourceSource> SNSEmojiButtion::resourceSource() { return sharedSource(); }

// Fits the image's aspect ratio inside the box. A 60 × 30 image in a 30 × 30 box is wider (2 > 1),
// so it gives 30 × 15, and a 20 × 40 image gives 15 × 30. A zero-sized image or a zero box height
// gives 0 × 0.
Size SNSEmojiButtion::sizeOfImage(Size image, Size box) {
  if (image.width <= 0 || image.height <= 0 || box.height <= 0) return {};
  double r = image.width / image.height;
  if (r > box.width / box.height) return {box.width, box.width / r};
  return {box.height * r, box.height};
}

void SNSEmojiButtion::setButtonImage(const std::shared_ptr<platform::Image>& image) {
  if (!image) return;
  Size fitted = sizeOfImage(image->size(), emojiSize);
  // A 0-width fit clears the picture instead of resizing it. Both states get the same image, so
  // pressing the button does not change it.
  auto resized = fitted.width > 0 ? SNSBitmapDataUtil::resizeImage(*image, fitted) : nullptr;
  setImage(resized, platform::ControlState::Normal);
  setImage(resized, platform::ControlState::Highlighted);
}

void SNSEmojiButtion::setImageUrl(const std::string& url) {
  auto source = resourceSource();
  if (!source) return;  // no resource cache wired in: the button stays without picture
  // A cache hit takes the same path as a finished download, synchronously and with no spinner.
  if (auto cached = source->cachedResource(url)) {
    managerDidResourceLoaded(url, *cached);
    return;
  }
  // A spinner that is still showing is reused, then centred on the current bounds.
  if (!loadingIndicator) {
    loadingIndicator = std::make_shared<platform::ActivityIndicatorView>();
    loadingIndicator->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::Gray);
    addSubview(loadingIndicator);
  }
  loadingIndicator->setCenter({bounds().size.width / 2, bounds().size.height / 2});
  loadingIndicator->setHidden(false);
  loadingIndicator->startAnimating();
  // The button passes itself as a weak delegate, so a download that finishes after the button is
  // gone tells nobody.
  source->requestResource(url, std::dynamic_pointer_cast<SNSEmojiButtion>(shared()));
}

void SNSEmojiButtion::stopLoadingIndicator() {
  if (!loadingIndicator) return;
  loadingIndicator->setHidden(true);
  loadingIndicator->stopAnimating();
  loadingIndicator->removeFromSuperview();
  // Dropping the spinner lets the next setImageUrl create a fresh one.
  loadingIndicator.reset();
}

// Nothing more comes for this showing: the spinner stops and the button stays without picture.
void SNSEmojiButtion::managerDidResourceFail(const std::string&) { stopLoadingIndicator(); }

void SNSEmojiButtion::managerDidResourceLoaded(const std::string&, const platform::Data& data) {
  stopLoadingIndicator();
  // A scale of 0 or less means unset and falls back to 2.
  double scale = emojiResourceScale > 0 ? emojiResourceScale : 2;
  setButtonImage(platform::Image::imageWithData(data, scale));
}

// ---- lists

SNSBaseEmojiList::SNSBaseEmojiList(const Rect& frame)
    : platform::ScrollView(frame),
      deleteButtonImage(platform::Image::imageNamed("btn_delete_message.png")),
      pageSize(frame.size) {
  setPagingEnabled(true);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setAlwaysBounceHorizontal(true);
}

void SNSBaseEmojiList::setPaddings(double left, double top, double right, double bottom) {
  paddingLeft = left;
  paddingTop = top;
  paddingRight = right;
  paddingBottom = bottom;
}

// Lays items row by row into pages of numRows × numColumn cells, keeping one cell per page for the
// delete key when showDeleteBtn is set. With 3 × 7 and the delete key, a page holds 20, so 45
// items give 3 pages, and item 41 lands on page 2, slot 1 (column 1, row 0).
void SNSBaseEmojiList::bootstrap() {
  const int64_t n = static_cast<int64_t>(listItems.size());
  const int64_t perPage = int64_t{numRows} * numColumn - (showDeleteBtn ? 1 : 0);
  if (perPage < 1 || numRows < 1 || numColumn < 1) return;  // no room for a single emoji
  const int64_t pages = (n + perPage - 1) / perPage;
  setContentSize(Size{pages * pageSize.width, pageSize.height});
  // Cell sizes are floored to whole points, so any leftover width or height stays at the right and
  // bottom edges.
  const double cellWidth = std::floor((pageSize.width - paddingLeft - paddingRight) / numColumn);
  const double cellHeight = std::floor((pageSize.height - paddingTop - paddingBottom) / numRows);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t g = i / perPage, k = i % perPage;
    Rect frame(g * pageSize.width + paddingLeft + (k % numColumn) * cellWidth, paddingTop + (k / numColumn) * cellHeight,
               cellWidth, cellHeight);
    auto button = std::make_shared<SNSEmojiButtion>(frame);
    const auto& item = listItems[i];
    button->emojiSize = emojiImageSize;
    button->item = item;
    if (item) {
      button->setTitle(item->labelText, platform::ControlState::Normal);
      // A non-empty bundled name wins over a URL; an item with neither shows only its title.
      if (item->imageName && !item->imageName->empty())
        button->setButtonImage(platform::Image::imageNamed(*item->imageName));
      else if (item->imageUrl)
        button->setImageUrl(*item->imageUrl);
    }
    // The list owns its buttons: they never outlive it.
    button->addTarget(this, [this](const std::shared_ptr<platform::Control>& sender) {
      if (auto b = std::dynamic_pointer_cast<SNSEmojiButtion>(sender)) handleEmojiTouchUpInside(*b);
    }, platform::ControlEvents::TouchUpInside);
    addSubview(button);
    // The delete key takes the page's last cell once the page's last item is placed, so a
    // part-filled final page still gets one; an empty list gets none.
    if (showDeleteBtn && (k == perPage - 1 || i == n - 1)) {
      auto del = std::make_shared<platform::Button>(Rect(g * pageSize.width + paddingLeft + (numColumn - 1) * cellWidth,
                                                         paddingTop + (numRows - 1) * cellHeight, cellWidth, cellHeight));
      del->setTitle(std::string(), platform::ControlState::Normal);
      del->setImage(deleteButtonImage, platform::ControlState::Normal);
      del->addTarget(this, [this](const std::shared_ptr<platform::Control>&) { handleDeleteBtnTouchUpInside(); },
                     platform::ControlEvents::TouchUpInside);
      addSubview(del);
    }
  }
}

void SNSBaseEmojiList::handleEmojiTouchUpInside(const SNSEmojiButtion& button) {
  auto d = emojiDelegate();
  // Taps with no delegate or no item are dropped; sendImmediately chooses send over select.
  if (!d || !button.item) return;
  if (sendImmediately)
    d->emojiListDidRequestSendEmoji(*this, *button.item);
  else
    d->emojiListDidSelectedEmoji(*this, *button.item);
}

void SNSBaseEmojiList::handleDeleteBtnTouchUpInside() {
  if (auto d = emojiDelegate()) d->emojiListDidRequestDelete(*this);
}

SNSBuiltInEmojiList::SNSBuiltInEmojiList(const Rect& frame, Source source) : SNSBaseEmojiList(frame) {
  // 3 × 7 with the delete key leaves 20 emoji per page.
  setNumRows(3, 7);
  paddingTop = 10;
  // Any source other than Boy, Girl or Doodle uses the full Lumo table; a missing table gives an
  // empty list.
  const auto& list = source == Source::Boy      ? SNSLumoEmojiUtil::boyEmojis()
                     : source == Source::Girl   ? SNSLumoEmojiUtil::girlEmojis()
                     : source == Source::Doodle ? SNSLumoEmojiUtil::doodleEmojis()
                                                : SNSLumoEmojiUtil::allLumoEmojis();
  std::vector<std::shared_ptr<SNSEmojiListItem>> items;
  if (list)
    for (const auto& emoji : *list) items.push_back(std::make_shared<SNSEmojiListItem>(*emoji));
  setDataProvider(std::move(items));
  bootstrap();
}

// ---- the panel

SNSEmojiSelectControl::SNSEmojiSelectControl(const Rect& frame) : platform::View(frame) {
  // The views of the panel's interface file: tab buttons along the bottom, the send button at its right.
  const double w = frame.size.width, h = frame.size.height;
  // Each button is added as a subview straight away; the four tab buttons sit side by side, 50
  // points wide, in the bottom 40 points.
  auto make = [this](Rect r, const char* title) {
    auto b = std::make_shared<platform::Button>(r);
    b->setTitle(std::string(title), platform::ControlState::Normal);
    addSubview(b);
    return b;
  };
  loverBoyBtn = make(Rect(0, h - 40, 50, 40), "男");
  loverGirlBtn = make(Rect(50, h - 40, 50, 40), "女");
  doodleTapButton = make(Rect(100, h - 40, 50, 40), "涂鸦");
  lumoTabButton = make(Rect(150, h - 40, 50, 40), "表情");
  sendButton = make(Rect(w - 60, h - 40, 60, 40), "发送");
  pageControl = std::make_shared<platform::PageControl>();
  // The page control sits just below the 150-point list area.
  pageControl->setFrame(Rect(0, kListHeight, w, 10));
  addSubview(pageControl);
}

void SNSEmojiSelectControl::registerBuiltInLists(platform::ClassRegistry& registry) {
  using Source = SNSBuiltInEmojiList::Source;
  // Each factory captures its Source by value, so one class name always builds the same table.
  for (const auto& entry : {std::pair{kLumoList, Source::Lumo}, std::pair{kBoyList, Source::Boy},
                             std::pair{kGirlList, Source::Girl}, std::pair{kDoodleList, Source::Doodle}}) {
    const Source source = entry.second;
    registry.registerClass<platform::View, Rect>(
        entry.first, [source](Rect frame) -> std::shared_ptr<platform::View> {
          return std::make_shared<SNSBuiltInEmojiList>(frame, source);
        });
  }
}

void SNSEmojiSelectControl::bootstrapWithEmojiListType(uint32_t types) {
  auto& reg = registry ? *registry : platform::ClassRegistry::shared();
  registerBuiltInLists(reg);
  // sendWired_ stops repeated bootstraps from adding a second send target, and the target holds
  // the panel only weakly.
  if (sendButton && !sendWired_) {
    sendWired_ = true;
    std::weak_ptr<platform::View> weakSelf = shared();
    sendButton->addTarget(this, [weakSelf](const std::shared_ptr<platform::Control>&) {
      if (auto self = std::static_pointer_cast<SNSEmojiSelectControl>(weakSelf.lock())) self->handleSendBtnTapped();
    }, platform::ControlEvents::TouchUpInside);
  }
  pageControl->setHidden(true);
  size_t before = tabItems.size();
  // Each list is inserted at index 0, so later ones go in front: all four types give tabs Boy,
  // Girl, Doodle, Lumo, and kLumo | kGirl gives Girl, Lumo.
  if (types & kLumo) addEmojiListWithClassName(kLumoList, lumoTabButton, std::nullopt, 0);
  if (types & kDoodle) addEmojiListWithClassName(kDoodleList, doodleTapButton, std::nullopt, 0);
  if (types & kGirl) addEmojiListWithClassName(kGirlList, loverGirlBtn, std::nullopt, 0);
  if (types & kBoy) addEmojiListWithClassName(kBoyList, loverBoyBtn, std::nullopt, 0);
  // Tab 0, the list added last, is selected only when this call added a list; otherwise the page
  // control stays hidden.
  if (tabItems.size() > before) setSelectedTabIndex(0);
}

void SNSEmojiSelectControl::hideAllTabButtons() {
  for (const auto& b : {loverBoyBtn, loverGirlBtn, lumoTabButton, doodleTapButton})
    if (b) b->setHidden(true);
}

void SNSEmojiSelectControl::addEmojiListWithClassName(
    const std::string& className, std::shared_ptr<platform::Button> tabButton,
    std::optional<std::vector<std::shared_ptr<SNSEmojiListItem>>> listItems, size_t index) {
  if (!tabButton) return;
  std::weak_ptr<platform::View> weakSelf = shared();
  tabButton->addTarget(this, [weakSelf](const std::shared_ptr<platform::Control>& sender) {
    auto self = std::static_pointer_cast<SNSEmojiSelectControl>(weakSelf.lock());
    auto button = std::dynamic_pointer_cast<platform::Button>(sender);
    if (self && button) self->handleTabBtnTapped(*button);
  }, platform::ControlEvents::TouchUpInside);
  // An index past the end appends. tabItems and tabBtns are inserted at the same index, so
  // handleTabBtnTapped can map a button's position to its tab.
  index = std::min(index, tabItems.size());
  tabItems.insert(tabItems.begin() + static_cast<std::ptrdiff_t>(index),
                  SNSEmojiTabItem{className, nullptr, tabButton, std::move(listItems)});
  tabBtns.insert(tabBtns.begin() + static_cast<std::ptrdiff_t>(index), std::move(tabButton));
}

void SNSEmojiSelectControl::setSelectedTabIndex(int32_t index) {
  // Out-of-range indices change nothing.
  if (index < 0 || static_cast<size_t>(index) >= tabItems.size()) return;
  selectedTabIndex_ = index;
  // The chosen button is disabled to mark it as selected. Every list is detached but kept, so its
  // scroll position survives the switch.
  for (auto& b : tabBtns) b->setEnabled(true);
  for (auto& tab : tabItems)
    if (tab.emojiList && tab.emojiList->superview()) tab.emojiList->removeFromSuperview();
  auto& tab = tabItems[static_cast<size_t>(index)];
  tab.tabButton->setEnabled(false);
  if (!tab.emojiList) {
    auto& reg = registry ? *registry : platform::ClassRegistry::shared();
    // A tab's list is created only once, full width and kListHeight tall, from the class name
    // stored with the tab.
    auto view = reg.create<platform::View, Rect>(tab.className, Rect(0, 0, bounds().size.width, kListHeight));
    // Only a class that is an emoji list can be a tab's list.
    auto* list = dynamic_cast<SNSEmojiList*>(view.get());
    if (list) {
      // Items stored with the tab replace the list's own and are laid out again; without them, a
      // list keeps whatever its constructor loaded.
      if (tab.listItems) {
        list->setDataProvider(*tab.listItems);
        list->bootstrap();
      }
      list->setEmojiDelegate(std::dynamic_pointer_cast<SNSEmojiSelectControl>(shared()));
      tab.emojiList = view;
    }
  }
  auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(tab.emojiList);
  // A class that is not an emoji list leaves the tab empty: nothing is shown and the page control
  // is left as it was.
  if (!tab.emojiList) return;
  addSubview(tab.emojiList);
  if (scroll) {
    // The panel becomes the scroll delegate so the page control follows swipes.
    scroll->setDelegate(std::dynamic_pointer_cast<SNSEmojiSelectControl>(shared()));
    double width = scroll->bounds().size.width;
    if (width > 0) {
      // The page count is content width over page width, so 960 / 320 gives 3, and a kept offset
      // of 320 restores page 1.
      pageControl->setNumberOfPages(static_cast<int64_t>(scroll->contentSize().width / width));
      pageControl->setCurrentPage(static_cast<int64_t>(scroll->contentOffset().x / width));
    }
  }
  pageControl->setHidesForSinglePage(true);
  pageControl->setUserInteractionEnabled(false);
  pageControl->setHidden(false);
}

// Buttons are matched by identity; a button not in tabBtns is ignored.
void SNSEmojiSelectControl::handleTabBtnTapped(const platform::Button& button) {
  for (size_t i = 0; i < tabBtns.size(); ++i)
    if (tabBtns[i].get() == &button) {
      setSelectedTabIndex(static_cast<int32_t>(i));
      return;
    }
}

void SNSEmojiSelectControl::handleSendBtnTapped() {
  if (auto d = delegate.lock()) d->emojiSelectControlRequestToSend(*this);
}

void SNSEmojiSelectControl::scrollViewDidEndDecelerating(platform::ScrollView& list) {
  double width = list.bounds().size.width;
  // A width of 0 is skipped so there is no division by zero; an offset of 640 on a 320-wide list
  // shows page 2.
  if (width > 0) pageControl->setCurrentPage(static_cast<int64_t>(list.contentOffset().x / width));
}

void SNSEmojiSelectControl::emojiListDidSelectedEmoji(SNSEmojiList&, const SNSEmojiListItem& item) {
  // Both texts come straight from the item; for the built-in lists they are the emoji's text tag
  // and its code tag.
  if (auto d = delegate.lock()) d->emojiSelectControlDidSelectedEmoji(*this, item.textFieldText, item.contentText);
}
void SNSEmojiSelectControl::emojiListDidRequestDelete(SNSEmojiList&) {
  if (auto d = delegate.lock()) d->emojiSelectControlRequestToDelete(*this);
}
void SNSEmojiSelectControl::emojiListDidRequestSendEmoji(SNSEmojiList&, const SNSEmojiListItem& item) {
  if (auto d = delegate.lock()) d->emojiSelectControlRequestToSendEmoji(*this, item.textFieldText, item.contentText);
}
