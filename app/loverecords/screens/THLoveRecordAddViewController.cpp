/*
 * Builds and runs the compose screen for a new love record: either a diary (text plus a small
 * emoji or one big emoji) or photos with text. loadView lays out the bar, the text area, the
 * toolbar and one shared panel rectangle, in which the small-emoji panel, the photo strip, the
 * big-emoji picker and the big-emoji preview are stacked; setSelectViewShowMode shows one of them.
 * viewDidLoad wires the delegates and observers, and arguments that arrive later through
 * launchWithObject are applied at once. clickAddLoveRecord validates the input, waits for photo
 * files when needed, saves the record, hands it to THLoveRecordsSubmit and pops the screen.
 */
#include "app/loverecords/screens/THLoveRecordAddViewController.h"

#include <fmt/format.h>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/chat/input/THMessageInputView.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

constexpr double kToolbarHeight = 40;
const platform::Color kComposeBarColor = platform::Color::rgba(255 / 255.0, 116 / 255.0, 147 / 255.0);

// Sends a custom analytics event with no arguments; used for the public and private toggles.
void composeEvent(const std::string& name) {
  EVR::trackCustomEvent(name, Value());
}

// Disabled buttons keep a white title at 45% alpha, so a send button that is off stays readable on
// the pink bar.
std::shared_ptr<platform::Button> composeBarButton(const platform::Rect& frame, const std::string& title) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(title, platform::ControlState::Normal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  button->setTitleColor(platform::Color::white(1, 0.45), platform::ControlState::Disabled);
  return button;
}

// The panel is kPanelHeight tall and pinned to the root's bottom edge. Every mode panel, and the
// toolbar above them, is placed from this rectangle.
platform::Rect panelFrame(const platform::View& root) {
  return {0, root.bounds().height() - THLoveRecordAddViewController::kPanelHeight, root.bounds().width(),
          THLoveRecordAddViewController::kPanelHeight};
}

}  // namespace

// isOpen_ is true only when a uin exists and its saved value equals 1. With no uin, or any other
// value, the record starts private.
THLoveRecordAddViewController::THLoveRecordAddViewController() : platform::ViewController(kClassName) {
  // The navigator's "newRecord" opens it over the screen it returns to.
  fromRecordList_ = true;
  const std::string key = accountKey(kSaveOpenRecordKey);
  isOpen_ = !key.empty() && SNSUserDefaultsUtil::intValueForKey(key) == 1;
}

// Runs the default constructor first, so isOpen_ is loaded, and then overrides fromRecordList_.
// The delegate is kept only when the given controller implements THLoveRecordAddDelegate;
// otherwise the dynamic cast yields null.
THLoveRecordAddViewController::THLoveRecordAddViewController(
    int32_t addType, const std::shared_ptr<platform::ViewController>& addDelegate, const std::string& placeHolder)
    : THLoveRecordAddViewController() {
  fromRecordList_ = false;
  addType_ = addType;
  placeHolderStr_ = placeHolder;
  addDelegate_ = std::dynamic_pointer_cast<THLoveRecordAddDelegate>(addDelegate);
}

THLoveRecordAddViewController::~THLoveRecordAddViewController() {
  if (fileTimer_) fileTimer_->invalidate();
  if (sendWaitTip_) sendWaitTip_->close();
}

// Registers both the argument-less factory and the three-argument one under kClassName, so the
// navigator can build the screen either way.
void THLoveRecordAddViewController::registerClasses(platform::ClassRegistry& registry) {
  registry.registerType<platform::ViewController, THLoveRecordAddViewController>(kClassName);
  registry.registerClass<platform::ViewController, int32_t, std::shared_ptr<platform::ViewController>, std::string>(
      kClassName, [](int32_t type, std::shared_ptr<platform::ViewController> delegate, std::string hint) {
        return std::make_shared<THLoveRecordAddViewController>(type, delegate, hint);
      });
}

void THLoveRecordAddViewController::launchWithObject(const Value& object) {
  if (!object.isDictionary()) return;
  // An addType other than diary or photos is ignored, and the current type stays.
  if (const Value* type = object.find(Value("addType")); type && type->isNumber()) {
    const int64_t t = type->int64Value();
    if (t == kAddTypeDiary || t == kAddTypePhotos) addType_ = static_cast<int32_t>(t);
  }
  if (const Value* from = object.find(Value("fromRecordList")); from && from->isNumber()) {
    fromRecordList_ = from->boolValue();
  }
  // Photos past kMaxPhotos are dropped, counting those already pending, and entries that are not
  // SNSelectImgeInfo are skipped.
  for (const Value& entry : object["uploadImgs"].array()) {
    if (uploadImgs_.size() >= static_cast<size_t>(THRecordImageSelectViewView::kMaxPhotos)) break;
    if (auto info = entry.objectAs<SNSelectImgeInfo>()) uploadImgs_.push_back(std::move(info));
  }
  // The navigator hands the arguments over once the screen is set up: show them now.
  if (isFirstLoad_ || !isViewLoaded()) return;
  // Before the first load, the stored values wait for viewDidLoad to apply them; after it, the
  // same steps run here directly.
  showAddType();
  imgSelectView_->setAddLoveRecordType(addType_);
  for (const auto& info : uploadImgs_) imgSelectView_->addImageInfo(info, true);
  // Emptying the pending list keeps viewDidLoad or a later call from adding the same photos a
  // second time.
  uploadImgs_.clear();
  uploadImgs_.shrink_to_fit();
  setSelectViewShowMode(addType_ == kAddTypePhotos ? kModePhotos : kModeSmallEmoji);
  setSendBtnEnableState();
}

// Valid only while the controller is owned by a shared_ptr, as every use here requires.
std::shared_ptr<THLoveRecordAddViewController> THLoveRecordAddViewController::self() {
  return std::static_pointer_cast<THLoveRecordAddViewController>(shared_from_this());
}

// --- Text rules

