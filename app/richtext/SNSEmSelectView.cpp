/*
 * Builds a three-tab emoji keyboard: tab 0 from the Lumo emoji table, tab 1 from the other emoji
 * table and tab 2 from cartoon gifs, each tab a container holding a paged scroll view of buttons
 * and a page control. loadSelectView must run first, because it fills the three lists that every
 * later build and tap indexes into, then builds and shows tab 0. Tabs 1 and 2 are built the first
 * time their tab button is chosen. Each button records its tab, kind and 1-based index, so a tap
 * can look its text up again in the same lists and pass it to the delegate.
 */
#include "app/richtext/SNSEmSelectView.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"

using platform::Rect;

void SNSEmSelectView::loadSelectView() {
  setUserInteractionEnabled(true);
  SNSLumoEmojiUtil::initialize();
  SNSOtherEmojiUtil::initialize();
  SNSGifUtil::initialize();
  lumo_ = SNSLumoEmojiUtil::allLumoEmojis().value_or(SNSLumoEmojiList{});
  other_ = SNSOtherEmojiUtil::allOtherEmoji();
  gifs_ = SNSGifUtil::allCartoonGif();
  // Only tab 0 is torn down and rebuilt here, so a second load replaces its buttons; the empty Tab
  // lets initialEmScrollView start afresh.
  if (tabs_[0].container) tabs_[0].container->removeFromSuperview();
  tabs_[0] = {};
  initialEmScrollView(0);
  showSelectView(0);
}

void SNSEmSelectView::showSelectView(int32_t tab) {
  if (tab < 0 || tab > 2) return;
  for (int32_t i = 0; i < 3; ++i)
    if (tabs_[i].container) tabs_[i].container->setHidden(i != tab);
}

void SNSEmSelectView::changeSelectView(const platform::Button& tabButton) {
  // Matches the sender by identity; an unknown button gives -1, which showSelectView ignores.
  int32_t tab = &tabButton == mLumoEmBtn.get() ? 0 : &tabButton == mOtherEmBtn.get() ? 1
                : &tabButton == mCartoonBtn.get() ? 2 : -1;
  // loadSelectView builds tab 0, so only tabs 1 and 2 are built here, once each, on first
  // selection.
  if (tab > 0 && !tabs_[tab].container) initialEmScrollView(tab);
  showSelectView(tab);
  for (const auto& b : {mLumoEmBtn, mOtherEmBtn, mCartoonBtn})
    if (b && b->superview().get() == this) bringSubviewToFront(b);
}

