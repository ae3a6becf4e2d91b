/*
 * Builds the chat input bar: a strip holding a text view and buttons, and below it a panel area
 * that holds an emoji picker or a plugins view. The file also holds a stand-alone growing text
 * field and the rules both share for deleting emoji tags and for text that is too long. The bar's
 * look comes from three mode flags, and whether it is raised comes from two flags for the system
 * keyboard and the custom panel. Its height is the strip height, plus the keyboard height only
 * while one of those is showing. layoutBar pins the bar to its superview's bottom and tells the
 * target the new frame before animating. Make the bar with create(), then call addToView, which
 * registers its notification observers; removeFromSuperview drops them.
 */
#include "app/chat/input/THMessageInputView.h"

#include <fmt/format.h>

#include <algorithm>

#include "KynSDK/KSLogger/KynLogger.h"
#include "analytics/EVR.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "app/richtext/emoji/THEmojiSelectControl.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

namespace {

using platform::Rect;

// The side, in points, of every square button in the strip.
constexpr double kMessageInputViewButton = 34;

std::shared_ptr<platform::Button> messageInputViewButton(const Rect& frame, const std::string& image) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setImage(platform::Image::imageNamed(image), platform::ControlState::Normal);
  button->setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);
  return button;
}

// The alert has no delegate and a single button.
void messageInputViewAlert(const std::string& message) {
  auto alert = std::make_shared<platform::AlertView>("提示", message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("确定"));
  alert->show();
}

platform::Font messageInputViewTextFont() { return platform::Font::systemFont(16); }

}  // namespace

// --- Shared rules

std::optional<platform::TextRange> THMessageInputRules::tagToDelete(const std::string& text, platform::TextRange range,
                                                                   const std::string& replacement) {
  // Only a one-character deletion at the very end of the text qualifies. Any typed or pasted text,
  // or a deletion in the middle, falls through to normal editing.
  if (!replacement.empty()) return std::nullopt;
  const int64_t length = platform::Text::utf16Length(text);
  // Lengths are in UTF-16 units, as the text view counts them. For example, "hi[smile]" has length
  // 9, and its backspace range is {8,1}.
  if (length != range.location + 1 || range.length != 1) return std::nullopt;
  if (platform::Text::substring(text, range) != "]") return std::nullopt;
  // The search is backwards, so the last "[" is found. In the example it is at 2, giving tag
  // {2,7}, which is "[smile]".
  auto open = platform::Text::rangeOf(text, "[", platform::Text::kBackwards);
  if (!open.found()) return std::nullopt;
  platform::TextRange tag{open.location, length - open.location};
  // A bracketed run that is not a known emoji name is deleted one character at a time as usual.
  if (!SNSLumoEmojiUtil::hasEmojiWithName(platform::Text::substring(text, tag))) return std::nullopt;
  return tag;
}

// A length equal to the limit passes. For example, with a limit of 140 and 150 units, the alert
// reports 140 and 10, and true tells the caller to drop the send.
bool THMessageInputRules::alertWhenTooLong(const std::string& text, int64_t maxLength) {
  const int64_t length = platform::Text::utf16Length(text);
  if (length <= maxLength) return false;
  messageInputViewAlert(fmt::format("最多可以输入{}字，已经超出{}字", maxLength, length - maxLength));
  return true;
}

// --- The bar