std::optional<std::string> THLoveRecordAddViewController::tooLongTip(int32_t addType, const std::string& text) {
  // Lengths are in UTF-16 units. Example: a diary of kMaxDiaryLength + 3 units gives the diary
  // format with the limit and 3 as the excess. A type that is neither diary nor photos never gets
  // a tip.
  const int64_t length = platform::Text::utf16Length(text);
  if (addType == kAddTypeDiary && length > kMaxDiaryLength) {
    return fmt::format(fmt::runtime(kDiaryTooLongFormat), kMaxDiaryLength, length - kMaxDiaryLength);
  }
  if (addType == kAddTypePhotos && length > kMaxPhotoTextLength) {
    return fmt::format(fmt::runtime(kPhotoTextTooLongFormat), kMaxPhotoTextLength, length - kMaxPhotoTextLength);
  }
  return std::nullopt;
}

// True for empty text and for text made only of whitespace and newlines.
bool THLoveRecordAddViewController::isBlank(const std::string& text) {
  return platform::Text::trimming(text, platform::CharacterSet::whitespaceAndNewlines()).empty();
}

// Example: "  a\tb c\n" trims to "a\tb c"; the walk then drops the tab and keeps the space, giving
// "ab c".
std::string THLoveRecordAddViewController::storedText(const std::string& text) {
  const auto blanks = platform::CharacterSet::whitespaceAndNewlines();
  const std::string trimmed = platform::Text::trimming(text, blanks);
  std::string out;
  out.reserve(trimmed.size());
  // One walk over the code points: a blank other than U+0020 is dropped.
  size_t i = 0;
  while (i < trimmed.size()) {
    const auto lead = static_cast<unsigned char>(trimmed[i]);
    // The width comes from the UTF-8 lead byte. The min keeps a truncated trailing sequence inside
    // the string.
    const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view piece(trimmed.data() + i, std::min(width, trimmed.size() - i));
    // A blank piece trims to empty and so differs from itself; a non-blank piece is unchanged by
    // trimming and is kept.
    if (piece == " " || platform::Text::trimming(piece, blanks) == piece) out.append(piece);
    i += piece.size();
  }
  return out;
}

// Returns empty when no uin is signed in; callers treat an empty key as nothing to read or write.
std::string THLoveRecordAddViewController::accountKey(const char* prefix) {
  auto uin = THAccount::uin();
  if (!uin || uin->empty()) return "";
  return fmt::format("{}{}", prefix, *uin);
}

// --- Views

std::shared_ptr<platform::Button> THLoveRecordAddViewController::modeButton(
    double x, const std::string& title, void (THLoveRecordAddViewController::*action)()) {
  // action is a member pointer, so one builder serves all three mode buttons. The tap handler
  // holds the controller weakly and does nothing once it is gone.
  auto button = std::make_shared<platform::Button>(platform::Rect(x, 4, 52, 30));
  button->setTitle(title, platform::ControlState::Normal);
  button->setTitleColor(platform::Color::white(0.35), platform::ControlState::Normal);
  button->titleLabel()->setFont(platform::Font::systemFont(14));
  std::weak_ptr<THLoveRecordAddViewController> weak = self();
  button->addTarget(
      button.get(),
      [weak, action](const auto&) {
        if (auto s = weak.lock()) ((*s).*action)();
      },
      platform::ControlEvents::TouchUpInside);
  return button;
}

