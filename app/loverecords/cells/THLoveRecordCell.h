#pragma once
// THLoveRecordCell: one love record in the timeline (list form) or at the top of the record
// detail screen (detail form): avatar and colours of its author, the date, the text cut to a
// number of lines, one picture sized by its aspect or a grid, the comment count, the privacy mark
// and the upload state with its retry button. The class method measures a row without a cell;
// measured heights are kept per record (and line limit, form and month title) until the record's
// text changes or a record upload or update is announced. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THLoveRecord;
class THRecordImageInfoData;
class THLoveRecordCell;
class THLoveRecordCellAvatarLoader;

// What a record cell tells its owner; every call is optional.
class THLoveRecordDelegate {
 public:
  virtual ~THLoveRecordDelegate() = default;
  virtual void clickRetryBtn(THLoveRecordCell& cell) { (void)cell; }
  virtual void clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& record, int64_t index) {
    (void)record, (void)index;
  }
  virtual void clickCommentBtnWithRecord(const std::shared_ptr<THLoveRecord>& record) { (void)record; }
};

class THLoveRecordCell : public platform::TableViewCell, public THGetTouchImageDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "THLoveRecordCell";
  // Tags of the picture views: kImageTagBase + picture index.
  static constexpr int64_t kImageTagBase = 10001;
  // Measures (points).
  static constexpr double kListTop = 10, kListTopWithMonth = 50, kDetailTop = 45;
  static constexpr double kListTextX = 50, kListImageX = 57, kTextInset = 6;
  static constexpr double kMeasureWidth = 256, kSummaryWidth = 244, kMissingSide = 110;
  static constexpr double kWideRatio = 3, kBoxShortSide = 244.0 * 2 / 3;
  static constexpr double kGridSide = 78, kGridPitch = 83, kGap = 5, kBottom = 35;
  static constexpr double kListDateX = 48, kDateFontSize = 12;
  static constexpr double kCellWidth = 320;

  THLoveRecordCell();
  ~THLoveRecordCell() override;

  std::weak_ptr<THLoveRecordDelegate> mLoveRecordDelegate;
  std::shared_ptr<THLoveRecord> mLoveRecord;
  bool isListCell = true;
  bool isLastRecordCell = false;
  bool ifHaveMonthInfo = false;
  std::optional<std::string> monthInfoStr;
  std::vector<std::shared_ptr<THRecordImageInfoData>> imgsArray;

  const std::shared_ptr<platform::ImageView>& mLogoImgView() const { return logo_; }
  const std::shared_ptr<platform::ImageView>& mLogoBackImgView() const { return logoBack_; }
  const std::shared_ptr<platform::Label>& nickNameLabel() const { return nickName_; }
  const std::shared_ptr<platform::ImageView>& timeLineBackImgView() const { return timeLine_; }
  const std::shared_ptr<platform::ImageView>& mInfoBodyBackImgView() const { return bodyBack_; }
  const std::shared_ptr<SNSTextView>& mTimeInfoView() const { return timeInfo_; }
  const std::shared_ptr<SNSTextView>& mRecordInfoView() const { return recordInfo_; }
  const std::shared_ptr<platform::ImageView>& mIsOpenImgView() const { return isOpen_; }
  const std::shared_ptr<platform::Button>& mCommentsBtn() const { return commentsBtn_; }
  const std::shared_ptr<platform::ImageView>& mCommentsImgView() const { return commentsImg_; }
  const std::shared_ptr<platform::Label>& mCommentsNumLabel() const { return commentsNum_; }
  const std::shared_ptr<platform::Button>& mRetryBtn() const { return retryBtn_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& mUploadingIdor() const { return uploading_; }
  const std::shared_ptr<platform::Label>& monthInfoLabel() const { return monthLabel_; }
  const std::shared_ptr<platform::ImageView>& monthInfoImgView() const { return monthBack_; }
  const std::shared_ptr<platform::Button>& ignoreClickBtn() const { return ignoreClickBtn_; }
  // The picture name the avatar shows until the portrait arrives, and the author's name colour.
  const std::string& avatarPlaceholderName() const { return placeholderName_; }
  const std::string& avatarBackName() const { return avatarBackName_; }
  platform::Color nameColor() const { return nameColor_; }

  void layoutLoveRecordCell(bool haveMonthInfo, int32_t limitLineNumber);
  void getImages();
  void setDate(platform::Date date);
  void layoutSubviews() override;
  void removeFromSuperview() override;
  // The portrait address of a uin: the user's own when it is the logged-in user's, else the
  // partner's; only http and https addresses are given.
  static std::optional<std::string> getHeadURL(const std::optional<std::string>& uin);
  std::shared_ptr<THGetTouchImageView> getImgViewForIndex(int64_t index);
  void willRetryUpload();
  void handleAddRecordResult(const platform::Value& object);

  // Taps (the nib's actions and the picture views').
  void clickRetryBtn();
  void clickCommentBtn();
  void touchImageClicked(THGetTouchImageView& view) override;
  // A picture that could not be had (its bytes refused, its download failed) shows "load_fail.jpg"
  // unless a picture already shows.
  void imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size size) override;

  // The resource cache's answer for the avatar.
  void avatarLoaded(const std::string& url, const platform::Data& data);

  // The size of a record's text measured in `textView` (Algorithms of the record text).
  static platform::Size getRecordTextSize(SNSTextView& textView, const std::shared_ptr<THLoveRecord>& record,
                                          int32_t limitLineNumber, bool isListCell);
  // The size one picture is shown at.
  static platform::Size singleImageSize(const THRecordImageInfoData& image);
  static platform::Size singleImageSize(double width, double height);
  // The row height of a record; kept per record after its first measure.
  static double getLoveRecordCellHeight(const std::shared_ptr<THLoveRecord>& record, int32_t limitLinesNum,
                                        bool isListCell, bool isHaveMonthInfo);
  // Forgets every kept row height (also done on each record upload or update announcement).
  static void clearHeightCache();
  static size_t heightCacheSize();
  // The date text for a record date against the server's day (" 今天 HH:mm ").
  static std::string dateText(platform::Date date, platform::Date serverNow);

 private:
  std::shared_ptr<THLoveRecordCell> self();
  static double measureLoveRecordCellHeight(const std::shared_ptr<THLoveRecord>& record, int32_t limitLinesNum,
                                            bool isListCell, bool isHaveMonthInfo);

  std::shared_ptr<platform::ImageView> logo_, logoBack_, timeLine_, bodyBack_, isOpen_, commentsImg_, monthBack_;
  std::shared_ptr<platform::Label> nickName_, commentsNum_, monthLabel_;
  std::shared_ptr<SNSTextView> timeInfo_, recordInfo_;
  std::shared_ptr<platform::Button> commentsBtn_, retryBtn_, ignoreClickBtn_;
  std::shared_ptr<platform::ActivityIndicatorView> uploading_;
  std::shared_ptr<THLoveRecordCellAvatarLoader> avatarLoader_;
  platform::NotificationCenter::ObserverToken resultObserver_;
  std::string placeholderName_;
  std::string avatarBackName_;
  platform::Color nameColor_ = platform::Color::black();
  // Designed x of the parts the detail form shifts, so a second layout pass does not move them again.
  double commentsImgX_ = 0, commentsNumX_ = 0, commentsBtnX_ = 0, uploadingX_ = 0, retryX_ = 0;
};

// The load-more footer of the timeline and the album list.
class THLastFlashCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "THLastFlashCell";
  THLastFlashCell();

  const std::shared_ptr<platform::ActivityIndicatorView>& mActiveView() const { return active_; }
  const std::shared_ptr<platform::ImageView>& mFinishLogoImgView() const { return finishLogo_; }
  const std::shared_ptr<platform::Label>& mInfoLabel() const { return info_; }
  bool mIfFinish = false;

  // The loading look.
  void startActive();
  // All loaded: the mark instead of the spinner; not all: the spinner (not turning).
  void flushUI(bool finished);

 private:
  std::shared_ptr<platform::ActivityIndicatorView> active_;
  std::shared_ptr<platform::ImageView> finishLogo_;
  std::shared_ptr<platform::Label> info_;
};

// A plain month-title row.
class THMonthInfoCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "THMonthInfoCell";
  THMonthInfoCell();

  std::optional<std::string> monthInfoStr;
  const std::shared_ptr<platform::Label>& mMonthLabel() const { return monthLabel_; }

  void layoutSubviews() override;
  void removeFromSuperview() override;

 private:
  std::shared_ptr<platform::Label> monthLabel_;
};
