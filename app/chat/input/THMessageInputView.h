#pragma once
// THMessageInputView: the bar at the bottom of a screen through which the user types text (small
// emoji inserted as "[name]" tags), records voice, sends big emoji and opens the plug-in panel. It
// has four looks (text, voice, emoji, plug-ins), grows with its text (strip 42 up to 101), moves up
// with the system keyboard or its own panels and tells its delegate every frame change. It builds
// no messages: it hands plain text, big-emoji requests ("emoji://send/<package>,<item>"), plug-in
// URIs and record-button touches to its delegate. The chat's input controller and the love
// record's comment bar both use it. Made with create(); main thread only.

#include <memory>
#include <optional>
#include <string>

#include "app/chat/plugins/THInputPluginsView.h"
#include "app/richtext/SNSEmojiSelectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Control;
class Image;
class ImageView;
class Label;
}  // namespace platform

class THMessageInputView;

// Every method is optional (a no-op unless overridden).
class THMessageInputViewDelegate {
 public:
  virtual ~THMessageInputViewDelegate() = default;
  virtual void messageInputViewWillChangeToFrame(THMessageInputView&, const platform::Rect& frame) { (void)frame; }
  virtual void messageInputViewDidSubmitWithText(THMessageInputView&, const std::string& text) { (void)text; }
  virtual void messageInputViewDidInvokePluginURI(THMessageInputView&, const std::string& uri) { (void)uri; }
  virtual void messageInputViewDidRecordBtnTouchDown(THMessageInputView&) {}
  virtual void messageInputViewDidRecordBtnTouchUp(THMessageInputView&) {}
  virtual void messageInputViewDidRecordBtnTouchUpOutside(THMessageInputView&) {}
  virtual void messageInputViewDidRecordBtnMoveOut(THMessageInputView&) {}
  virtual void messageInputViewDidRecordBtnMoveIn(THMessageInputView&) {}
};

class THMessageInputView : public platform::View,
                           public platform::TextViewDelegate,
                           public THInputPluginsViewDelegate,
                           public SNSEmojiSelectControlDelegate {
 public:
  static constexpr const char* kBigEmojiPrefix = "emoji://send/";
  static constexpr const char* kEmojiInstalledNotification = "__THEmojiDownloadCompleteNotification";
  static constexpr int kDefaultMaxTextLength = 1000;
  static constexpr double kWidth = 320, kStripHeight = 42, kPanelHeight = 216;
  // The growing rule: backgrounds between 31 and 90; scrolling from a content height of 95.
  static constexpr double kMinFieldHeight = 31, kMaxFieldHeight = 90, kScrollingContentHeight = 95;
  static constexpr double kAnimationDuration = 0.25;
  // The controls' tags (for the host and the tester).
  static constexpr int64_t kTagTextView = 910, kTagSend = 911, kTagVoice = 912, kTagRecord = 913, kTagEmoji = 914,
                           kTagMore = 915, kTagKeyboard = 916, kTagLargeKeyboard = 917;

  enum class Look { Text, Voice, Emoji, Plugins };

  // The bar as its interface file lays it out, its controls wired to its actions.
  static std::shared_ptr<THMessageInputView> create();
  THMessageInputView();
  ~THMessageInputView() override;

  // --- Controls
  std::shared_ptr<platform::View> textBar;
  std::shared_ptr<platform::ImageView> backgroundImageView, inputBarBgImageView, textFieldBgImageView;
  std::shared_ptr<platform::TextView> textView;
  std::shared_ptr<platform::Label> placeHolderLabel;
  std::shared_ptr<platform::Button> voiceBtn, largeKeyboardBtn, recodeBtn, emBtn, moreBtn, keyboardBtn, sendBtn;
  std::shared_ptr<platform::View> customizedKeyboardView;
  std::shared_ptr<SNSEmojiSelectControl> emojiSelectControl;
  std::shared_ptr<THInputPluginsView> pluginsView;

  // --- State
  bool normalEmojiControl = false;
  // In UTF-16 units; 0 becomes kDefaultMaxTextLength when the bar is added to a view.
  int maxTextLength = 0;
  bool isSystemKeyboardShow = false, isCustomizedKeyboardShow = false;
  bool isAudioMode = false, isMoreMode = false, isEmojiMode = false;
  double textViewContentHeight = 0;
  std::weak_ptr<THMessageInputViewDelegate> delegate;

  std::string placeHolder() const;
  void setPlaceHolder(const std::string& text);
  Look look() const;

  // --- Operations
  void addToView(const std::shared_ptr<platform::View>& view);
  void removeFromSuperview() override;
  void setTextViewText(const std::string& text);
  bool isKeyboardHidden() const;
  void showKeyboard();
  void hideKeyboard();
  double height() const;
  double currentKeyboardHeight() const { return currentKeyboardHeight_; }
  double currentTextBarHeight() const { return currentTextBarHeight_; }
  void setCurrentKeyboardHeight(double height);
  void setCurrentTextBarHeight(double height);
  void refreshViewSizeWithRect(const platform::Rect& rect);
  void adjustComponentsStyleWithSender(const std::shared_ptr<platform::Button>& sender);
  void refreshComponentState();

  // --- Button actions
  void handleKeyboardBtnTapped();
  void handleVoiceBtnTapped();
  void handleEmBtnTapped();
  void handleMoreBtnTapped();
  void handleSendBtnTapped();
  void handleRecordBtnTouchDown();
  void handleRecordBtnTouchUp();
  void handleRecordBtnTouchUpOutside();
  void handleRecordBtnMoveOut();
  void handleRecordBtnMoveIn();

  // --- The text view
  void textViewDidChange(platform::TextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(platform::TextView& textView, platform::TextRange range,
                                                      const std::string& replacement) override;

  // --- The panels
  void inputPluginsViewDidSelectedWithPluginURI(THInputPluginsView& view, const std::string& uri) override;
  void emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl&, const std::string& textFieldText,
                                          const std::string& contentText) override;
  void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&, const std::string& textFieldText,
                                            const std::string& contentText) override;
  void emojiSelectControlRequestToDelete(SNSEmojiSelectControl&) override;
  void emojiSelectControlRequestToSend(SNSEmojiSelectControl&) override;

  // --- Notifications (public for the host and tests that post them by hand)
  void handleKeyboardWillShow(const platform::Notification& notification);
  void handleKeyboardWillHide(const platform::Notification& notification);
  void handleKeyboardSizeWillChange(const platform::Notification& notification);
  void handleEmojiInstallted();

 private:
  void wire();
  void applyLook(Look look, const platform::Button* sender);
  void runGrowingRule();
  void submit(const std::string& text);
  // The tag rule and the return key; answers whether the change may go on.
  bool shouldChangeText(platform::TextRange range, const std::string& replacement);
  void layoutBar();
  void makeEmojiPanel();
  void makePluginsPanel();
  std::shared_ptr<THMessageInputViewDelegate> target() const { return delegate.lock(); }

  double currentKeyboardHeight_ = 0, currentTextBarHeight_ = kStripHeight;
  std::shared_ptr<platform::Image> textInputBgImage_;
  std::shared_ptr<platform::Image> stripImage_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};