THMessageInputView::THMessageInputView() : platform::View(Rect(0, 0, kWidth, kStripHeight)) {
  // The background fills the whole bar and stretches with it, so it also sits behind the panel
  // area.
  backgroundImageView = std::make_shared<platform::ImageView>(bounds());
  backgroundImageView->setImage(platform::Image::imageNamed("input_bar_bg.png"));
  backgroundImageView->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth |
                                           platform::ViewAutoresizing::FlexibleHeight);
  addSubview(backgroundImageView);

  // The strip sits at the top of the bar. The panel area is placed just below it, so raising the
  // bar's height reveals the panel.
  textBar = std::make_shared<platform::View>(Rect(0, 0, kWidth, kStripHeight));
  textBar->setBackgroundColor(platform::Color::clear());
  addSubview(textBar);
  inputBarBgImageView = std::make_shared<platform::ImageView>(textBar->bounds());
  inputBarBgImageView->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth |
                                           platform::ViewAutoresizing::FlexibleHeight);
  textBar->addSubview(inputBarBgImageView);

  const double b = kMessageInputViewButton;
  // The voice button and the large keyboard button share one frame, and the code shows at most one
  // of them at a time.
  voiceBtn = messageInputViewButton(Rect(3, 4, b, b), "input_voice.png");
  largeKeyboardBtn = messageInputViewButton(Rect(3, 4, b, b), "input_keyboard.png");
  emBtn = messageInputViewButton(Rect(203, 4, b, b), "input_emoji.png");
  moreBtn = messageInputViewButton(Rect(240, 4, b, b), "input_more.png");
  // Shares the emoji button's frame; applyLook moves it onto whichever of the emoji or more
  // buttons it replaces.
  keyboardBtn = messageInputViewButton(Rect(203, 4, b, b), "input_keyboard.png");
  sendBtn = std::make_shared<platform::Button>(Rect(277, 5, 40, 31));
  sendBtn->setBackgroundImage(platform::Image::imageNamed("input_send.png"), platform::ControlState::Normal);
  sendBtn->setTitle(std::string("发送"), platform::ControlState::Normal);
  sendBtn->setTitleColor(platform::Color::white(1), platform::ControlState::Normal);
  sendBtn->setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);

  // The text view is inset 1 point inside its field background, and runGrowingRule keeps that
  // inset when it resizes both.
  textFieldBgImageView = std::make_shared<platform::ImageView>(Rect(40, 5, 160, kMinFieldHeight));
  textView = std::make_shared<platform::TextView>(Rect(41, 6, 158, kMinFieldHeight - 2));
  textView->setFont(messageInputViewTextFont());
  textView->setBackgroundColor(platform::Color::clear());
  textView->setReturnKeyType(platform::ReturnKeyType::Send);
  placeHolderLabel = std::make_shared<platform::Label>(Rect(49, 5, 150, kMinFieldHeight));
  placeHolderLabel->setFont(messageInputViewTextFont());
  placeHolderLabel->setTextColor(platform::Color::white(0.7));
  placeHolderLabel->setBackgroundColor(platform::Color::clear());
  placeHolderLabel->setUserInteractionEnabled(false);

  // Uses the text field's frame; the voice look hides the field and shows this button in its
  // place.
  recodeBtn = std::make_shared<platform::Button>(Rect(40, 5, 160, kMinFieldHeight));
  recodeBtn->setBackgroundImage(platform::Image::imageNamed("input_record.png"), platform::ControlState::Normal);
  recodeBtn->setBackgroundImage(platform::Image::imageNamed("input_record_on.png"),
                                platform::ControlState::Highlighted);
  recodeBtn->setTitle(std::string("按住 说话"), platform::ControlState::Normal);
  recodeBtn->setTitle(std::string("松开 结束"), platform::ControlState::Highlighted);
  recodeBtn->setTitleColor(platform::Color::white(0.3), platform::ControlState::Normal);
  recodeBtn->setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);

  textView->setTag(kTagTextView);
  sendBtn->setTag(kTagSend);
  voiceBtn->setTag(kTagVoice);
  recodeBtn->setTag(kTagRecord);
  emBtn->setTag(kTagEmoji);
  moreBtn->setTag(kTagMore);
  keyboardBtn->setTag(kTagKeyboard);
  largeKeyboardBtn->setTag(kTagLargeKeyboard);
  // Order sets stacking: the placeholder lies above the text view, and the buttons lie above both.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           textFieldBgImageView, textView, placeHolderLabel, recodeBtn, voiceBtn, largeKeyboardBtn, emBtn, moreBtn,
           keyboardBtn, sendBtn}) {
    textBar->addSubview(v);
  }

  customizedKeyboardView = std::make_shared<platform::View>(Rect(0, kStripHeight, kWidth, kPanelHeight));
  customizedKeyboardView->setBackgroundColor(platform::Color::clear());
  addSubview(customizedKeyboardView);
}

THMessageInputView::~THMessageInputView() = default;

// Wiring needs weak_from_this, which is empty inside the constructor, so it runs only after
// make_shared.
std::shared_ptr<THMessageInputView> THMessageInputView::create() {
  auto bar = std::make_shared<THMessageInputView>();
  bar->wire();
  return bar;
}