// Only builds views; delegates and contents are set in viewDidLoad. From the top: the bar of
// kBarHeight, then the text area ending 6 points above toolbarY, then the 40-point toolbar, then
// the panel.
void THLoveRecordAddViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(platform::Color::rgba(253 / 255.0, 243 / 255.0, 245 / 255.0));
  std::weak_ptr<THLoveRecordAddViewController> weak = self();
  // Turns a member function into a tap handler that holds the controller weakly, so the buttons do
  // not keep it alive.
  auto onTap = [weak](void (THLoveRecordAddViewController::*action)()) {
    return [weak, action](const auto&) {
      if (auto s = weak.lock()) ((*s).*action)();
    };
  };

  auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, root->bounds().width(), kBarHeight));
  bar->setBackgroundColor(kComposeBarColor);
  titleLabel_ = std::make_shared<platform::Label>(platform::Rect(70, 0, root->bounds().width() - 140, kBarHeight));
  titleLabel_->setFont(platform::Font::boldSystemFont(18));
  titleLabel_->setTextColor(platform::Color::whiteColor());
  titleLabel_->setTextAlignment(platform::TextAlignment::Center);
  titleLabel_->setBackgroundColor(platform::Color::clear());
  bar->addSubview(titleLabel_);
  backBtn_ = composeBarButton({5, 7, 55, 30}, "返回");
  backBtn_->addTarget(backBtn_.get(), onTap(&THLoveRecordAddViewController::clickGoReturn),
                      platform::ControlEvents::TouchUpInside);
  bar->addSubview(backBtn_);
  sendBtn_ = composeBarButton({root->bounds().width() - 60, 7, 55, 30}, "发送");
  sendBtn_->addTarget(sendBtn_.get(), onTap(&THLoveRecordAddViewController::clickAddLoveRecord),
                      platform::ControlEvents::TouchUpInside);
  bar->addSubview(sendBtn_);
  root->addSubview(bar);

  const double toolbarY = panelFrame(*root).origin.y - kToolbarHeight;
  textArea_ = std::make_shared<platform::View>(
      platform::Rect(8, kBarHeight + 8, root->bounds().width() - 16, toolbarY - kBarHeight - 14));
  textArea_->setBackgroundColor(platform::Color::whiteColor());
  textArea_->layer()->setCornerRadius(6);
  auto border = std::make_shared<platform::ImageView>(textArea_->bounds());
  if (auto art = platform::Image::imageNamed("record-add-border-input.png")) border->setImage(art);
  textArea_->addSubview(border);
  textView_ = std::make_shared<platform::TextView>(textArea_->bounds().insetBy(4, 4));
  textView_->setFont(platform::Font::systemFont(16));
  textView_->setBackgroundColor(platform::Color::clear());
  textView_->setReturnKeyType(platform::ReturnKeyType::Send);
  textArea_->addSubview(textView_);
  // The suggestion label ignores touches, so taps reach the text view under it.
  placeHolderView_ = std::make_shared<platform::Label>(platform::Rect(10, 8, textArea_->bounds().width() - 20, 24));
  placeHolderView_->setFont(platform::Font::systemFont(16));
  placeHolderView_->setTextColor(platform::Color::white(0.62));
  placeHolderView_->setBackgroundColor(platform::Color::clear());
  placeHolderView_->setUserInteractionEnabled(false);
  textArea_->addSubview(placeHolderView_);
  root->addSubview(textArea_);

  auto toolbar = std::make_shared<platform::View>(platform::Rect(0, toolbarY, root->bounds().width(), kToolbarHeight));
  toolbar->setBackgroundColor(platform::Color::white(0.97));
  smallFaceBtn_ = modeButton(8, "表情", &THLoveRecordAddViewController::clickAddSmalllFaceImage);
  bigFaceBtn_ = modeButton(64, "大表情", &THLoveRecordAddViewController::clickAddBigFaceImage);
  imgBtn_ = modeButton(120, "图片", &THLoveRecordAddViewController::clickAddImage);
  // The 3-point accent marker under the active mode button; setSelectViewShowMode moves it along
  // x.
  selectBtnImgView_ = std::make_shared<platform::View>(platform::Rect(8, kToolbarHeight - 4, 52, 3));
  selectBtnImgView_->setBackgroundColor(kComposeBarColor);
  privateBtn_ = std::make_shared<platform::Button>(platform::Rect(root->bounds().width() - 76, 4, 68, 30));
  privateBtn_->titleLabel()->setFont(platform::Font::systemFont(14));
  privateBtn_->setTitleColor(platform::Color::white(0.35), platform::ControlState::Normal);
  privateBtn_->addTarget(privateBtn_.get(), onTap(&THLoveRecordAddViewController::clickPrivateSelect),
                         platform::ControlEvents::TouchUpInside);
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{smallFaceBtn_, bigFaceBtn_, imgBtn_,
                                                                    selectBtnImgView_, privateBtn_}) {
    toolbar->addSubview(v);
  }
  root->addSubview(toolbar);

  const platform::Rect panel = panelFrame(*root);
  emSelectView_ = std::make_shared<SNSEmojiSelectControl>(panel);
  root->addSubview(emSelectView_);
  imgSelectView_ = std::make_shared<THRecordImageSelectViewView>(panel);
  root->addSubview(imgSelectView_);
  // The big-emoji preview shares the panel rectangle. buildBigFacePanel later inserts the picker
  // just below it.
  bigFaceShowView_ = std::make_shared<platform::View>(panel);
  bigFaceShowView_->setBackgroundColor(platform::Color::white(0.93));
  bigFaceShowImgView_ = std::make_shared<THGetTouchImageView>(platform::Rect(100, 38, 120, 120));
  bigFaceShowImgView_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  bigFaceShowView_->addSubview(bigFaceShowImgView_);
  deleteBigFaceBtn_ = std::make_shared<platform::Button>(platform::Rect(222, 30, 44, 30));
  deleteBigFaceBtn_->setTitle(std::string("删除"), platform::ControlState::Normal);
  deleteBigFaceBtn_->setTitleColor(kComposeBarColor, platform::ControlState::Normal);
  deleteBigFaceBtn_->addTarget(deleteBigFaceBtn_.get(), onTap(&THLoveRecordAddViewController::clickDeleteBigFaceImage),
                               platform::ControlEvents::TouchUpInside);
  bigFaceShowView_->addSubview(deleteBigFaceBtn_);
  root->addSubview(bigFaceShowView_);
  // The guide is not placed here; buildBigFacePanel puts it inside the big-emoji picker.
  guideImgView_ = std::make_shared<platform::ImageView>(platform::Rect(40, 70, 240, 60));
  if (auto art = platform::Image::imageNamed("record-big-face-guide.png")) guideImgView_->setImage(art);
}

// Rebuilds the big-emoji picker, also after a package is installed. The new picker keeps the old
// one's hidden state (hidden when there was no old one), sits just below the preview view, and
// shows the guide only while no emoji collection exists.
void THLoveRecordAddViewController::buildBigFacePanel() {
  auto root = view();
  if (bigFaceSelectView_) bigFaceSelectView_->removeFromSuperview();
  const bool wasHidden = !bigFaceSelectView_ || bigFaceSelectView_->isHidden();
  bigFaceSelectView_ = std::make_shared<THEmojiSelectControl>(panelFrame(*root));
  bigFaceSelectView_->hideDefaultTabs = true;
  bigFaceSelectView_->delegate = std::static_pointer_cast<SNSEmojiSelectControlDelegate>(self());
  bigFaceSelectView_->bootstrap();
  bigFaceSelectView_->setBackgroundColor(platform::Color::white(0.93));
  // The picker's own send button is hidden; choosing an emoji arrives through
  // emojiSelectControlRequestToSendEmoji instead.
  if (bigFaceSelectView_->sendButton) bigFaceSelectView_->sendButton->setHidden(true);
  bigFaceSelectView_->setHidden(wasHidden);
  root->insertSubviewBelowSubview(bigFaceSelectView_, bigFaceShowView_);
  guideImgView_->removeFromSuperview();
  bigFaceSelectView_->addSubview(guideImgView_);
  guideImgView_->setHidden(!THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().empty());
}

// In photo mode the image button takes the hidden big-emoji button's slot. The suggestion text is
// set only until the user has started typing: a caller's placeholder wins, otherwise the mode's
// hint is used.
void THLoveRecordAddViewController::showAddType() {
  if (addType_ == kAddTypePhotos) {
    bigFaceBtn_->setHidden(true);
    imgBtn_->setFrame(bigFaceBtn_->frame());
    titleLabel_->setText(kPhotoTitle);
  } else {
    bigFaceBtn_->setHidden(false);
    titleLabel_->setText(kDiaryTitle);
  }
  if (!placeAlreadyHidden_) {
    placeHolderView_->setText(!placeHolderStr_.empty() ? placeHolderStr_
                                                       : (addType_ == kAddTypePhotos ? kPhotoHint : kDiaryHint));
  }
}

