#pragma once
// The older paged emoji keyboard: three tabs (Lumo emoji, "other" emoji, cartoon gifs), each a
// horizontally paged grid of buttons with a page indicator, plus a send button. Its tab buttons
// and send button are handed to it; it builds its pages itself. No screen uses it today.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/richtext/SNSEmojiUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

class SNSEmBtn : public platform::Button {
 public:
  explicit SNSEmBtn(const platform::Rect& frame) : platform::Button(frame) {}
  int32_t mEmType = 0;     // 0 Lumo emoji, 1 other emoji, 2 cartoon gif
  int32_t mEmBtnType = 0;  // 0 an emoji, 1 the delete button
  int32_t mEmIndex = 0;    // 1-based position in its tab's list
};

class SNSEmSelectView;
class SNSEmSelectViewDelegate {
 public:
  virtual ~SNSEmSelectViewDelegate() = default;
  // action: 0 an emoji was chosen, 1 delete, 2 send.
  virtual void emSelectViewDidSelectedEmoji(SNSEmSelectView&, const std::optional<std::string>& text, int32_t emType,
                                            int32_t actionType) {
    (void)text, (void)emType, (void)actionType;
  }
};

class SNSEmSelectView : public platform::View, public platform::ScrollViewDelegate {
 public:
  static constexpr double kPageWidth = 320;
  static constexpr int kPerPage = 23;      // Lumo and other tabs: 3 × 8 slots, the last the delete key
  static constexpr int kCartoonPerPage = 8;  // 2 × 4

  explicit SNSEmSelectView(const platform::Rect& frame) : platform::View(frame) {}

  void loadSelectView();
  void showSelectView(int32_t tab);
  void changeSelectView(const platform::Button& tabButton);
  void clickEmBtn(const SNSEmBtn& button);
  void handleSendBtnTapped();
  void hideSendBtn();
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  std::shared_ptr<platform::Button> mLumoEmBtn, mOtherEmBtn, mCartoonBtn, sendBtn;
  std::weak_ptr<SNSEmSelectViewDelegate> mSelectDelegate;

  struct Tab {
    std::shared_ptr<platform::View> container;
    std::shared_ptr<platform::ScrollView> scrollView;
    std::shared_ptr<platform::PageControl> pageControl;
  };
  const Tab& tab(int32_t i) const { return tabs_[static_cast<size_t>(i)]; }

 private:
  void initialEmScrollView(int32_t tab);
  void bringControlsToFront();

  Tab tabs_[3];
  SNSLumoEmojiList lumo_;
  std::vector<SNSOtherEmoji> other_;
  std::vector<SNSGif> gifs_;
};