void THMessageInputView::wire() {
  // Every action holds only a weak pointer, so button closures do not keep the bar alive.
  std::weak_ptr<THMessageInputView> weak = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  auto on = [this, weak](const std::shared_ptr<platform::Button>& button, void (THMessageInputView::*action)(),
                         uint32_t events) {
    button->addTarget(
        this,
        [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        events);
  };
  using E = platform::ControlEvents;
  on(keyboardBtn, &THMessageInputView::handleKeyboardBtnTapped, E::TouchUpInside);
  on(largeKeyboardBtn, &THMessageInputView::handleKeyboardBtnTapped, E::TouchUpInside);
  on(voiceBtn, &THMessageInputView::handleVoiceBtnTapped, E::TouchUpInside);
  on(emBtn, &THMessageInputView::handleEmBtnTapped, E::TouchUpInside);
  on(moreBtn, &THMessageInputView::handleMoreBtnTapped, E::TouchUpInside);
  on(sendBtn, &THMessageInputView::handleSendBtnTapped, E::TouchUpInside);
  on(recodeBtn, &THMessageInputView::handleRecordBtnTouchDown, E::TouchDown);
  on(recodeBtn, &THMessageInputView::handleRecordBtnTouchUp, E::TouchUpInside);
  on(recodeBtn, &THMessageInputView::handleRecordBtnTouchUpOutside, E::TouchUpOutside);
  on(recodeBtn, &THMessageInputView::handleRecordBtnMoveOut, E::TouchDragExit);
  on(recodeBtn, &THMessageInputView::handleRecordBtnMoveIn, E::TouchDragEnter);
  // The bar acts as its own text view delegate for change and replacement callbacks.
  std::shared_ptr<platform::TextViewDelegate> self = weak.lock();
  textView->setDelegate(self);
}

std::string THMessageInputView::placeHolder() const { return placeHolderLabel->text(); }
void THMessageInputView::setPlaceHolder(const std::string& text) { placeHolderLabel->setText(text); }

// The flags are checked in this order; applyLook clears all three before setting one.
THMessageInputView::Look THMessageInputView::look() const {
  if (isAudioMode) return Look::Voice;
  if (isEmojiMode) return Look::Emoji;
  if (isMoreMode) return Look::Plugins;
  return Look::Text;
}

void THMessageInputView::addToView(const std::shared_ptr<platform::View>& view) {
  if (!view) return;
  std::weak_ptr<THMessageInputView> weak = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  auto& center = platform::NotificationCenter::defaultCenter();
  // Earlier observers are dropped, so adding the bar again does not register them twice.
  observers_.clear();
  observers_.push_back(center.addObserverForName(kEmojiInstalledNotification, platform::Value(),
                                                 [weak](const platform::Notification&) {
                                                   if (auto self = weak.lock()) self->handleEmojiInstallted();
                                                 }));
  // The stretchable images are made only on the first add.
  if (!textInputBgImage_) {
    if (auto image = platform::Image::imageNamed("input_field_bg.png")) textInputBgImage_ = image->stretchableImage(100, 10);
    if (auto image = platform::Image::imageNamed("input_strip_bg.png")) stripImage_ = image->stretchableImage(10, 10);
    textFieldBgImageView->setImage(textInputBgImage_);
    inputBarBgImageView->setImage(stripImage_);
  }
  // A limit of 0 means unset, and the default is used.
  if (maxTextLength == 0) maxTextLength = kDefaultMaxTextLength;
  keyboardBtn->setHidden(true);
  largeKeyboardBtn->setHidden(true);
  recodeBtn->setHidden(true);
  sendBtn->setHidden(true);
  voiceBtn->setHidden(false);
  auto observe = [&](const char* name, void (THMessageInputView::*handler)(const platform::Notification&)) {
    observers_.push_back(center.addObserverForName(name, platform::Value(),
                                                   [weak, handler](const platform::Notification& n) {
                                                     if (auto self = weak.lock()) ((*self).*handler)(n);
                                                   }));
  };
  observe(platform::Keyboard::kWillShowNotification, &THMessageInputView::handleKeyboardWillShow);
  observe(platform::Keyboard::kWillHideNotification, &THMessageInputView::handleKeyboardWillHide);
  observe(platform::Keyboard::kDidChangeFrameNotification, &THMessageInputView::handleKeyboardSizeWillChange);

  isSystemKeyboardShow = isCustomizedKeyboardShow = false;
  textView->setContentInset(platform::EdgeInsets{-2.5, 0, 0, 0});
  textViewContentHeight = 0;
  // Both start at the strip height; the keyboard height counts only once a keyboard or panel is
  // showing.
  currentTextBarHeight_ = currentKeyboardHeight_ = textBar->frame().size.height;
  const Rect area = view->bounds();
  // Both show flags were just cleared, so height() is the strip height and the bar sits at the
  // bottom.
  setFrame(Rect(0, area.size.height - height(), area.size.width, height()));
  setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);
  view->addSubview(std::static_pointer_cast<platform::View>(shared_from_this()));
  // Brings the field to its minimum height and the buttons in line with the text.
  runGrowingRule();
}

void THMessageInputView::removeFromSuperview() {
  // Observers go first, so no notification can lay out a bar that is detached.
  observers_.clear();
  platform::View::removeFromSuperview();
}

void THMessageInputView::setTextViewText(const std::string& text) {
  textView->setText(text);
  // Runs the growing rule so the height and buttons follow text set from code.
  runGrowingRule();
}

bool THMessageInputView::isKeyboardHidden() const { return !isSystemKeyboardShow && !isCustomizedKeyboardShow; }

// The show flags are not set here; the keyboard's will-show notification sets them.
void THMessageInputView::showKeyboard() {
  textView->becomeFirstResponder();
  largeKeyboardBtn->setHidden(true);
  const bool hasText = !textView->text().empty();
  sendBtn->setHidden(!hasText);
  voiceBtn->setHidden(hasText);
}