void THLoveRecordAddViewController::viewDidLoad() {
  auto me = self();
  std::weak_ptr<THLoveRecordAddViewController> weak = me;
  // Observers are added once; a later viewDidLoad finds observers_ non-empty and skips this block.
  if (observers_.empty()) {
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserverForName(
        platform::Keyboard::kWillShowNotification, Value(), [weak](const platform::Notification&) {
          auto s = weak.lock();
          if (!s) return;
          // The text area is raised only when the keyboard is at least as tall as the panel plus
          // the candidate bar. layoutTextArea runs only when the state changes, so repeated
          // notifications do not shift it twice.
          const bool raised = platform::Keyboard::height() >= kPanelHeight + kCandidateBar;
          if (raised != s->raised_) s->layoutTextArea(raised);
        }));
    observers_.push_back(center.addObserverForName(platform::Keyboard::kDidShowNotification, Value(),
                                                   [weak](const platform::Notification&) {
                                                     // Once the keyboard is up, the small-emoji panel
                                                     // under it is hidden.
                                                     if (auto s = weak.lock()) s->emSelectView_->setHidden(true);
                                                   }));
    observers_.push_back(center.addObserverForName(platform::Keyboard::kWillHideNotification, Value(),
                                                   [weak](const platform::Notification&) {
                                                     auto s = weak.lock();
                                                     if (s && s->raised_) s->layoutTextArea(false);
                                                   }));
    observers_.push_back(
        center.addObserverForName(kEmojiInstalledNotification, Value(), [weak](const platform::Notification&) {
          if (auto s = weak.lock()) s->handleEmojiInstallted();
        }));
    observers_.push_back(center.addObserverForName(
        THImageEditInstance::kSaveFilterNotification, Value(), [weak](const platform::Notification& note) {
          auto s = weak.lock();
          // Edited images are ignored during the first load. After that they are kept in
          // editImage_, which viewDidLoad hands to the strip.
          if (!s || s->isFirstLoad_) return;
          if (auto held = std::dynamic_pointer_cast<THEditedImage>(
                  note.object[THImageEditInstance::kSaveFilterImageKey].object())) {
            s->editImage_ = held->image();
          }
        }));
  }

  // 1. The mode's buttons, title and suggestion.
  showAddType();
  // 2. The text.
  textView_->setDelegate(std::static_pointer_cast<platform::TextViewDelegate>(me));
  if (recordInfoStr_ && !recordInfoStr_->empty()) textView_->setText(*recordInfoStr_);
  // 3. An emptied suggestion stays hidden.
  if (placeAlreadyHidden_) placeHolderView_->setHidden(true);
  // 4. The small-emoji panel.
  emSelectView_->delegate = std::static_pointer_cast<SNSEmojiSelectControlDelegate>(me);
  emSelectView_->bootstrap();
  emSelectView_->setBackgroundColor(platform::Color::white(0.93));
  if (emSelectView_->sendButton) emSelectView_->sendButton->setHidden(true);
  // 5. The big-emoji panel.
  buildBigFacePanel();
  // Opens on the picker's first tab; handleEmojiInstallted later jumps to the last tab.
  bigFaceSelectView_->setSelectedTabIndex(0);
  // 6. The photo strip.
  imgSelectView_->setAddLoveRecordType(addType_);
  imgSelectView_->addViewToSuperView();
  imgSelectView_->setDelegate(std::static_pointer_cast<THRecordImageSelectDelegate>(me));
  imgSelectView_->setStripViewController(std::static_pointer_cast<platform::ViewController>(me));
  imgSelectView_->setEditState(false);
  for (const auto& info : uploadImgs_) imgSelectView_->addImageInfo(info, true);
  uploadImgs_.clear();
  uploadImgs_.shrink_to_fit();
  // An image kept from before a reload goes back into the strip as if it had been chosen in the
  // editor.
  if (editImage_) imgSelectView_->didSelectImage(*THImageEditInstance::shareInstance(), editImage_);
  bigFaceShowImgView_->setDelegate(std::static_pointer_cast<THGetTouchImageDelegate>(me));
  // 7. The first mode.
  if (isFirstLoad_) selectType_ = addType_ == kAddTypePhotos ? kModePhotos : kModeSmallEmoji;
  setSelectViewShowMode(selectType_);
  isFirstLoad_ = false;
  // 8. The lock.
  privateBtn_->setTitle(std::string(isOpen_ ? "公开" : "私密"), platform::ControlState::Normal);
  if (auto art = platform::Image::imageNamed(isOpen_ ? kLockOffImage : kLockOnImage)) {
    privateBtn_->setImage(art, platform::ControlState::Normal);
  }
  setSendBtnEnableState();
}

void THLoveRecordAddViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Pairs with trackPageViewEnd in viewDidDisappear to time the screen under "newRecord".
  EVR::trackPageViewBegin("newRecord");
}

void THLoveRecordAddViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  const bool stripShown = !imgSelectView_->isHidden();
  const bool bigPanelShown = bigFaceSelectView_ && !bigFaceSelectView_->isHidden();
  // The keyboard is raised only when neither the photo strip nor the big-emoji picker is showing,
  // so it does not cover them.
  if (!stripShown && !bigPanelShown) textView_->becomeFirstResponder();
}

void THLoveRecordAddViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // Keeps the current photo or big emoji so that viewDidLoad can hand it back to the strip after a
  // reload.
  editImage_ = getSendImage();
}

void THLoveRecordAddViewController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  EVR::trackPageViewEnd("newRecord");
}

void THLoveRecordAddViewController::layoutTextArea(bool raised) {
  raised_ = raised;
  auto frame = textArea_->frame();
  // shift equals kBarHeight. Raising moves the text area up by that much and shortens it by
  // kCandidateBar; lowering reverses both.
  const double shift = kBarHeight + 8 - 8;
  platform::View::animateWithDuration(0.2, [this, frame, raised, shift] {
    auto f = frame;
    f.origin.y += raised ? -shift : shift;
    f.size.height += raised ? -kCandidateBar : kCandidateBar;
    textArea_->setFrame(f);
  });
}

// --- Modes