void SNSEmSelectView::initialEmScrollView(int32_t t) {
  Tab& tab = tabs_[t];
  tab.container = std::make_shared<platform::View>(bounds());
  tab.container->setBackgroundColor(platform::Color::clear());
  addSubview(tab.container);
  tab.scrollView = std::make_shared<platform::ScrollView>(Rect(0, 0, kPageWidth, 140));
  tab.scrollView->setBackgroundColor(platform::Color::clear());
  tab.scrollView->setPagingEnabled(true);
  tab.scrollView->setShowsHorizontalScrollIndicator(false);
  tab.scrollView->setShowsVerticalScrollIndicator(false);
  tab.scrollView->setDelegate(std::dynamic_pointer_cast<SNSEmSelectView>(shared()));
  tab.container->addSubview(tab.scrollView);
  const auto size = tab.container->bounds().size;
  tab.pageControl = std::make_shared<platform::PageControl>();
  tab.pageControl->setFrame(Rect((size.width - 100) / 2, size.height - 75, 100, 30));
  tab.pageControl->setUserInteractionEnabled(false);
  tab.pageControl->setHidesForSinglePage(true);
  tab.container->addSubview(tab.pageControl);

  // Captures tab by reference; it points into the fixed tabs_ array, so it stays valid while
  // buttons are added.
  auto addButton = [this, &tab, t](Rect frame, int32_t btnType, int32_t index) {
    auto b = std::make_shared<SNSEmBtn>(frame);
    b->mEmType = t;
    b->mEmBtnType = btnType;
    b->mEmIndex = index;
    // The keyboard owns its buttons: they never outlive it.
    b->addTarget(this, [this](const std::shared_ptr<platform::Control>& sender) {
      if (auto em = std::dynamic_pointer_cast<SNSEmBtn>(sender)) clickEmBtn(*em);
    }, platform::ControlEvents::TouchUpInside);
    tab.scrollView->addSubview(b);
    return b;
  };
  int64_t pages = 0;
  if (t == 2) {
    const int64_t count = static_cast<int64_t>(gifs_.size());
    pages = (count + kCartoonPerPage - 1) / kCartoonPerPage;
    for (int64_t i = 0; i < count; ++i) {
      // Eight gifs fit per page, in 4 columns 74 points apart and 2 rows 60 apart; i = 9 gives
      // page 1, slot 1, so x = 320 + 24 + 74 = 418 and y = 10.
      int64_t page = i / kCartoonPerPage, slot = i % kCartoonPerPage;
      auto b = addButton(Rect(page * kPageWidth + 24 + 74 * (slot % 4), 10 + 60 * (slot / 4), 50, 50), 0,
                         static_cast<int32_t>(i + 1));
      b->setImage(gifs_[static_cast<size_t>(i)].image(), platform::ControlState::Normal);
    }
  } else {
    const int64_t count = static_cast<int64_t>(t == 0 ? lumo_.size() : other_.size());
    pages = (count + kPerPage - 1) / kPerPage;
    for (int64_t i = 0; i < count; ++i) {
      // Each page holds 23 emoji in slots 0–22 of a 3 × 8 grid; i = 30 gives page 1, slot 7, so x
      // = 320 + 10 + 266 = 596 and y = 13.
      int64_t page = i / kPerPage, slot = i % kPerPage;
      auto b = addButton(Rect(page * kPageWidth + 10 + 38 * (slot % 8), 13 + 48 * (slot / 8), 28, 35), 0,
                         static_cast<int32_t>(i + 1));
      if (t == 0)
        b->setImage(lumo_[static_cast<size_t>(i)]->image(), platform::ControlState::Normal);
      else
        b->setTitle(other_[static_cast<size_t>(i)].codeName, platform::ControlState::Normal);
    }
    // Each page gets one delete key in slot 23 (column 7, row 2), with index 0 and button type 1,
    // so clickEmBtn sends no text for it; an empty list gives 0 pages and no key.
    for (int64_t page = 0; page < pages; ++page) {
      auto del = addButton(Rect(page * kPageWidth + 10 + 38 * 7, 13 + 48 * 2, 28, 35), 1, 0);
      del->setImage(platform::Image::imageNamed("btn_delete_message.png"), platform::ControlState::Normal);
    }
  }
  tab.scrollView->setContentSize({pages * kPageWidth, 140});
  tab.scrollView->setContentOffset({0, 0});
  tab.pageControl->setNumberOfPages(pages);
  // The new container was added above every other subview, so the handed-in buttons are raised
  // again.
  bringControlsToFront();
}

void SNSEmSelectView::bringControlsToFront() {
  for (const auto& b : {sendBtn, mLumoEmBtn, mOtherEmBtn})
    if (b && b->superview().get() == this) bringSubviewToFront(b);
}

void SNSEmSelectView::clickEmBtn(const SNSEmBtn& button) {
  std::optional<std::string> text;
  if (button.mEmBtnType == 1) {
    TWYN_LOG_INFO("Delete");
  } else {
    // mEmIndex is 1-based; for index 0 (the delete keys) i wraps around, which the check on the
    // next line guards against, and an index past its list leaves text empty.
    size_t i = static_cast<size_t>(button.mEmIndex) - 1;
    if (button.mEmIndex >= 1) {
      if (button.mEmType == 0 && i < lumo_.size()) text = lumo_[i]->emojiTextTag();
      if (button.mEmType == 1 && i < other_.size()) text = other_[i].codeName;
      if (button.mEmType == 2 && i < gifs_.size()) text = gifs_[i].code();
    }
  }
  // A delete tap reaches the delegate with no text and action 1; an emoji tap carries its text and
  // action 0.
  if (auto d = mSelectDelegate.lock()) d->emSelectViewDidSelectedEmoji(*this, text, button.mEmType, button.mEmBtnType);
}

void SNSEmSelectView::handleSendBtnTapped() {
  // Send is action 2, passed with an empty string and tab 0 as fixed values.
  if (auto d = mSelectDelegate.lock()) d->emSelectViewDidSelectedEmoji(*this, std::string(), 0, 2);
}

void SNSEmSelectView::hideSendBtn() {
  if (sendBtn) sendBtn->setHidden(true);
}

void SNSEmSelectView::scrollViewDidScroll(platform::ScrollView& scrollView) {
  // Adds half of a 320-point page before dividing, so the page flips at the midpoint: x = 470
  // gives 630 / 320, page 1, and x = 490 gives page 2. Only the tab that owns this scroll view is
  // updated, and only inside its page range.
  int64_t page = static_cast<int64_t>((scrollView.contentOffset().x + 160) / 320);
  for (auto& tab : tabs_)
    if (tab.scrollView.get() == &scrollView && page >= 0 && page < tab.pageControl->numberOfPages())
      tab.pageControl->setCurrentPage(page);
}