void THMessageInputView::hideKeyboard() {
  // Leaving a panel restores the text look without tracking an event.
  if (isCustomizedKeyboardShow) applyLook(Look::Text, nullptr);
  isSystemKeyboardShow = isCustomizedKeyboardShow = false;
  // Resigning makes the system send the will-hide notification, whose handler relays out the bar.
  // Otherwise no notification comes, so the relayout happens here.
  if (textView->isFirstResponder()) {
    textView->resignFirstResponder();
  } else {
    // Back at the bottom; the panel's height goes with it, so that the next keyboard or panel
    // moves the bar up again.
    if (currentKeyboardHeight_ != 0) {
      // setCurrentKeyboardHeight already relays out; when the height is already 0, layoutBar is
      // called directly.
      setCurrentKeyboardHeight(0);
    } else {
      layoutBar();
    }
  }
  const bool hasText = !textView->text().empty();
  // With empty text, voice mode shows the large keyboard button, and any other mode shows the
  // voice button.
  if (!hasText) {
    sendBtn->setHidden(true);
    voiceBtn->setHidden(isAudioMode);
    largeKeyboardBtn->setHidden(!isAudioMode);
  } else {
    sendBtn->setHidden(false);
    voiceBtn->setHidden(true);
    largeKeyboardBtn->setHidden(true);
  }
}

double THMessageInputView::height() const {
  // For example, a 44-point strip with a 216-point keyboard gives 260 while either is showing, and
  // 44 once both flags are false.
  return currentTextBarHeight_ + (isSystemKeyboardShow || isCustomizedKeyboardShow ? currentKeyboardHeight_ : 0);
}

void THMessageInputView::setCurrentKeyboardHeight(double h) {
  // Equal heights do nothing, so callers that need a relayout anyway call layoutBar themselves.
  if (h == currentKeyboardHeight_) return;
  currentKeyboardHeight_ = h;
  layoutBar();
}

void THMessageInputView::setCurrentTextBarHeight(double h) {
  if (h == currentTextBarHeight_) return;
  currentTextBarHeight_ = h;
  // Without a superview the new height waits for the next layout.
  if (superview()) layoutBar();
}

void THMessageInputView::layoutBar() {
  auto parent = superview();
  // Without a superview the bar keeps its current bottom edge.
  const double superHeight = parent ? parent->bounds().size.height : frame().origin.y + frame().size.height;
  refreshViewSizeWithRect(Rect(frame().origin.x, superHeight - height(), frame().size.width, height()));
}

void THMessageInputView::refreshViewSizeWithRect(const Rect& rect) {
  // The target learns the final frame before the animation starts.
  if (auto d = target()) d->messageInputViewWillChangeToFrame(*this, rect);
  std::weak_ptr<THMessageInputView> weak = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  // The strip height is captured now, so the animation uses the value at call time.
  const double strip = currentTextBarHeight_;
  platform::View::animateWithDuration(
      kAnimationDuration, 0, platform::ViewAnimationOptions::BeginFromCurrentState,
      [weak, rect, strip] {
        auto self = weak.lock();
        if (!self) return;
        self->setFrame(rect);
        self->textBar->setFrame(Rect(0, 0, rect.size.width, strip));
        // The panel keeps its own height and only moves to just below the strip. Showing it
        // depends on the bar's height.
        self->customizedKeyboardView->setFrame(
            Rect(0, strip, rect.size.width, self->customizedKeyboardView->frame().size.height));
      },
      nullptr);
}

void THMessageInputView::adjustComponentsStyleWithSender(const std::shared_ptr<platform::Button>& sender) {
  Look look = Look::Text;
  // Any other sender, including null, gives the text look.
  if (sender == voiceBtn) look = Look::Voice;
  else if (sender == emBtn) look = Look::Emoji;
  else if (sender == moreBtn) look = Look::Plugins;
  applyLook(look, sender.get());
}