void THLoveRecordAddViewController::setSelectViewShowMode(int32_t mode) {
  // Hides the keyboard and shows one panel for the mode. For big emoji, the picker is shown when
  // nothing is chosen and the preview when something is; kModeBigEmojiChosen always shows the
  // preview.
  selectType_ = mode;
  textView_->resignFirstResponder();
  const bool emojiChosen = bigFaceShowImgView_->isShowingPicture();
  emSelectView_->setHidden(mode != kModeSmallEmoji);
  imgSelectView_->setHidden(mode != kModePhotos);
  const bool preview = mode == kModeBigEmojiChosen || (mode == kModeBigEmoji && emojiChosen);
  bigFaceShowView_->setHidden(!preview);
  if (bigFaceSelectView_) bigFaceSelectView_->setHidden(!(mode == kModeBigEmoji && !emojiChosen));
  if (mode == kModePhotos) imgSelectView_->initAddBtnLayer();
  std::shared_ptr<platform::Button> under = mode == kModeSmallEmoji ? smallFaceBtn_
                                            : mode == kModePhotos   ? imgBtn_
                                                                    : bigFaceBtn_;
  // kModeBigEmojiChosen leaves the title colours as they were. Its marker still goes under the
  // big-emoji button.
  if (mode != kModeBigEmojiChosen) {
    const auto accent = kComposeBarColor;
    smallFaceBtn_->setTitleColor(mode == kModeSmallEmoji ? accent : platform::Color::white(0.35),
                                 platform::ControlState::Normal);
    bigFaceBtn_->setTitleColor(mode == kModeBigEmoji ? accent : platform::Color::white(0.35),
                               platform::ControlState::Normal);
    imgBtn_->setTitleColor(mode == kModePhotos ? accent : platform::Color::white(0.35), platform::ControlState::Normal);
  }
  auto marker = selectBtnImgView_->frame();
  marker.origin.x = under->frame().origin.x;
  selectBtnImgView_->setFrame(marker);
}

bool THLoveRecordAddViewController::bigEmojiShown() const {
  return bigFaceShowImgView_->isShowingPicture();
}

std::shared_ptr<platform::Image> THLoveRecordAddViewController::getSendImage() const {
  // A selected photo takes precedence over a big emoji. The result is null when neither exists.
  if (auto photo = imgSelectView_->getSelectImage()) return photo;
  if (bigEmojiShown()) return bigFaceShowImgView_->image();
  return nullptr;
}

void THLoveRecordAddViewController::setSendBtnEnableState() {
  // Send is enabled when there is any text or an image. Whitespace-only text still enables it and
  // is rejected later in clickAddLoveRecord.
  sendBtn_->setEnabled(!(textView_->text().empty() && !getSendImage()));
}

void THLoveRecordAddViewController::clickAddSmalllFaceImage() {
  Value args = Value::emptyDictionary();
  args.set("button", "0");
  // The "button" argument is "0", "1" or "2" for the small-emoji, big-emoji and image buttons.
  EVR::trackCustomEvent(std::string("record.wordbtnswitch"), args);
  setSelectViewShowMode(kModeSmallEmoji);
}

void THLoveRecordAddViewController::clickAddBigFaceImage() {
  Value args = Value::emptyDictionary();
  args.set("button", "1");
  EVR::trackCustomEvent(std::string("record.wordbtnswitch"), args);
  // A record holds either photos or a big emoji. Switching to big emoji while a photo is selected
  // asks first; a confirmed DropPhoto alert clears the photo.
  if (imgSelectView_->getSelectImage()) {
    showAlert(AlertKind::DropPhoto, "", kDropPhotoQuestion);
    return;
  }
  setSelectViewShowMode(kModeBigEmoji);
}

void THLoveRecordAddViewController::clickAddImage() {
  Value args = Value::emptyDictionary();
  args.set("button", "2");
  EVR::trackCustomEvent(std::string("record.wordbtnswitch"), args);
  if (bigEmojiShown()) {
    showAlert(AlertKind::DropEmoji, "", kDropEmojiQuestion);
    return;
  }
  setSelectViewShowMode(kModePhotos);
}

void THLoveRecordAddViewController::clickDeleteBigFaceImage() {
  bigFaceShowImgView_->setImage(nullptr);
  bigFaceShowImgView_->setImgInfo(nullptr);
  bigFaceShowImgView_ = [&] {
    // A fresh view: the old one forgets its picture and its pending answers.
    auto fresh = std::make_shared<THGetTouchImageView>(bigFaceShowImgView_->frame());
    fresh->setContentMode(platform::ViewContentMode::ScaleAspectFit);
    fresh->setDelegate(std::static_pointer_cast<THGetTouchImageDelegate>(self()));
    bigFaceShowImgView_->removeFromSuperview();
    bigFaceShowView_->insertSubviewAtIndex(fresh, 0);
    return fresh;
  }();
  // With the emoji forgotten, a later send stores only text or photos.
  sendedEmoji_ = nullptr;
  setSelectViewShowMode(kModeBigEmoji);
  setSendBtnEnableState();
}

// --- Alerts and tips

void THLoveRecordAddViewController::showAlert(AlertKind kind, const std::string& title, const std::string& message) {
  // Only the latest alert is tracked. alertKind_ tells the button handler which question was
  // answered.
  alertKind_ = kind;
  alert_ = std::make_shared<platform::AlertView>(title, message,
                                                 std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                                 std::string(kCancelTitle), std::vector<std::string>{kOkTitle});
  alert_->show();
}

void THLoveRecordAddViewController::showTip(const std::string& text) {
  auto app = platform::Application::sharedApplication();
  auto window = app ? std::static_pointer_cast<platform::View>(app->keyWindow()) : nullptr;
  auto tip = SLTipView::create(text, false, window, true);
  if (!tip) return;
  if (window) {
    tip->setCustomCenter(true);
    // Centred on the key window, 40 points above the middle. Without a window the tip keeps its
    // own placement.
    tip->setCenterPoint({window->bounds().width() / 2, window->bounds().height() / 2 - 40});
  }
  tip->show();
}

void THLoveRecordAddViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
  // Answers from any alert other than the latest are ignored. The kind is reset before acting, so
  // a repeated answer falls to None and does nothing.
  if (&alert != alert_.get()) return;
  const AlertKind kind = alertKind_;
  alertKind_ = AlertKind::None;
  // Only index 1 acts: the single button after the cancel button.
  if (buttonIndex != 1) return;
  switch (kind) {
    case AlertKind::Leave:
      imgSelectView_->discardFiles();
      imgSelectView_->close();
      close();
      break;
    case AlertKind::Public:
      switchToPublic();
      break;
    case AlertKind::DropPhoto:
    case AlertKind::DropEmoji:
      // Both drops clear whatever is chosen (the big emoji if shown, then the photo) and then
      // switch to the mode the user tapped.
      if (bigEmojiShown()) clickDeleteBigFaceImage();
      imgSelectView_->delegeImageObj();
      setSelectViewShowMode(kind == AlertKind::DropPhoto ? kModeBigEmoji : kModePhotos);
      setSendBtnEnableState();
      break;
    case AlertKind::None:
      break;
  }
}

