#pragma once
// THEmojiTabList: the horizontally scrolling strip of the app emoji panel's tabs, 62 × 36 each;
// the selected tab is drawn 64 wide, one point further left, in front of its neighbours.

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

class THEmojiTabList : public platform::ScrollView {
 public:
  static constexpr double kTabWidth = 62, kTabHeight = 36, kSelectedWidth = 64;

  explicit THEmojiTabList(const platform::Rect& frame);

  void addTabBtn(const std::shared_ptr<platform::Button>& button);
  void selectTabBtn(const std::shared_ptr<platform::Button>& button);

  std::vector<std::shared_ptr<platform::Button>> tabButtons;
};