void THMessageInputView::applyLook(Look look, const platform::Button* sender) {
  // Everything is unhidden first, and each case then hides what its look does not use.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           keyboardBtn, largeKeyboardBtn, emBtn, moreBtn, voiceBtn, recodeBtn, sendBtn, textView,
           textFieldBgImageView}) {
    v->setHidden(false);
  }
  isAudioMode = isEmojiMode = isMoreMode = false;
  const bool hasText = !textView->text().empty();
  // Each look sets its event, but the event is tracked only for a button-driven change.
  const char* event = "twynwords.words";
  switch (look) {
    case Look::Text:
      keyboardBtn->setHidden(true);
      largeKeyboardBtn->setHidden(true);
      voiceBtn->setHidden(hasText);
      recodeBtn->setHidden(true);
      sendBtn->setHidden(!hasText);
      break;
    // The voice look hides the text field and its background, which leaves the record button in
    // their place.
    case Look::Voice:
      keyboardBtn->setHidden(true);
      voiceBtn->setHidden(true);
      sendBtn->setHidden(true);
      textView->setHidden(true);
      textFieldBgImageView->setHidden(true);
      isAudioMode = true;
      event = "twynwords.voice";
      break;
    case Look::Emoji:
      // The keyboard button takes the emoji button's place so the user can switch back.
      keyboardBtn->setFrame(emBtn->frame());
      largeKeyboardBtn->setHidden(true);
      emBtn->setHidden(true);
      voiceBtn->setHidden(true);
      recodeBtn->setHidden(true);
      // Built on first use, then shown while the plugins view is hidden.
      makeEmojiPanel();
      if (emojiSelectControl) emojiSelectControl->setHidden(false);
      if (pluginsView) pluginsView->setHidden(true);
      isEmojiMode = true;
      event = "twynwords.emotion";
      break;
    case Look::Plugins:
      keyboardBtn->setFrame(moreBtn->frame());
      largeKeyboardBtn->setHidden(true);
      moreBtn->setHidden(true);
      voiceBtn->setHidden(true);
      recodeBtn->setHidden(true);
      makePluginsPanel();
      if (emojiSelectControl) emojiSelectControl->setHidden(true);
      // Made just above, so it is never null here; it is reset each time it is shown.
      pluginsView->setHidden(false);
      pluginsView->reset();
      isMoreMode = true;
      event = "twynwords.app";
      break;
  }
  // The placeholder shows only for empty text outside the voice look.
  placeHolderLabel->setHidden(hasText || look == Look::Voice);
  if (sender) EVR::trackCustomEvent(std::string(event), platform::Value());
}

void THMessageInputView::makeEmojiPanel() {
  // Built once; handleEmojiInstallted discards it so it is rebuilt.
  if (emojiSelectControl) return;
  const Rect area(0, 0, customizedKeyboardView->bounds().size.width, customizedKeyboardView->bounds().size.height);
  std::weak_ptr<THMessageInputView> weak = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  // normalEmojiControl chooses the base picker class over THEmojiSelectControl.
  if (normalEmojiControl) {
    emojiSelectControl = std::make_shared<SNSEmojiSelectControl>(area);
    emojiSelectControl->delegate = weak;
    emojiSelectControl->bootstrap();
  } else {
    auto panel = std::make_shared<THEmojiSelectControl>(area);
    panel->delegate = weak;
    panel->bootstrap();
    emojiSelectControl = panel;
  }
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  // Only when the owner's sex() is 2 does the picker open on tab 1.
  if (owner && owner->sex() == 2) emojiSelectControl->setSelectedTabIndex(1);
  customizedKeyboardView->addSubview(emojiSelectControl);
}

void THMessageInputView::makePluginsPanel() {
  // Built once and reused.
  if (pluginsView) return;
  pluginsView = THInputPluginsView::create();
  pluginsView->setFrame(
      Rect(0, 0, customizedKeyboardView->bounds().size.width, customizedKeyboardView->bounds().size.height));
  pluginsView->delegate = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  customizedKeyboardView->addSubview(pluginsView);
}

void THMessageInputView::refreshComponentState() {
  // Returns the strip to the text-look buttons without touching the mode flags or the height.
  keyboardBtn->setHidden(true);
  largeKeyboardBtn->setHidden(true);
  emBtn->setHidden(false);
  moreBtn->setHidden(false);
  recodeBtn->setHidden(true);
  textView->setHidden(false);
  textFieldBgImageView->setHidden(false);
  const bool hasText = !textView->text().empty();
  voiceBtn->setHidden(hasText);
  sendBtn->setHidden(!hasText);
}

// --- Buttons

void THMessageInputView::handleKeyboardBtnTapped() {
  // Becoming first responder brings the will-show notification, which sets the keyboard height.
  isSystemKeyboardShow = true;
  isCustomizedKeyboardShow = false;
  applyLook(Look::Text, keyboardBtn.get());
  textView->becomeFirstResponder();
}

void THMessageInputView::handleVoiceBtnTapped() {
  isSystemKeyboardShow = isCustomizedKeyboardShow = false;
  applyLook(Look::Voice, voiceBtn.get());
  textView->resignFirstResponder();
  // setCurrentKeyboardHeight does nothing when the height is already 0, and layoutBar still runs
  // so the flags that were just cleared shrink the bar.
  setCurrentKeyboardHeight(0);
  layoutBar();
}

void THMessageInputView::handleEmBtnTapped() {
  isSystemKeyboardShow = false;
  isCustomizedKeyboardShow = true;
  applyLook(Look::Emoji, emBtn.get());
  textView->resignFirstResponder();
  // The panel's own height stands in for the keyboard height, so the bar rises to show the panel.
  setCurrentKeyboardHeight(customizedKeyboardView->frame().size.height);
}

