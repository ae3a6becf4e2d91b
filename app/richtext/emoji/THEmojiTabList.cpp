/*
 * Lays tab buttons out left to right in a scroll view, each one at its index times kTabWidth.
 * Selecting a tab first puts every tab back in its slot and enables it. It then widens the chosen
 * tab, disables it and brings it to the front.
 */
#include "app/richtext/emoji/THEmojiTabList.h"

using platform::Rect;

THEmojiTabList::THEmojiTabList(const Rect& frame) : platform::ScrollView(frame) {
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
}

void THEmojiTabList::addTabBtn(const std::shared_ptr<platform::Button>& button) {
  if (!button) return;
  const double n = static_cast<double>(tabButtons.size());
  button->setFrame(Rect(n * kTabWidth, 0, kTabWidth, kTabHeight));
  tabButtons.push_back(button);
  // The content grows by one tab each time a button is added: the third button (n = 2) sits at x =
  // 124, and the content becomes 186 wide.
  setContentSize({(n + 1) * kTabWidth, 0});
  addSubview(button);
}

void THEmojiTabList::selectTabBtn(const std::shared_ptr<platform::Button>& button) {
  for (size_t i = 0; i < tabButtons.size(); ++i) {
    tabButtons[i]->setFrame(Rect(static_cast<double>(i) * kTabWidth, 0, kTabWidth, kTabHeight));
    tabButtons[i]->setEnabled(true);
  }
  // A null button still resets every tab, so passing null leaves no tab selected.
  if (!button) return;
  const Rect f = button->frame();
  // The frame was just reset to its slot, so x - 1 and width 64 overhang each neighbour by one
  // point.
  button->setFrame(Rect(f.origin.x - 1, 0, kSelectedWidth, kTabHeight));
  button->setEnabled(false);
  bringSubviewToFront(button);
}