// A stand-alone growing text field with the bar's tag deletion and return-key rules.
class THMessageTextField;

class THMessageTextFieldDelegate {
 public:
  virtual ~THMessageTextFieldDelegate() = default;
  virtual void textFieldWillChangeToFrame(THMessageTextField&, const platform::Rect& frame, double duration) {
    (void)frame, (void)duration;
  }
  virtual void textFieldDidReturnWithText(THMessageTextField&, const std::string& text) { (void)text; }
};

class THMessageTextField : public platform::View, public platform::TextViewDelegate {
 public:
  // Made with create() so that its text view reports to it.
  static std::shared_ptr<THMessageTextField> create(const platform::Rect& frame, double maxHeight,
                                                    const std::shared_ptr<platform::Image>& backgroundImage);
  THMessageTextField(const platform::Rect& frame, double maxHeight,
                     const std::shared_ptr<platform::Image>& backgroundImage);

  const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
  void setPlaceHolder(const std::string& text);

  unsigned maxTextLength = 1000;
  std::shared_ptr<platform::Image> bgImage;
  std::shared_ptr<platform::ImageView> bgImageView;
  std::shared_ptr<platform::Label> placeHolderLabel;
  double maxTextFieldHeight = 0, minTextFieldHeight = 0, textViewContentHeight = 0;
  std::weak_ptr<THMessageTextFieldDelegate> delegate;

  void textViewDidChange(platform::TextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(platform::TextView& textView, platform::TextRange range,
                                                      const std::string& replacement) override;

 private:
  std::shared_ptr<platform::TextView> textView_;
};

// The bar's shared rules, for both inputs.
namespace THMessageInputRules {
// The whole "[name]" tag that deleting the closing bracket at the end would remove (only when the
// emoji table knows it), as a range of the text.
std::optional<platform::TextRange> tagToDelete(const std::string& text, platform::TextRange range,
                                               const std::string& replacement);
// The alert of a text over the limit ("最多可以输入%d字，已经超出%d字"); answers whether it showed.
bool alertWhenTooLong(const std::string& text, int64_t maxLength);
}  // namespace THMessageInputRules