void THMessageInputView::handleMoreBtnTapped() {
  isSystemKeyboardShow = false;
  isCustomizedKeyboardShow = true;
  applyLook(Look::Plugins, moreBtn.get());
  textView->resignFirstResponder();
  setCurrentKeyboardHeight(customizedKeyboardView->frame().size.height);
}

void THMessageInputView::submit(const std::string& text) {
  // Nothing is sent when there is no target.
  if (auto d = target()) d->messageInputViewDidSubmitWithText(*this, text);
}

void THMessageInputView::handleSendBtnTapped() {
  const std::string text = textView->text();
  if (text.empty()) return;
  // Too-long text stays in the field after the alert.
  if (THMessageInputRules::alertWhenTooLong(text, maxTextLength)) return;
  submit(text);
  setTextViewText("");
  // With both keyboards down, the strip goes back to the voice button.
  if (isKeyboardHidden()) {
    sendBtn->setHidden(true);
    keyboardBtn->setHidden(true);
    voiceBtn->setHidden(false);
  }
}

void THMessageInputView::handleRecordBtnTouchDown() {
  // The record button only forwards its touches to the target; recording happens elsewhere.
  if (auto d = target()) d->messageInputViewDidRecordBtnTouchDown(*this);
}
void THMessageInputView::handleRecordBtnTouchUp() {
  if (auto d = target()) d->messageInputViewDidRecordBtnTouchUp(*this);
}
void THMessageInputView::handleRecordBtnTouchUpOutside() {
  if (auto d = target()) d->messageInputViewDidRecordBtnTouchUpOutside(*this);
}
void THMessageInputView::handleRecordBtnMoveOut() {
  if (auto d = target()) d->messageInputViewDidRecordBtnMoveOut(*this);
}
void THMessageInputView::handleRecordBtnMoveIn() {
  if (auto d = target()) d->messageInputViewDidRecordBtnMoveIn(*this);
}

// --- Keyboard and packages

void THMessageInputView::handleKeyboardWillShow(const platform::Notification& notification) {
  // Switching from a panel to the system keyboard clears the panel flag and returns to the text
  // look.
  isSystemKeyboardShow = true;
  isCustomizedKeyboardShow = false;
  applyLook(Look::Text, nullptr);
  // The strip is 13 points taller than the text view.
  setCurrentTextBarHeight(textView->frame().size.height + 13);
  // A missing or unreadable end frame leaves the height as it was.
  auto end = platform::Keyboard::rectFromString(notification.userInfo[platform::Keyboard::kFrameEndUserInfoKey].string());
  if (end) {
    // Laid out even when the height is the one kept from before (the bar was at the bottom).
    if (end->size.height == currentKeyboardHeight_) layoutBar();
    setCurrentKeyboardHeight(end->size.height);
  }
}

void THMessageInputView::handleKeyboardSizeWillChange(const platform::Notification& notification) {
  // Frame changes are ignored while a panel, or nothing, is showing.
  if (!isSystemKeyboardShow) return;
  auto end = platform::Keyboard::rectFromString(notification.userInfo[platform::Keyboard::kFrameEndUserInfoKey].string());
  if (end) setCurrentKeyboardHeight(end->size.height);
}

void THMessageInputView::handleKeyboardWillHide(const platform::Notification&) {
  isSystemKeyboardShow = false;
  // When a panel replaced the keyboard, its height stays.
  if (!isCustomizedKeyboardShow) {
    if (currentKeyboardHeight_ != 0) setCurrentKeyboardHeight(0);
    else layoutBar();
  }
  // Typed text keeps the placeholder hidden whatever the look.
  if (textView->text().empty()) placeHolderLabel->setHidden(isAudioMode);
}

void THMessageInputView::handleEmojiInstallted() {
  // The old picker is removed so that makeEmojiPanel builds a new one.
  if (emojiSelectControl) {
    emojiSelectControl->removeFromSuperview();
    emojiSelectControl.reset();
  }
  // This also switches the bar to the emoji look and raises the panel.
  handleEmBtnTapped();
}

// --- Growing and editing

void THMessageInputView::textViewDidChange(platform::TextView&) { runGrowingRule(); }

