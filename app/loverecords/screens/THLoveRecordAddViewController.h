#pragma once
// THLoveRecordAddViewController ("newRecord"): where a partner writes a new love record. Diary
// (add type 1): up to 8000 characters with small emoji and either one photo or one big emoji.
// Photos (add type 2): up to nine photos with one description of up to 140 characters. On send it
// stores a local record with its pictures, hands it to the submit queue, tells its add delegate
// and closes; uploads and the server write happen after it has gone. The record is stored only
// once the photo files it names are on disk: a send waits (behind a busy tip, without blocking)
// for files the picker is still writing, and a photo whose file could not be written leaves the
// strip with a word. A lock button chooses
// whether the record is public (asked three times per account, then switched at once).
//
// Openers: the timeline (its write action, and the photos it picked), the anniversary paths (they
// push a timeline below this screen first: leaving then returns to the screen below the timeline)
// and the shared album. Made by class name: plainly (the navigator's "newRecord", a diary), or
// with (add type, add delegate screen, suggestion text). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/loverecords/views/THRecordImageSelectViewView.h"
#include "app/photos/filter/FilterViewController.h"
#include "app/richtext/SNSEmojiSelectControl.h"
#include "app/richtext/emoji/THEmojiData.h"
#include "app/richtext/emoji/THEmojiSelectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ClassRegistry;
class Timer;
}  // namespace platform
class SLTipView;
class THLoveRecordAddViewController;

// Told when a record was handed to the submit queue, before the compose screen closes.
class THLoveRecordAddDelegate {
 public:
  virtual ~THLoveRecordAddDelegate() = default;
  virtual bool respondsToAddCtrlReturn() const { return true; }
  virtual void addCtrlReturn(THLoveRecordAddViewController& controller, bool ifAdd) { (void)controller, (void)ifAdd; }
};