// --- Visibility

void THLoveRecordAddViewController::clickPrivateSelect() {
  // Going private needs no confirmation and stores 0 under the account's key.
  if (isOpen_) {
    composeEvent("record.private");
    isOpen_ = false;
    privateBtn_->setTitle(std::string("私密"), platform::ControlState::Normal);
    if (auto art = platform::Image::imageNamed(kLockOnImage))
      privateBtn_->setImage(art, platform::ControlState::Normal);
    const std::string key = accountKey(kSaveOpenRecordKey);
    if (!key.empty()) SNSUserDefaultsUtil::setIntValue(0, key);
    return;
  }
  composeEvent("record.public");
  const std::string tellKey = accountKey(kTellOpenRecordKey);
  if (tellKey.empty()) return;
  // The tell counter grows by one on each switch to public. Values 0, 1 and 2 ask first; from 3 on
  // the switch is direct. With no uin nothing changes.
  if (SNSUserDefaultsUtil::intValueForKey(tellKey) > 2) {
    switchToPublic();
    return;
  }
  showAlert(AlertKind::Public, kPublicTitle, kPublicQuestion);
}

void THLoveRecordAddViewController::switchToPublic() {
  const std::string tellKey = accountKey(kTellOpenRecordKey);
  const std::string saveKey = accountKey(kSaveOpenRecordKey);
  if (tellKey.empty()) return;
  isOpen_ = true;
  privateBtn_->setTitle(std::string("公开"), platform::ControlState::Normal);
  if (auto art = platform::Image::imageNamed(kLockOffImage)) privateBtn_->setImage(art, platform::ControlState::Normal);
  SNSUserDefaultsUtil::setIntValue(static_cast<int32_t>(SNSUserDefaultsUtil::intValueForKey(tellKey) + 1), tellKey);
  SNSUserDefaultsUtil::setIntValue(1, saveKey);
  // Forces the defaults to disk, so the choice survives even if the process ends soon after.
  platform::UserDefaults::standardUserDefaults().synchronize();
}

// --- Typing

void THLoveRecordAddViewController::textViewDidBeginEditing(platform::TextView& textView) {
  // On the first begin-editing, whatever text the view holds is cleared; this happens only once
  // per controller.
  if (!firstClickTextView_) {
    firstClickTextView_ = true;
    textView.setText("");
  }
}

void THLoveRecordAddViewController::textViewDidChange(platform::TextView& textView) {
  (void)textView;
  setSendBtnEnableState();
}

bool THLoveRecordAddViewController::textViewShouldChangeTextInRangeReplacementText(platform::TextView& textView,
                                                                                   platform::TextRange range,
                                                                                   const std::string& replacement) {
  // Any edit hides the suggestion for good; showAddType then stops rewriting it.
  if (!placeAlreadyHidden_) {
    placeAlreadyHidden_ = true;
    placeHolderView_->setHidden(true);
  }
  // When tagToDelete reports a range for this edit, that whole range is removed and the original
  // edit is refused.
  if (auto tag = THMessageInputRules::tagToDelete(textView.text(), range, replacement)) {
    TWYN_LOG_DEBUG("remove em: {}", platform::Text::substring(textView.text(), *tag));
    textView.setText(platform::Text::replacing(textView.text(), *tag, ""));
    setSendBtnEnableState();
    return false;
  }
  // The return key sends the record instead of inserting a newline.
  if (replacement == "\n") {
    clickAddLoveRecord();
    return false;
  }
  return true;
}

// --- Emoji

void THLoveRecordAddViewController::emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl& control,
                                                                       const std::string& textFieldText,
                                                                       const std::string& contentText) {
  (void)control, (void)contentText;
  emSelectViewDidSelectedEmoji(textFieldText, true);
}

void THLoveRecordAddViewController::emojiSelectControlRequestToDelete(SNSEmojiSelectControl& control) {
  (void)control;
  emSelectViewDidSelectedEmoji("", false);
}

// Deletes the last composed character through the same rule as typing, so a trailing emoji tag is
// removed as a whole.
void THLoveRecordAddViewController::deleteTextBackward() {
  const std::string& text = textView_->text();
  if (text.empty()) return;
  const platform::TextRange last = platform::Text::lastComposedCharacter(text);
  if (textViewShouldChangeTextInRangeReplacementText(*textView_, last, "")) {
    textView_->setText(platform::Text::replacing(text, last, ""));
  }
}

void THLoveRecordAddViewController::emSelectViewDidSelectedEmoji(const std::string& emoji, bool isAdd) {
  placeAlreadyHidden_ = true;
  placeHolderView_->setHidden(true);
  if (isAdd) {
    // An emoji that would push the text past kMaxDiaryLength UTF-16 units is not added, in photo
    // mode as well.
    if (platform::Text::utf16Length(textView_->text()) + platform::Text::utf16Length(emoji) > kMaxDiaryLength) return;
    if (!firstClickTextView_) {
      firstClickTextView_ = true;
      textView_->setText("");
    }
    textView_->setText(textView_->text() + emoji);
  } else {
    deleteTextBackward();
  }
  setSendBtnEnableState();
  textView_->scrollRangeToVisible({platform::Text::utf16Length(textView_->text()), 0});
}

void THLoveRecordAddViewController::emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl& control,
                                                                         const std::string& textFieldText,
                                                                         const std::string& contentText) {
  (void)control, (void)contentText;
  // The picker sends "package,number", for example "pk,3" for item 3 of package pk. With no comma,
  // or a number that does not parse or is negative, nothing is chosen and only the send button is
  // refreshed.
  const size_t comma = textFieldText.find(',');
  if (comma != std::string::npos) {
    const std::string package = textFieldText.substr(0, comma);
    int32_t number = 0;
    try {
      number = std::stoi(textFieldText.substr(comma + 1));
    } catch (...) {
      number = -1;
    }
    auto emoji =
        number >= 0 ? THEmojiDataBase::sharedDataBase()->emojiDataWithPackageIdentifier(package, number) : nullptr;
    if (emoji && emoji->url() && !emoji->url()->empty()) {
      auto info = std::make_shared<THPreViewInfoObj>();
      info->setImgeUrlStr(*emoji->url());
      // Type 1 marks a still image; any other type, or none, is shown as a GIF, matching the emoji
      // type stored at send.
      info->setIsGif(emoji->type().value_or(0) != 1);
      sendedEmoji_ = emoji;
      bigFaceShowImgView_->setImgInfo(info);
      bigFaceShowImgView_->setIsDynamicShow(false);
      bigFaceShowImgView_->loadImageData();
      setSelectViewShowMode(kModeBigEmojiChosen);
    }
  }
  setSendBtnEnableState();
}