// Button visibility is refreshed on every call, even when the height does not change.
void THMessageInputView::runGrowingRule() {
  double h = textView->contentSize().height;
  if (textView->text().empty()) {
    // The voice button belongs to the text look (the other looks hide it).
    placeHolderLabel->setHidden(isAudioMode);
    voiceBtn->setHidden(look() != Look::Text);
    sendBtn->setHidden(true);
    // Empty text snaps to the minimum height, whatever contentSize reports.
    h = kMinFieldHeight;
  } else {
    sendBtn->setHidden(false);
    voiceBtn->setHidden(true);
    placeHolderLabel->setHidden(true);
  }
  // An unchanged content height skips the resize.
  if (h == textViewContentHeight) return;
  // Scrolling starts only once the content reaches kScrollingContentHeight.
  const bool scrolls = h >= kScrollingContentHeight;
  textView->setScrollEnabled(scrolls);
  textView->setShowsVerticalScrollIndicator(scrolls);
  textViewContentHeight = h;
  // For example, with a 36 minimum and 84 maximum, content of 60 gives 55, and content of 120
  // stops at 84.
  const double H = std::clamp(h - 5, kMinFieldHeight, kMaxFieldHeight);
  std::weak_ptr<THMessageInputView> weak = std::dynamic_pointer_cast<THMessageInputView>(weak_from_this().lock());
  platform::View::animateWithDuration(
      kAnimationDuration, 0, platform::ViewAnimationOptions::BeginFromCurrentState,
      [weak, H] {
        auto self = weak.lock();
        if (!self) return;
        const Rect bg = self->textFieldBgImageView->frame();
        // The field background stays at y 5 and the text view sits 1 point inside it.
        self->textFieldBgImageView->setFrame(Rect(bg.origin.x, 5, bg.size.width, H));
        self->textView->setFrame(Rect(bg.origin.x + 1, 6, bg.size.width - 2, H - 2));
      },
      nullptr);
  // The strip follows the text view, and setCurrentTextBarHeight relays out the bar only when the
  // value changes.
  setCurrentTextBarHeight(textView->frame().size.height + 13);
}

bool THMessageInputView::textViewShouldChangeTextInRangeReplacementText(platform::TextView&, platform::TextRange range,
                                                                        const std::string& replacement) {
  return shouldChangeText(range, replacement);
}

bool THMessageInputView::shouldChangeText(platform::TextRange range, const std::string& replacement) {
  const std::string text = textView->text();
  // A tag deletion rewrites the text itself, and false stops the text view's own one-character
  // delete.
  if (auto tag = THMessageInputRules::tagToDelete(text, range, replacement)) {
    const std::string name = platform::Text::substring(text, *tag);
    KynLogger::instance()->log(3, __FILE__, __func__, __LINE__, "remove em: {}", name);
    setTextViewText(platform::Text::replacing(text, *tag, ""));
    return false;
  }
  // Only a lone newline, such as the return key, sends; longer replacements that contain one are
  // inserted.
  if (replacement == "\n") {
    if (THMessageInputRules::alertWhenTooLong(text, maxTextLength)) return false;
    submit(text);
    setTextViewText("");
    // False keeps the newline out of the field.
    return false;
  }
  return true;
}

// --- The panels

void THMessageInputView::inputPluginsViewDidSelectedWithPluginURI(THInputPluginsView&, const std::string& uri) {
  // Plugin selections pass straight to the target.
  if (auto d = target()) d->messageInputViewDidInvokePluginURI(*this, uri);
}

void THMessageInputView::emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl&, const std::string& textFieldText,
                                                            const std::string&) {
  // The emoji text is appended at the end, not at the cursor, and the view scrolls to the end.
  setTextViewText(textView->text() + textFieldText);
  textView->scrollRangeToVisible(platform::TextRange{platform::Text::utf16Length(textView->text()), 0});
}

void THMessageInputView::emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&,
                                                              const std::string& textFieldText, const std::string&) {
  // A big emoji is sent at once, marked by the prefix, without touching the field.
  submit(kBigEmojiPrefix + textFieldText);
}

void THMessageInputView::emojiSelectControlRequestToDelete(SNSEmojiSelectControl&) {
  const std::string text = textView->text();
  // Empty text has nothing to delete.
  if (text.empty()) return;
  const platform::TextRange last = platform::Text::lastComposedCharacter(text);
  // Deleting through shouldChangeText lets a trailing "]" remove its whole tag; that path sets the
  // text itself and returns false.
  if (shouldChangeText(last, "")) textView->setText(platform::Text::replacing(text, last, ""));
  runGrowingRule();
}

void THMessageInputView::emojiSelectControlRequestToSend(SNSEmojiSelectControl&) {
  const std::string text = textView->text();
  // Only text strictly under the limit is sent; otherwise the alert shows.
  if (platform::Text::utf16Length(text) < maxTextLength) {
    submit(text);
    setTextViewText("");
    return;
  }
  messageInputViewAlert(fmt::format("已经达到最大字数限制{}字", maxTextLength));
}

// --- The stand-alone field