class THLoveRecordAddViewController : public platform::ViewController,
                                      public platform::TextViewDelegate,
                                      public platform::AlertViewDelegate,
                                      public SNSEmojiSelectControlDelegate,
                                      public THRecordImageSelectDelegate,
                                      public THFilterCtrlDelegate,
                                      public THGetTouchImageDelegate {
 public:
  static constexpr const char* kClassName = "THLoveRecordAddViewController";
  static constexpr int32_t kAddTypeDiary = 1;
  static constexpr int32_t kAddTypePhotos = 2;
  static constexpr int64_t kMaxDiaryLength = 8000;
  static constexpr int64_t kMaxPhotoTextLength = 140;
  static constexpr const char* kDiaryTitle = "写日记";
  static constexpr const char* kPhotoTitle = "传照片";
  static constexpr const char* kDiaryHint = "记录我们的爱情历程...";
  static constexpr const char* kPhotoHint = "添加照片描述...";
  static constexpr const char* kDiaryTooLongFormat = "爱情日记最多输入{}个字，已经超出{}个字";
  static constexpr const char* kPhotoTextTooLongFormat = "照片描述最多输入{}个字，已经超出{}个字";
  static constexpr const char* kEmptyTip = "纪录的文字和图片不能同时为空";
  static constexpr const char* kLeaveQuestion = "是否取消发送新记录";
  static constexpr const char* kPublicTitle = "提示";
  static constexpr const char* kPublicQuestion = "您确定把该条记录对外公开吗？";
  static constexpr const char* kDropPhotoQuestion = "不能同时选择大表情和图片，是否放弃已经选择的图片";
  static constexpr const char* kDropEmojiQuestion = "不能同时选择大表情和图片，是否放弃已经选择的大表情";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kOkTitle = "确定";
  static constexpr const char* kPhotoNotReadyTip = "照片还没有准备好，请稍后再试";
  // While a send waits for photo files still being written; when a photo's file could not be written.
  static constexpr const char* kSavingPhotosTip = "正在保存照片";
  static constexpr const char* kPhotoLostTip = "有照片未能保存，已从列表中移除";
  // When the record itself could not be stored (a full disk): the screen stays as it was.
  static constexpr const char* kRecordNotSavedTip = "保存失败，请稍后再试";
  static constexpr const char* kSaveOpenRecordKey = "__SaveOpenRecordKey__";
  static constexpr const char* kTellOpenRecordKey = "__TellOpenRecordKey__";
  static constexpr const char* kEmojiInstalledNotification = "__THEmojiDownloadCompleteNotification";
  static constexpr const char* kLockOffImage = "recordAdd_lockoff2.png";
  static constexpr const char* kLockOnImage = "recordAdd_lockon2.png";
  // A photo the picker is still writing: how long the filter editor waits for its file, and how often it looks.
  static constexpr double kFileWaitSeconds = 8.0;
  static constexpr double kFileCheckSeconds = 0.2;
  static constexpr double kBarHeight = 44;
  static constexpr double kPanelHeight = 216;
  static constexpr double kCandidateBar = 36;

  // Panel modes.
  static constexpr int32_t kModeSmallEmoji = 0;
  static constexpr int32_t kModeBigEmoji = 1;
  static constexpr int32_t kModePhotos = 2;
  static constexpr int32_t kModeBigEmojiChosen = 3;

  THLoveRecordAddViewController();
  THLoveRecordAddViewController(int32_t addType, const std::shared_ptr<platform::ViewController>& addDelegate,
                                const std::string& placeHolder);
  ~THLoveRecordAddViewController() override;
  std::string className() const override { return kClassName; }
  // Registers the screen by class name, plainly and with (add type, add delegate, suggestion).
  static void registerClasses(platform::ClassRegistry& registry);

  // --- Set by the opener.
  int32_t addType() const { return addType_; }
  void setAddType(int32_t v) { addType_ = v; }
  std::shared_ptr<THLoveRecordAddDelegate> mAddDelegate() const { return addDelegate_.lock(); }
  void setMAddDelegate(std::weak_ptr<THLoveRecordAddDelegate> d) { addDelegate_ = std::move(d); }
  bool fromRecordList() const { return fromRecordList_; }
  void setFromRecordList(bool v) { fromRecordList_ = v; }
  const std::string& placeHolderStr() const { return placeHolderStr_; }
  void setPlaceHolderStr(std::string v) { placeHolderStr_ = std::move(v); }
  std::vector<std::shared_ptr<SNSelectImgeInfo>>& uploadImgs() { return uploadImgs_; }
  // The navigator's arguments: {"addType", "fromRecordList", "uploadImgs": [SNSelectImgeInfo]}.
  // Photos past the strip's nine and entries that are not picked photos are left out.
  void launchWithObject(const platform::Value& object) override;

  // --- Text rules.
  // The tip for a text over the mode's limit (UTF-16 units), or nothing.
  static std::optional<std::string> tooLongTip(int32_t addType, const std::string& text);
  // Only white space and line breaks (or nothing).
  static bool isBlank(const std::string& text);
  // Trimmed at both ends; inside, every white-space or line-break character but the plain space goes.
  static std::string storedText(const std::string& text);
  // The per-account user-default key.
  static std::string accountKey(const char* prefix);

  // --- Screen.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // --- Actions.
  void clickAddLoveRecord();
  void clickGoReturn();
  void clickPrivateSelect();
  void clickAddSmalllFaceImage();
  void clickAddBigFaceImage();
  void clickAddImage();
  void clickDeleteBigFaceImage();
  void setSelectViewShowMode(int32_t mode);
  void setSendBtnEnableState();
  // The current picture: the strip's photo, else the big emoji's.
  std::shared_ptr<platform::Image> getSendImage() const;
  // A small emoji's text form added (isAdd) or the last character deleted.
  void emSelectViewDidSelectedEmoji(const std::string& emoji, bool isAdd);

  // --- Delegates.
  void textViewDidBeginEditing(platform::TextView& textView) override;
  void textViewDidChange(platform::TextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(platform::TextView& textView, platform::TextRange range,
                                                      const std::string& replacement) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
  void emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl& control, const std::string& textFieldText,
                                          const std::string& contentText) override;
  void emojiSelectControlRequestToDelete(SNSEmojiSelectControl& control) override;
  void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl& control, const std::string& textFieldText,
                                            const std::string& contentText) override;
  void selectViewDidSelectImage(THRecordImageSelectViewView& view,
                                const std::shared_ptr<platform::Image>& image) override;
  void clickRecordImageObjViewWithImage(THRecordImageSelectViewView& view,
                                        const std::shared_ptr<platform::Image>& image) override;
  void saveEditFilter(FilterViewController& filter, const std::shared_ptr<platform::Image>& image) override;
  void deleteImageEditFilter(FilterViewController& filter) override;
  bool respondsToCancelEditFilter() const override { return false; }
  // The big emoji's picture arrived: the diary can be sent now.
  void afterSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) override;
  void handleEmojiInstallted();

  // --- State, for the screen's tests and the host.
  bool mIsOpen() const { return isOpen_; }
  int32_t selectType() const { return selectType_; }
  const std::shared_ptr<THEmojiData>& sendedEmoji() const { return sendedEmoji_; }
  const std::shared_ptr<platform::TextView>& mRecordInfoTextView() const { return textView_; }
  const std::shared_ptr<platform::Label>& mPlaceHolderTextView() const { return placeHolderView_; }
  const std::shared_ptr<platform::Button>& mSendBtn() const { return sendBtn_; }
  const std::shared_ptr<platform::Button>& mPrivateSelectBtn() const { return privateBtn_; }
  const std::shared_ptr<platform::Button>& smallFaceSelectBtn() const { return smallFaceBtn_; }
  const std::shared_ptr<platform::Button>& bigFaceSelectBtn() const { return bigFaceBtn_; }
  const std::shared_ptr<platform::Button>& imgSelectBtn() const { return imgBtn_; }
  const std::shared_ptr<platform::Label>& mViewControllerTitle() const { return titleLabel_; }
  const std::shared_ptr<SNSEmojiSelectControl>& mEmSelectView() const { return emSelectView_; }
  const std::shared_ptr<THEmojiSelectControl>& mBigFaceSelectView() const { return bigFaceSelectView_; }
  const std::shared_ptr<THRecordImageSelectViewView>& mImgSelectView() const { return imgSelectView_; }
  const std::shared_ptr<platform::View>& bigFaceShowView() const { return bigFaceShowView_; }
  const std::shared_ptr<THGetTouchImageView>& bigFaceShowImgView() const { return bigFaceShowImgView_; }
  const std::shared_ptr<platform::ImageView>& guideUploadBigFaceImgView() const { return guideImgView_; }
  const std::shared_ptr<platform::AlertView>& currentAlert() const { return alert_; }
  // The filter editor waits for the file of a photo still being written.
  bool isWaitingForPhotoFile() const { return fileTimer_ != nullptr; }
  // A send waits for the files of its photos.
  bool isSendWaitingForPhotos() const { return sendWaitTip_ != nullptr; }

 private:
  enum class AlertKind { None, Leave, Public, DropPhoto, DropEmoji };

  std::shared_ptr<THLoveRecordAddViewController> self();
  void buildBigFacePanel();
  // The mode's buttons, title and suggestion.
  void showAddType();
  void showAlert(AlertKind kind, const std::string& title, const std::string& message);
  void showTip(const std::string& text);
  void close();
  void switchToPublic();
  bool bigEmojiShown() const;
  void deleteTextBackward();
  void openFilter(const std::string& path);
  void stopFileWait();
  // The send again once the photo files it names are written; false when none is being written.
  bool sendOncePhotosWritten();
  void stopSendWait();
  void layoutTextArea(bool raised);
  std::shared_ptr<platform::Button> modeButton(double x, const std::string& title,
                                               void (THLoveRecordAddViewController::*action)());

  int32_t addType_ = kAddTypeDiary;
  std::weak_ptr<THLoveRecordAddDelegate> addDelegate_;
  bool fromRecordList_ = false;
  std::string placeHolderStr_;
  std::vector<std::shared_ptr<SNSelectImgeInfo>> uploadImgs_;

  bool isOpen_ = false;
  int32_t selectType_ = kModeSmallEmoji;
  bool isFirstLoad_ = true;
  bool firstClickTextView_ = false;
  bool placeAlreadyHidden_ = false;
  std::optional<std::string> recordInfoStr_;
  std::shared_ptr<platform::Image> editImage_;
  std::shared_ptr<THEmojiData> sendedEmoji_;
  bool raised_ = false;

  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> backBtn_;
  std::shared_ptr<platform::Button> sendBtn_;
  std::shared_ptr<platform::View> textArea_;
  std::shared_ptr<platform::TextView> textView_;
  std::shared_ptr<platform::Label> placeHolderView_;
  std::shared_ptr<platform::Button> privateBtn_;
  std::shared_ptr<platform::Button> smallFaceBtn_;
  std::shared_ptr<platform::Button> bigFaceBtn_;
  std::shared_ptr<platform::Button> imgBtn_;
  std::shared_ptr<platform::View> selectBtnImgView_;
  std::shared_ptr<SNSEmojiSelectControl> emSelectView_;
  std::shared_ptr<THEmojiSelectControl> bigFaceSelectView_;
  std::shared_ptr<THRecordImageSelectViewView> imgSelectView_;
  std::shared_ptr<platform::View> bigFaceShowView_;
  std::shared_ptr<THGetTouchImageView> bigFaceShowImgView_;
  std::shared_ptr<platform::Button> deleteBigFaceBtn_;
  std::shared_ptr<platform::ImageView> guideImgView_;
  std::shared_ptr<platform::AlertView> alert_;
  AlertKind alertKind_ = AlertKind::None;
  std::shared_ptr<FilterViewController> filterCtrl_;
  std::shared_ptr<platform::Timer> fileTimer_;
  double fileWaitStart_ = 0;
  // The busy tip of a send that waits for its photo files, and the number of that wait (a wait
  // that ends after the screen was left, or after another began, sends nothing).
  std::shared_ptr<SLTipView> sendWaitTip_;
  uint64_t sendWait_ = 0;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