void THLoveRecordAddViewController::afterSetImage(THGetTouchImageView& view,
                                                  const std::shared_ptr<platform::Image>& image) {
  (void)image;
  // Only the current preview counts, so a late load in a view replaced by clickDeleteBigFaceImage
  // does not change the button.
  if (&view == bigFaceShowImgView_.get()) setSendBtnEnableState();
}

void THLoveRecordAddViewController::handleEmojiInstallted() {
  if (!isViewLoaded()) return;
  buildBigFacePanel();
  const auto count = THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().size();
  // After an install the picker opens on its last tab.
  if (count > 0) bigFaceSelectView_->setSelectedTabIndex(static_cast<int32_t>(count) - 1);
}

// --- Photos

void THLoveRecordAddViewController::selectViewDidSelectImage(THRecordImageSelectViewView& view,
                                                             const std::shared_ptr<platform::Image>& image) {
  (void)view, (void)image;
  setSendBtnEnableState();
}

void THLoveRecordAddViewController::clickRecordImageObjViewWithImage(THRecordImageSelectViewView& view,
                                                                     const std::shared_ptr<platform::Image>& image) {
  // Opens the filter editor for a tapped photo once its file exists. Any earlier wait for another
  // photo is stopped first.
  auto info = view.infoForThumbnail(image);
  if (!info || !info->localUrlStr()) return;
  const std::string path = *info->localUrlStr();
  stopFileWait();
  if (THImageLocalFileManager::shareImageFileManager().pathExit(path)) {
    openFilter(path);
    return;
  }
  // The picker may still be writing the file: look again, without blocking, for a bounded time.
  fileWaitStart_ = platform::toSeconds(platform::Clock::now().time_since_epoch());
  std::weak_ptr<THLoveRecordAddViewController> weak = self();
  // Polls every kFileCheckSeconds until the file appears, or until kFileWaitSeconds have passed
  // since the tap. In the second case the strip leaves edit state and a tip is shown.
  fileTimer_ = platform::Timer::scheduledSeconds(kFileCheckSeconds, true, [weak, path] {
    auto s = weak.lock();
    if (!s) return;
    if (THImageLocalFileManager::shareImageFileManager().pathExit(path)) {
      s->stopFileWait();
      s->openFilter(path);
      return;
    }
    const double waited = platform::toSeconds(platform::Clock::now().time_since_epoch()) - s->fileWaitStart_;
    if (waited >= kFileWaitSeconds) {
      s->stopFileWait();
      s->imgSelectView_->setEditState(false);
      s->showTip(kPhotoNotReadyTip);
    }
  });
}

void THLoveRecordAddViewController::stopFileWait() {
  if (fileTimer_) fileTimer_->invalidate();
  fileTimer_ = nullptr;
}

void THLoveRecordAddViewController::openFilter(const std::string& path) {
  auto picture = THImageLocalFileManager::shareImageFileManager().imageByPath(path);
  auto nav = navigationController();
  // With no picture or no navigation controller, the strip leaves edit state and a tip is shown
  // instead of the editor.
  if (!picture || !nav) {
    imgSelectView_->setEditState(false);
    showTip(kPhotoNotReadyTip);
    return;
  }
  filterCtrl_ = std::make_shared<FilterViewController>();
  filterCtrl_->set_image(picture);
  filterCtrl_->setMFilterDelegate(std::static_pointer_cast<THFilterCtrlDelegate>(self()));
  filterCtrl_->setIfShowDeleteBtn(true);
  filterCtrl_->setIsInCreateMode(false);
  nav->pushViewController(filterCtrl_, true);
}

void THLoveRecordAddViewController::saveEditFilter(FilterViewController& filter,
                                                   const std::shared_ptr<platform::Image>& image) {
  (void)filter;
  // The edited image replaces the strip's selection. Send is enabled because an image now exists.
  editImage_ = image;
  sendBtn_->setEnabled(true);
  imgSelectView_->setEditState(true);
  imgSelectView_->addImageObj(image);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  filterCtrl_ = nullptr;
}

void THLoveRecordAddViewController::deleteImageEditFilter(FilterViewController& filter) {
  (void)filter;
  imgSelectView_->delegeImageObj();
  // Send stays enabled while any text or photo remains.
  if (textView_->text().empty() && imgSelectView_->shImgInfoArray().empty()) sendBtn_->setEnabled(false);
  editImage_ = nullptr;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  filterCtrl_ = nullptr;
}

// --- Send and leave