THMessageTextField::THMessageTextField(const Rect& frame, double maxHeight,
                                       const std::shared_ptr<platform::Image>& backgroundImage)
    : platform::View(frame) {
  // The starting frame height is the minimum the field shrinks back to.
  minTextFieldHeight = frame.size.height;
  maxTextFieldHeight = maxHeight;
  using A = platform::ViewAutoresizing;
  if (backgroundImage) {
    // The caps are half the image's size, so only its middle stretches.
    bgImage = backgroundImage->stretchableImage(static_cast<int>(backgroundImage->size().width / 2),
                                                static_cast<int>(backgroundImage->size().height / 2));
  }
  bgImageView = std::make_shared<platform::ImageView>(Rect(0, 0, frame.size.width, frame.size.height));
  bgImageView->setImage(bgImage);
  bgImageView->setAutoresizingMask(A::FlexibleLeftMargin | A::FlexibleRightMargin | A::FlexibleWidth |
                                   A::FlexibleTopMargin | A::FlexibleHeight);
  addSubview(bgImageView);
  // The text view is inset 2 points on each side of the background.
  textView_ = std::make_shared<platform::TextView>(Rect(2, 0, frame.size.width - 4, frame.size.height));
  textView_->setFont(platform::Font::systemFont(15));
  textView_->setTextColor(platform::Color::black());
  textView_->setBackgroundColor(platform::Color::clear());
  textView_->setAutoresizingMask(A::FlexibleLeftMargin | A::FlexibleRightMargin | A::FlexibleWidth |
                                 A::FlexibleTopMargin | A::FlexibleHeight | A::FlexibleBottomMargin);
  addSubview(textView_);
  Rect label = textView_->frame();
  // The placeholder sits 8 points right of the text view's frame.
  label.origin.x += 8;
  placeHolderLabel = std::make_shared<platform::Label>(label);
  placeHolderLabel->setFont(platform::Font::systemFont(15));
  placeHolderLabel->setTextColor(platform::Color::white(0.6));
  placeHolderLabel->setBackgroundColor(platform::Color::clear());
  placeHolderLabel->setUserInteractionEnabled(false);
  addSubview(placeHolderLabel);
}

std::shared_ptr<THMessageTextField> THMessageTextField::create(const Rect& frame, double maxHeight,
                                                               const std::shared_ptr<platform::Image>& backgroundImage) {
  auto field = std::make_shared<THMessageTextField>(frame, maxHeight, backgroundImage);
  // Set after make_shared so the field can be its own text view delegate.
  field->textView_->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(field));
  return field;
}

void THMessageTextField::setPlaceHolder(const std::string& text) { placeHolderLabel->setText(text); }

void THMessageTextField::textViewDidChange(platform::TextView&) {
  const bool empty = textView_->text().empty();
  // Empty text snaps to the starting height.
  const double h = empty ? minTextFieldHeight : textView_->contentSize().height;
  placeHolderLabel->setHidden(!empty);
  if (h == textViewContentHeight) return;
  // Scrolling starts 5 points past the maximum. For example, with a 30 minimum and 80 maximum,
  // content of 50 gives 45 and does not scroll, while content of 100 stops at 80 and scrolls.
  const bool scrolls = h >= maxTextFieldHeight + 5;
  textView_->setScrollEnabled(scrolls);
  textView_->setShowsVerticalScrollIndicator(scrolls);
  textViewContentHeight = h;
  // The upper bound is raised to the minimum when smaller, so a maximum below the starting height
  // keeps the field at that height.
  const double newHeight = std::clamp(h - 5, minTextFieldHeight, std::max(minTextFieldHeight, maxTextFieldHeight));
  const Rect next(frame().origin.x, frame().origin.y, frame().size.width, newHeight);
  // The delegate is told the final frame and the same 0.25 duration before the animation starts.
  if (auto d = delegate.lock()) d->textFieldWillChangeToFrame(*this, next, 0.25);
  std::weak_ptr<THMessageTextField> weak = std::dynamic_pointer_cast<THMessageTextField>(weak_from_this().lock());
  platform::View::animateWithDuration(
      0.25, 0, platform::ViewAnimationOptions::BeginFromCurrentState,
      [weak, next] {
        if (auto self = weak.lock()) self->setFrame(next);
      },
      nullptr);
}

bool THMessageTextField::textViewShouldChangeTextInRangeReplacementText(platform::TextView&, platform::TextRange range,
                                                                        const std::string& replacement) {
  const std::string text = textView_->text();
  // Uses the same tag rule as the bar. The text is set from code, so the resize is run by hand.
  if (auto tag = THMessageInputRules::tagToDelete(text, range, replacement)) {
    KynLogger::instance()->log(3, __FILE__, __func__, __LINE__, "remove em: {}", platform::Text::substring(text, *tag));
    textView_->setText(platform::Text::replacing(text, *tag, ""));
    textViewDidChange(*textView_);
    return false;
  }
  if (replacement == "\n") {
    if (THMessageInputRules::alertWhenTooLong(text, maxTextLength)) return false;
    // The text goes to the delegate, and the field is then cleared and shrunk.
    if (auto d = delegate.lock()) d->textFieldDidReturnWithText(*this, text);
    textView_->setText("");
    textViewDidChange(*textView_);
    return false;
  }
  return true;
}