void THLoveRecordAddViewController::clickAddLoveRecord() {
  // A send already waits for its photos.
  if (sendWaitTip_) return;
  const std::string text = textView_->text();
  if (auto tip = tooLongTip(addType_, text)) {
    showTip(*tip);
    return;
  }
  // Whitespace-only text without an image is rejected; the view is cleared and focused again.
  if (isBlank(text) && !getSendImage()) {
    textView_->setText("");
    textView_->becomeFirstResponder();
    showTip(kEmptyTip);
    return;
  }
  // The send is what the user asked last: a filter editor still waiting for a photo's file does
  // not open over it (or in the place of the screen it closes).
  if (isWaitingForPhotoFile()) {
    stopFileWait();
    imgSelectView_->setEditState(false);
  }
  // The photo-file checks run only when no big emoji is chosen.
  if (!bigEmojiShown()) {
    // The record is stored only once the photo files it names are on disk: stored first, a process
    // ended before the picker's writes would leave a record whose photos never existed, failed at
    // every retry.
    if (sendOncePhotosWritten()) return;
    // Photos whose files are gone are removed from the strip and the send stops, so the user sees
    // what is left.
    if (imgSelectView_->removePhotosWithoutFile() > 0) {
      setSendBtnEnableState();
      showTip(kPhotoLostTip);
      return;
    }
  }
  auto& db = *THLoveRecordDataBase::sharedDataBase();
  auto record = db.newLoveRecord();
  if (!record) return;
  const std::string uin = THAccount::uin().value_or("");
  record->setIfLocalRecord(1);
  // Stored text is trimmed and loses blanks other than the plain space; see storedText.
  record->setContentInfo(storedText(text));
  record->setDate(THDateUtil::serverDate());
  // priv 1 means public (isOpen_); type 1 means photos and 0 means diary.
  record->setPriv(isOpen_ ? 1 : 0);
  record->setType(addType_ == kAddTypePhotos ? 1 : 0);
  record->setUin(uin);
  if (auto head = THLoveRecordService::portraitUrlForUin(uin)) record->setHeadUrl(*head);
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  if (owner && owner->nickname()) record->setNickName(*owner->nickname());
  record->setLocalId(SNSUUID::UUID());
  // ifSync 0 and a fresh local id mark the record as local and unsent, for the submit queue.
  record->setIfSync(0);

  if (bigEmojiShown()) {
    auto image = db.newImageInfo();
    if (sendedEmoji_ && sendedEmoji_->url() && !sendedEmoji_->url()->empty()) {
      // The width and height default to 0 when the emoji does not provide them.
      image->setImageUrl(fmt::format("{}?", *sendedEmoji_->url()));
      image->setImageWidth(static_cast<int32_t>(sendedEmoji_->width().value_or(0)));
      image->setImageHeight(static_cast<int32_t>(sendedEmoji_->height().value_or(0)));
    }
    image->setImageType(THRecordImageInfoData::kImageTypeEmoji);
    image->setEmojiType(sendedEmoji_ && sendedEmoji_->type().value_or(0) == 1 ? THRecordImageInfoData::kEmojiTypeStill
                                                                              : THRecordImageInfoData::kEmojiTypeGif);
    // An invented http URL keys the cached emoji bytes, so the record's image can be resolved
    // locally before upload.
    const std::string local = fmt::format("http://{}", SNSUUID::UUID());
    image->setImageLocalUrl(local);
    if (bigFaceShowImgView_->originImgData()) {
      SLResourceManager::sharedManager()->cacheData(*bigFaceShowImgView_->originImgData(), local);
    }
    record->addContentImagesObject(image);
  } else {
    // Photos are numbered from 1 in strip order.
    int64_t index = 1;
    for (const auto& info : imgSelectView_->shImgInfoArray()) {
      auto image = db.newImageInfo();
      if (info->localUrlStr()) image->setImageLocalUrl(*info->localUrlStr());
      image->setImageWidth(static_cast<int32_t>(info->imageSize().width));
      image->setImageHeight(static_cast<int32_t>(info->imageSize().height));
      image->setImageType(THRecordImageInfoData::kImageTypePhoto);
      image->setImageIndex(index++);
      record->addContentImagesObject(image);
    }
  }
  if (!db.save()) {
    // Nothing was written (a full disk): the record goes from memory with its pictures, so no
    // later save stores it behind the screen's back, and the screen stays as it was (its photos
    // and their files) for a send once there is room.
    SNSCoreData::sharedCoreData()->deleteObject(record);
    showTip(kRecordNotSavedTip);
    return;
  }
  // The strip is closed only for photo records. The submitter gets the record, and the delegate is
  // told if it responds, before the screen pops.
  if (!bigEmojiShown()) imgSelectView_->close();
  THLoveRecordsSubmit::shareUploader()->addRecord(record);
  auto delegate = mAddDelegate();
  if (delegate && delegate->respondsToAddCtrlReturn()) delegate->addCtrlReturn(*this, true);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Returns false when none of the strip's files is still being written, so the send goes on at
// once. Otherwise it shows a masked tip and reruns clickAddLoveRecord once the writer finishes;
// the wait number ties the callback to this wait, so a wait stopped or replaced meanwhile does
// nothing.
bool THLoveRecordAddViewController::sendOncePhotosWritten() {
  std::vector<std::string> paths;
  for (const auto& info : imgSelectView_->shImgInfoArray()) {
    if (info->localUrlStr()) paths.push_back(*info->localUrlStr());
  }
  auto& files = THImageLocalFileManager::shareImageFileManager();
  if (!files.isBeingWritten(paths)) return false;
  // The main thread goes on; a masked busy tip keeps the screen as it is until the writer is done.
  auto app = platform::Application::sharedApplication();
  sendWaitTip_ = SLTipView::create(std::string(kSavingPhotosTip), true, app ? app->keyWindow() : nullptr, false);
  sendWaitTip_->setNeedsMask(true);
  sendWaitTip_->show();
  const uint64_t wait = ++sendWait_;
  std::weak_ptr<THLoveRecordAddViewController> weak = self();
  files.whenWritten(paths, [weak, wait] {
    auto s = weak.lock();
    if (!s || s->sendWait_ != wait || !s->sendWaitTip_) return;
    s->stopSendWait();
    s->clickAddLoveRecord();
  });
  return true;
}

void THLoveRecordAddViewController::stopSendWait() {
  if (sendWaitTip_) sendWaitTip_->close();
  sendWaitTip_ = nullptr;
  // Incrementing sendWait_ voids any whenWritten callback still pending.
  ++sendWait_;
}

void THLoveRecordAddViewController::clickGoReturn() {
  // Leaving with nothing typed or chosen needs no question. Otherwise a confirmed Leave alert
  // discards the strip's files and closes the screen.
  if (textView_->text().empty() && !getSendImage()) {
    close();
    return;
  }
  showAlert(AlertKind::Leave, "", kLeaveQuestion);
}

void THLoveRecordAddViewController::close() {
  // Cancels both waits first, so neither a late file check nor a finished write acts on a screen
  // that is going away.
  stopFileWait();
  stopSendWait();
  auto nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // When the screen was not opened from the record list and at least three controllers are
  // stacked, it pops to stack[size-3], removing both this screen and the one that pushed it.
  if (!fromRecordList_ && stack.size() >= 3) {
    nav->popToViewController(stack[stack.size() - 3], true);
  } else {
    nav->popViewControllerAnimated(true);
  }
}
