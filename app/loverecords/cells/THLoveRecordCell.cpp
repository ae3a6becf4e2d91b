/*
 * Lays out the timeline row for a love record in list and detail forms, plus a loading footer row
 * and a month header row. Row heights are measured statically, without a cell. They are kept in a
 * process-wide cache keyed by record, line limit, form and month title, and checked against a hash
 * of the text. The upload-result and record-update notifications empty that cache.
 * layoutLoveRecordCell builds the text and image views from the record and the database's image
 * list, sets the date and asks for layout. layoutSubviews then places the bottom strip from the
 * row's height. getImages must follow layoutLoveRecordCell, because it finds the image views by
 * tag.
 */
#include "app/loverecords/cells/THLoveRecordCell.h"

#include <fmt/format.h>

#include <functional>
#include <unordered_map>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Service/THDateUtil.h"
#include "analytics/EVR.h"
#include "app/loverecords/model/THLoveRecord.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Transaction.h"

using platform::Color;
using platform::Rect;
using platform::Size;

namespace {

bool isWebAddress(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// Disables implicit animations for a scope.
class QuietTransaction {
 public:
  // The constructor begins a transaction with animations off, and the destructor commits it, so
  // the commit also happens on an early return.
  QuietTransaction() {
    platform::Transaction::begin();
    platform::Transaction::setDisableActions(true);
  }
  ~QuietTransaction() { platform::Transaction::commit(); }
};

// Kept row heights: per record, line limit, form and month title, checked against the text.
struct HeightEntry {
  // The measured row height.
  double height = 0;
  // The hash of the record text that was measured. A later edit changes it and forces a new
  // measure.
  size_t textHash = 0;
};

// Either notification empties the whole map; no single record is dropped.
struct HeightCache {
  std::unordered_map<std::string, HeightEntry> entries;
  platform::NotificationCenter::ObserverToken uploadObserver, updateObserver;
  platform::NotificationCenter* center = nullptr;

  // The observers are added again when the default center has changed or the tokens were reset.
  // After clearHeightCache, for example, the next measure adds them again.
  void watch() {
    auto& now = platform::NotificationCenter::defaultCenter();
    if (center == &now && uploadObserver) return;
    center = &now;
    uploadObserver = now.addObserverForName(THLoveRecordsSubmit::kRecordResultNotification, platform::Value(),
                                            [this](const platform::Notification&) { entries.clear(); });
    updateObserver = now.addObserverForName("_RecordUpdateResultNotification_", platform::Value(),
                                            [this](const platform::Notification&) { entries.clear(); });
  }
};

HeightCache& heightCache() {
  // The cache is allocated once and never freed, so it lives for the whole process.
  static auto* cache = new HeightCache();
  return *cache;
}

// Server ids get the prefix "s" and local ids the prefix "l", so equal strings from the two
// sources do not collide. A record with neither id gets no key and is never cached. For example,
// server id 42, 3 lines, list form with a month title gives "s42|3|1|1".
std::optional<std::string> heightKey(const THLoveRecord& record, int32_t lines, bool list, bool month) {
  std::string id;
  if (const auto server = record.recordID(); server && !server->empty()) {
    id = "s" + *server;
  } else if (const auto local = record.localId(); local && !local->empty()) {
    id = "l" + *local;
  } else {
    return std::nullopt;
  }
  return fmt::format("{}|{}|{}|{}", id, lines, list ? 1 : 0, month ? 1 : 0);
}

// Returns null when the picture is missing, so callers can fall back to a colour.
std::shared_ptr<platform::Image> stretched(const std::string& name, int left, int top) {
  auto image = platform::Image::imageNamed(name);
  return image ? image->stretchableImage(left, top) : nullptr;
}

// Four images form a 2×2 grid; every other count uses 3 columns.
int32_t columnsFor(size_t count) {
  return count == 4 ? 2 : 3;
}

}  // namespace

// The avatar's answers reach the cell only while it lives (the cache keeps this, not the cell).
class THLoveRecordCellAvatarLoader : public SLResourceManagerDelegate {
 public:
  explicit THLoveRecordCellAvatarLoader(std::weak_ptr<THLoveRecordCell> cell) : cell_(std::move(cell)) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    // Both the address and the data are passed on, so avatarLoaded can check the avatar is still
    // wanted.
    if (auto cell = cell_.lock(); cell && res) cell->avatarLoaded(res->url, res->data);
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override { return true; }

 private:
  std::weak_ptr<THLoveRecordCell> cell_;
};

THLoveRecordCell::THLoveRecordCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, kCellWidth, 120});
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  setBackgroundColor(Color::clear());
  const auto& content = contentView();

  timeLine_ = std::make_shared<platform::ImageView>(Rect{24, 0, 2, 120});
  timeLine_->setBackgroundColor(Color::rgba(0.85, 0.85, 0.85));
  content->addSubview(timeLine_);

  // The record body's bordered card. layoutSubviews resets its top and height for each row.
  bodyBack_ = std::make_shared<platform::ImageView>(Rect{45, 5, 268, 115});
  bodyBack_->setImage(stretched("record-border-article.png", 35, 50));
  if (!bodyBack_->image()) bodyBack_->setBackgroundColor(Color::whiteColor());
  content->addSubview(bodyBack_);

  monthBack_ = std::make_shared<platform::ImageView>(Rect{4, 10, 110, 28});
  monthBack_->setBackgroundColor(Color::rgba(254 / 255.0, 180 / 255.0, 197 / 255.0));
  content->addSubview(monthBack_);
  monthLabel_ = std::make_shared<platform::Label>(Rect{10, 10, 100, 28});
  monthLabel_->setFont(platform::Font::boldSystemFont(15));
  monthLabel_->setTextColor(Color::whiteColor());
  monthLabel_->setBackgroundColor(Color::clear());
  content->addSubview(monthLabel_);
  // A custom button with no action across the top 45 points of the row. It is shown only while the
  // month title is.
  ignoreClickBtn_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  ignoreClickBtn_->setFrame({0, 0, kCellWidth, 45});
  content->addSubview(ignoreClickBtn_);

  logoBack_ = std::make_shared<platform::ImageView>(Rect{5, 0, 40, 40});
  content->addSubview(logoBack_);
  logo_ = std::make_shared<platform::ImageView>(Rect{8, 3, 34, 34});
  logo_->setClipsToBounds(true);
  content->addSubview(logo_);

  nickName_ = std::make_shared<platform::Label>(Rect{72, 18, 200, 20});
  nickName_->setFont(platform::Font::boldSystemFont(15));
  nickName_->setBackgroundColor(Color::clear());
  nickName_->setHidden(true);
  content->addSubview(nickName_);

  // The lock icon is placed to the right of the date in layoutSubviews.
  isOpen_ = std::make_shared<platform::ImageView>(Rect{0, 0, 14, 14});
  isOpen_->setImage(platform::Image::imageNamed("record-lock.png"));
  content->addSubview(isOpen_);

  commentsImg_ = std::make_shared<platform::ImageView>(Rect{254, 0, 16, 14});
  commentsImg_->setImage(platform::Image::imageNamed("record-comment.png"));
  content->addSubview(commentsImg_);
  commentsNum_ = std::make_shared<platform::Label>(Rect{272, 0, 36, 16});
  commentsNum_->setFont(platform::Font::systemFont(12));
  commentsNum_->setTextColor(Color::white(0.6));
  commentsNum_->setBackgroundColor(Color::clear());
  content->addSubview(commentsNum_);
  commentsBtn_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  commentsBtn_->setFrame({240, 0, 73, 30});
  content->addSubview(commentsBtn_);

  retryBtn_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  retryBtn_->setFrame({206, 0, 40, 22});
  retryBtn_->setTitle("重发", platform::ControlState::Normal);
  retryBtn_->setTitleColor(Color::rgba(0.9, 0.3, 0.3), platform::ControlState::Normal);
  retryBtn_->setHidden(true);
  content->addSubview(retryBtn_);
  // The spinner and the retry button share the bottom strip; the upload state decides which of
  // them shows.
  uploading_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  uploading_->setFrame({220, 0, 20, 20});
  uploading_->setHidden(true);
  content->addSubview(uploading_);

  // The starting x of each strip item is kept, so layoutSubviews moves from these values each time
  // instead of adding to the last shift.
  commentsImgX_ = commentsImg_->frame().origin.x;
  commentsNumX_ = commentsNum_->frame().origin.x;
  commentsBtnX_ = commentsBtn_->frame().origin.x;
  uploadingX_ = uploading_->frame().origin.x;
  retryX_ = retryBtn_->frame().origin.x;

  // The buttons belong to the cell, so their actions may use it directly.
  commentsBtn_->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { clickCommentBtn(); },
      platform::ControlEvents::TouchUpInside);
  // Both buttons report to the delegate through clickCommentBtn and clickRetryBtn.
  retryBtn_->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { clickRetryBtn(); },
      platform::ControlEvents::TouchUpInside);
}

THLoveRecordCell::~THLoveRecordCell() = default;

// The cell must be owned by a shared_ptr, or shared() has nothing to cast.
std::shared_ptr<THLoveRecordCell> THLoveRecordCell::self() {
  return std::static_pointer_cast<THLoveRecordCell>(shared());
}

Size THLoveRecordCell::singleImageSize(double w, double h) {
  // A side near zero is replaced by kMissingSide, so an unknown size still gives a finite ratio.
  if (w < 0.00001) w = kMissingSide;
  if (h < 0.00001) h = kMissingSide;
  const double r = w / h;
  // Very wide or very tall images get a fixed box, kSummaryWidth by kBoxShortSide, turned to match
  // their orientation.
  if (r > kWideRatio) return {kSummaryWidth, kBoxShortSide};
  if (h / w > kWideRatio) return {kBoxShortSide, kSummaryWidth};
  // Other images fit inside a kSummaryWidth square and keep their ratio. Ones already smaller keep
  // their own size. For example, 2S wide by 1.5S high, with S = kSummaryWidth and a ratio within
  // kWideRatio, gives S by 0.75S.
  if (r > 1) return w < kSummaryWidth ? Size{w, h} : Size{kSummaryWidth, kSummaryWidth / r};
  return h < kSummaryWidth ? Size{w, h} : Size{kSummaryWidth * w / h, kSummaryWidth};
}

Size THLoveRecordCell::singleImageSize(const THRecordImageInfoData& image) {
  return singleImageSize(image.imageWidth().value_or(0), image.imageHeight().value_or(0));
}

Size THLoveRecordCell::getRecordTextSize(SNSTextView& textView, const std::shared_ptr<THLoveRecord>& record,
                                         int32_t limitLineNumber, bool isListCell) {
  textView.setFrame({0, 0, kMeasureWidth, 0});
  textView.maxTextWidth = kMeasureWidth;
  // The same insets whether or not the summary is already kept, so a record measures alike each time.
  textView.leftPadding = textView.rightPadding = kTextInset;
  textView.topPadding = textView.bottomPadding = 0;
  SNSTextView::ComponentList components;
  // Kept components are reused whatever line limit or form is passed now. Only a list-form measure
  // stores new ones on the record.
  if (const auto* kept = std::any_cast<SNSTextView::ComponentList>(&record->despTextViewComponents)) {
    components = *kept;
  } else {
    SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
    const std::string summary = SNSTextViewComponentsProvider::summaryWithContentText(
        record->contentInfo().value_or(""), SNSTextFormat::defaultLinkTextFormat(), limitLineNumber, kSummaryWidth);
    components = provider.componentsDetectDefaultWithContentText(summary);
    if (isListCell) record->despTextViewComponents = components;
  }
  textView.setTextViewComponents(components);
  const Size size{textView.textWidth(), textView.textHeight()};
  // The view is resized to its text, and the same size is returned to the caller.
  textView.setFrame({0, 0, size.width, size.height});
  return size;
}

double THLoveRecordCell::measureLoveRecordCellHeight(const std::shared_ptr<THLoveRecord>& record, int32_t limitLinesNum,
                                                     bool isListCell, bool isHaveMonthInfo) {
  // The top space depends on the form and on whether a month title sits above the body.
  double height = isListCell ? (isHaveMonthInfo ? kListTopWithMonth : kListTop) : kDetailTop;
  const int32_t kind = record->getRecordType();
  // Pictures-only records skip the text, and text-only records skip the images; every other kind
  // adds both.
  if (kind != THLoveRecord::kKindPictures) {
    SNSTextView textView;
    height += getRecordTextSize(textView, record, limitLinesNum, isListCell).height;
  }
  if (kind != THLoveRecord::kKindText) {
    height += kGap;
    const auto images = THLoveRecordDataBase::sharedDataBase()->orderImageInfosInRecord(true, 0, record);
    const size_t count = images ? images->size() : 0;
    if (count == 1) {
      height += singleImageSize(*images->front()).height;
    } else {
      // The count is cast to a signed type so that count − 1 cannot wrap when there are no images.
      // With 0 images, −1/3 truncates to 0, so one row is still counted. With 7 images, 6/3 + 1
      // gives 3 rows; with 4, 3/2 + 1 gives 2 rows.
      const int64_t rows = (static_cast<int64_t>(count) - 1) / columnsFor(count) + 1;
      height += static_cast<double>(rows) * kGridPitch;
    }
  }
  return height + kBottom;
}

double THLoveRecordCell::getLoveRecordCellHeight(const std::shared_ptr<THLoveRecord>& record, int32_t limitLinesNum,
                                                 bool isListCell, bool isHaveMonthInfo) {
  // A null record measures 0 and touches no cache.
  if (!record) return 0;
  auto& cache = heightCache();
  // Called on every lookup, so observers dropped by clearHeightCache are back before anything is
  // kept again.
  cache.watch();
  const auto key = heightKey(*record, limitLinesNum, isListCell, isHaveMonthInfo);
  const size_t textHash = std::hash<std::string>{}(record->contentInfo().value_or(""));
  if (key) {
    // A hit needs the same key and the same text hash. Records with no id are measured every time.
    if (auto it = cache.entries.find(*key); it != cache.entries.end() && it->second.textHash == textHash) {
      return it->second.height;
    }
  }
  const double height = measureLoveRecordCellHeight(record, limitLinesNum, isListCell, isHaveMonthInfo);
  if (key) cache.entries[*key] = {height, textHash};
  return height;
}

void THLoveRecordCell::clearHeightCache() {
  auto& cache = heightCache();
  cache.entries.clear();
  // Watched again on the next measure (the notification center may have been replaced).
  cache.uploadObserver.reset();
  cache.updateObserver.reset();
}

size_t THLoveRecordCell::heightCacheSize() {
  return heightCache().entries.size();
}

std::optional<std::string> THLoveRecordCell::getHeadURL(const std::optional<std::string>& uin) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home) return std::nullopt;
  const auto me = THAccount::uin();
  // The author counts as the user only when the uin equals the account's uin. Any other case, a
  // missing uin included, uses the partner's portrait.
  const auto& info = (uin && me && *uin == *me) ? home->userInfo : home->pairInfo;
  if (!info) return std::nullopt;
  const auto& url = info->portraitUrl();
  if (!url || !isWebAddress(*url)) return std::nullopt;
  return url;
}

std::shared_ptr<THGetTouchImageView> THLoveRecordCell::getImgViewForIndex(int64_t index) {
  // Returns null when no view has that tag or the view is not an image view of this type.
  return std::dynamic_pointer_cast<THGetTouchImageView>(viewWithTag(kImageTagBase + index));
}

void THLoveRecordCell::layoutLoveRecordCell(bool haveMonthInfo, int32_t limitLineNumber) {
  // Each layout replaces the observer; assigning the new token drops the old one. The weak capture
  // keeps the notification center from holding the cell.
  resultObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THLoveRecordsSubmit::kRecordResultNotification, platform::Value(),
      [weak = std::weak_ptr<THLoveRecordCell>(self())](const platform::Notification& note) {
        if (auto cell = weak.lock()) cell->handleAddRecordResult(note.object);
      });
  ignoreClickBtn_->setHidden(true);
  ifHaveMonthInfo = haveMonthInfo;
  // The month flag and the hidden click-blocker are set even for an empty cell, before this early
  // return.
  if (!mLoveRecord) return;

  double y = 0;
  if (isListCell) {
    bodyBack_->setHidden(false);
    nickName_->setHidden(true);
    timeLine_->setHidden(false);
    y = haveMonthInfo ? kListTopWithMonth : kListTop;
  } else {
    bodyBack_->setHidden(true);
    nickName_->setText(mLoveRecord->nickName().value_or(""));
    nickName_->setHidden(false);
    timeLine_->setHidden(true);
    logo_->setFrame({12, 15, 50, 50});
    logoBack_->setFrame({11, 14, 52, 52});
    uploading_->setHidden(true);
    retryBtn_->setHidden(true);
    y = kDetailTop;
  }

  if (haveMonthInfo) {
    monthLabel_->setHidden(false);
    monthBack_->setHidden(false);
    if (monthInfoStr) monthLabel_->setText(*monthInfoStr);
    ignoreClickBtn_->setHidden(false);
  } else {
    monthLabel_->setHidden(true);
    monthBack_->setHidden(true);
  }

  // The database's ordered image list is kept on the cell, because getImages walks it by index
  // later.
  imgsArray = THLoveRecordDataBase::sharedDataBase()
                  ->orderImageInfosInRecord(true, 0, mLoveRecord)
                  .value_or(std::vector<std::shared_ptr<THRecordImageInfoData>>{});
  if (recordInfo_) recordInfo_->removeFromSuperview();
  recordInfo_ = nullptr;
  // A copy of the subviews is walked, because removing views changes the live list. Every tag from
  // kImageTagBase up belongs to the previous record.
  for (const auto& view : std::vector<std::shared_ptr<platform::View>>(contentView()->subviews())) {
    if (view->tag() >= kImageTagBase) view->removeFromSuperview();
  }

  const int32_t kind = mLoveRecord->getRecordType();
  const double nameX = nickName_->frame().origin.x;
  if (kind != THLoveRecord::kKindPictures) {
    QuietTransaction quiet;
    recordInfo_ = std::make_shared<SNSTextView>();
    recordInfo_->leftPadding = recordInfo_->rightPadding = kTextInset;
    const Size size = getRecordTextSize(*recordInfo_, mLoveRecord, limitLineNumber, isListCell);
    // In detail form the text starts at the name's x, less the inset, so the glyphs line up with
    // the name.
    recordInfo_->setFrame({isListCell ? kListTextX : nameX - kTextInset, y, size.width, size.height});
    recordInfo_->setUserInteractionEnabled(false);
    contentView()->addSubview(recordInfo_);
    y += size.height;
  }
  if (kind != THLoveRecord::kKindText) {
    const double x0 = isListCell ? kListImageX : nameX;
    y += kGap;
    std::vector<std::shared_ptr<THGetTouchImageView>> views;
    if (imgsArray.size() == 1) {
      const Size size = singleImageSize(*imgsArray.front());
      auto view = std::make_shared<THGetTouchImageView>(Rect{x0, y, size.width, size.height});
      view->setTag(kImageTagBase);
      views.push_back(view);
    } else {
      const int32_t columns = columnsFor(imgsArray.size());
      for (size_t i = 0; i < imgsArray.size(); ++i) {
        // The image at index i goes to column i % columns and row i / columns. For example, with 3
        // columns, index 4 lands at x0 + pitch and y + pitch.
        auto view = std::make_shared<THGetTouchImageView>(Rect{x0 + static_cast<double>(i % columns) * kGridPitch,
                                                               y + static_cast<double>(i / columns) * kGridPitch,
                                                               kGridSide, kGridSide});
        view->setTag(kImageTagBase + static_cast<int64_t>(i));
        views.push_back(view);
      }
    }
    // The cell is the delegate of every image view, and taps come back through touchImageClicked.
    const auto delegate = std::static_pointer_cast<THGetTouchImageDelegate>(self());
    for (size_t i = 0; i < views.size(); ++i) {
      const auto& view = views[i];
      view->setDelegate(delegate);
      // Only photo-type images respond to taps; other image types are shown but not tappable.
      view->setUserInteractionEnabled(i < imgsArray.size() &&
                                      imgsArray[i]->imageType().value_or(0) == THRecordImageInfoData::kImageTypePhoto);
      view->setBackgroundColor(isListCell ? Color::white(0.9) : Color::clear());
      contentView()->addSubview(view);
    }
  }

  const auto me = THAccount::uin();
  const auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // A record with no uin is compared as an empty string and does not match the account.
  const bool mine = me && *me == mLoveRecord->uin().value_or("");
  std::shared_ptr<THUserInfo> author = home ? (mine ? home->userInfo : home->pairInfo) : nullptr;
  // With no home info, the sex is 0 and the female look is used, as for any value other than 1.
  const int32_t sex = author ? author->sex() : 0;
  if (sex == 1) {
    avatarBackName_ = isListCell ? "record-boy-back.png" : "record-detail-record-male-thumb.png";
    placeholderName_ = "avatar_male.png";
    nameColor_ = Color::rgba(114 / 255.0, 223 / 255.0, 251 / 255.0);
  } else {
    avatarBackName_ = isListCell ? "record-girl-back.png" : "record-detail-record-female-thumb.png";
    placeholderName_ = "avatar_female.png";
    nameColor_ = Color::rgba(254 / 255.0, 180 / 255.0, 197 / 255.0);
  }
  logoBack_->setImage(platform::Image::imageNamed(avatarBackName_));
  // If the avatar back picture is missing, the author's colour fills its place.
  if (!logoBack_->image()) logoBack_->setBackgroundColor(nameColor_);
  logo_->setImage(platform::Image::imageNamed(placeholderName_));
  nickName_->setTextColor(nameColor_);
  bodyBack_->setImage(stretched("record-border-article.png", 35, 50));

  if (mLoveRecord->priv().value_or(0) == 1) isOpen_->setHidden(true);

  commentsBtn_->setHidden(false);
  commentsNum_->setHidden(false);
  commentsNum_->setText(fmt::format("{}", mLoveRecord->commentNum().value_or(0)));

  // The upload state is checked in order: synced hides both items, failed shows retry, in the
  // uploader's queue shows a spinning indicator, and anything else shows retry.
  if (isListCell) {
    if (mLoveRecord->ifSync().value_or(0) == 1) {
      retryBtn_->setHidden(true);
      uploading_->setHidden(true);
    } else if (mLoveRecord->ifUploadFailed().value_or(0) == 1) {
      retryBtn_->setHidden(false);
      uploading_->setHidden(true);
    } else if (THLoveRecordsSubmit::shareUploader()->ifRecordWithLocalIDinUploading(mLoveRecord->localId())) {
      retryBtn_->setHidden(true);
      uploading_->setHidden(false);
      uploading_->startAnimating();
    } else {
      retryBtn_->setHidden(false);
      uploading_->setHidden(true);
    }
  }
  setDate(mLoveRecord->date().value_or(platform::Date()));
  setNeedsLayout();
}

std::string THLoveRecordCell::dateText(platform::Date date, platform::Date serverNow) {
  // Both dates are cut to the start of their day, so only whole days are compared.
  const platform::Date today = SLDateUtil::startOfDate(serverNow);
  const platform::Date day = SLDateUtil::startOfDate(date);
  const double diff = today.timeIntervalSince1970() - day.timeIntervalSince1970();
  std::string dayText;
  // For example, a server time of 10:00 and a record from 23:00 the day before give a difference
  // of 86400, which takes the second branch. A future day gives a negative difference and falls
  // through to the full date.
  if (diff == 0) {
    dayText = " 今天";
  } else if (diff >= 86400 && diff < 172800) {
    dayText = " 昨天";
  } else {
    dayText = SLDateUtil::convertToStringFromDate(date, std::string(" y-MM-dd"));
  }
  // The day part and the time are joined with one space.
  return fmt::format("{} {}", dayText, SLDateUtil::convertToStringFromDate(date, std::string("HH:mm ")));
}

void THLoveRecordCell::setDate(platform::Date date) {
  const std::string text = dateText(date, THDateUtil::serverDate());
  QuietTransaction quiet;
  // The date view is made once per cell and then refilled on each call.
  if (!timeInfo_) {
    timeInfo_ = std::make_shared<SNSTextView>(bounds());
    contentView()->addSubview(timeInfo_);
  }
  auto format =
      std::make_shared<SNSTextFormat>(platform::Font::boldSystemFont(kDateFontSize), Color::rgba(0.8, 0.8, 0.8, 1), 0);
  timeInfo_->setTextViewComponents(SNSTextView::ComponentList{std::make_shared<SNSStringComponent>(text, format)});
  timeInfo_->draw();
  const Rect frame = timeInfo_->frame();
  timeInfo_->setFrame({frame.origin.x, frame.origin.y, timeInfo_->textWidth(), timeInfo_->textHeight()});
  timeInfo_->setUserInteractionEnabled(false);
}

void THLoveRecordCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  const double height = bounds().size.height;
  // The bottom strip of the row holds the date, the comment count and the upload state.
  const double bottomY = height - 26;
  // Detail rows move the comment items 5 right and the upload items 10 right.
  const double shift = isListCell ? 0 : 5;
  const double uploadShift = isListCell ? 0 : 10;
  auto place = [](const std::shared_ptr<platform::View>& view, double x, double y) {
    Rect f = view->frame();
    view->setFrame({x, y, f.size.width, f.size.height});
  };
  place(commentsNum_, commentsNumX_ + shift, bottomY);
  place(commentsImg_, commentsImgX_ + shift, bottomY + 1);
  place(commentsBtn_, commentsBtnX_ + shift, bottomY - 7);
  place(uploading_, uploadingX_ + uploadShift, bottomY - 2);
  place(retryBtn_, retryX_ + uploadShift, bottomY - 3);

  const double nameX = nickName_->frame().origin.x;
  // The date sits 2 above the comment count. The lock icon then sits just right of the date's
  // measured width.
  if (timeInfo_) place(timeInfo_, isListCell ? kListDateX : nameX - 10, commentsNum_->frame().origin.y - 2);
  if (timeInfo_) {
    const Rect t = timeInfo_->frame();
    place(isOpen_, t.origin.x + t.size.width, t.origin.y + 1);
  }

  Rect body = bodyBack_->frame();
  // The body starts below the month title (45) or near the top (5), and always runs to the bottom
  // of the row.
  body.origin.y = ifHaveMonthInfo ? 45 : 5;
  body.size.height = height - body.origin.y;
  bodyBack_->setFrame(body);

  if (isListCell) {
    place(logoBack_, logoBack_->frame().origin.x, body.origin.y - 5 + (ifHaveMonthInfo ? 4 : 0));
  } else {
    place(logoBack_, 11, 14);
  }
  const Rect back = logoBack_->frame();
  logo_->setCenter({back.origin.x + back.size.width / 2, back.origin.y + back.size.height / 2});

  Rect line = timeLine_->frame();
  // In the last row the timeline stops at the avatar's top instead of running on below it.
  line.size.height = isLastRecordCell ? logo_->frame().origin.y : height;
  timeLine_->setFrame(line);
}

void THLoveRecordCell::removeFromSuperview() {
  // Dropping the token here stops a detached cell from receiving upload results.
  resultObserver_.reset();
  platform::TableViewCell::removeFromSuperview();
}

// The avatar is requested only when getHeadURL returns a web address.
void THLoveRecordCell::getImages() {
  if (!mLoveRecord) return;
  if (const auto head = getHeadURL(mLoveRecord->uin())) {
    if (!avatarLoader_) avatarLoader_ = std::make_shared<THLoveRecordCellAvatarLoader>(self());
    SLResourceManager::sharedManager()->requestResourceWithUrl(*head, avatarLoader_);
  }
  for (size_t i = 0; i < imgsArray.size(); ++i) {
    const auto& image = imgsArray[i];
    auto view = getImgViewForIndex(static_cast<int64_t>(i));
    if (!view) continue;
    // An image marked invalid shows the failure picture and is not loaded.
    if (image->isInvalid().value_or(0) == 1) {
      view->setImage(platform::Image::imageNamed("load_fail.jpg"));
      continue;
    }
    const std::string url = image->imageUrl().value_or("");
    const std::string local = image->imageLocalUrl().value_or("");
    if (url.empty() && local.empty()) continue;
    auto info = std::make_shared<THPreViewInfoObj>();
    // The suffix 200 is added to the server address before it is handed to the previewer.
    if (!url.empty()) info->setImgeUrlStr(url + "200");
    if (!local.empty()) info->setLocalUrlStr(local);
    const bool gif = image->emojiType().value_or(0) == THRecordImageInfoData::kEmojiTypeGif;
    info->setIsGif(gif);
    view->setImgInfo(info);
    view->setIsDynamicShow(!isListCell);
    // Local files, and GIFs in detail form, load whole. Everything else loads in the background at
    // the view's size.
    if (!local.empty() || (gif && !isListCell)) {
      view->loadImageData();
    } else {
      const Rect f = view->frame();
      view->asynLoadImageDatawithHeight(static_cast<int32_t>(f.size.width), static_cast<int32_t>(f.size.height));
    }
  }
}

void THLoveRecordCell::avatarLoaded(const std::string& url, const platform::Data& data) {
  if (!mLoveRecord) return;
  const auto head = getHeadURL(mLoveRecord->uin());
  // By the time the data arrives the row may have been reused; only the current author's address
  // is used.
  if (!head || *head != url) return;
  if (auto image = platform::Image::imageWithData(data)) logo_->setImage(image);
}

void THLoveRecordCell::willRetryUpload() {
  retryBtn_->setHidden(true);
  // In detail form both items stay hidden, as the layout keeps them there.
  uploading_->setHidden(!isListCell);
  if (isListCell) uploading_->startAnimating();
}

void THLoveRecordCell::handleAddRecordResult(const platform::Value& object) {
  if (!mLoveRecord || !object.isDictionary() || !object.contains("ResultKey")) return;
  const auto* local = object.find("LocalID");
  // Only the result whose LocalID matches this row's record counts; a missing local id is compared
  // as empty.
  if (!local || !local->isString() || local->string() != mLoveRecord->localId().value_or("")) return;
  const int32_t result = object["ResultKey"].intValue();
  // 1 hides both items. 0 shows retry, in list form only. Other values change nothing.
  if (result == 1) {
    retryBtn_->setHidden(true);
    uploading_->setHidden(true);
  } else if (result == 0) {
    retryBtn_->setHidden(!isListCell);
    uploading_->setHidden(true);
  }
}

void THLoveRecordCell::clickRetryBtn() {
  EVR::trackCustomEvent(std::string("record.retry"), platform::Value());
  // The event is tracked before the delegate is told; the comment tap below tracks it after.
  if (auto delegate = mLoveRecordDelegate.lock()) delegate->clickRetryBtn(*this);
}

void THLoveRecordCell::clickCommentBtn() {
  if (auto delegate = mLoveRecordDelegate.lock()) delegate->clickCommentBtnWithRecord(mLoveRecord);
  EVR::trackCustomEvent(std::string("record.detail"), platform::Value());
}

void THLoveRecordCell::touchImageClicked(THGetTouchImageView& view) {
  if (auto delegate = mLoveRecordDelegate.lock()) {
    // The image index is the view's tag minus kImageTagBase.
    delegate->clickRecordCellWithRecord(mLoveRecord, view.tag() - kImageTagBase);
  }
}

void THLoveRecordCell::imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size) {
  // The failure picture replaces only an empty view, so a picture that already loaded is kept.
  if (!success && !view.isShowingPicture()) view.setImage(platform::Image::imageNamed("load_fail.jpg"));
}

THLastFlashCell::THLastFlashCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, 50});
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  active_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  active_->setFrame({110, 15, 20, 20});
  // The spinner stays visible when stopped, so startActive and flushUI hide and show it
  // explicitly.
  active_->setHidesWhenStopped(false);
  contentView()->addSubview(active_);
  finishLogo_ = std::make_shared<platform::ImageView>(Rect{150, 13, 24, 24});
  finishLogo_->setImage(platform::Image::imageNamed("record-finish.png"));
  finishLogo_->setHidden(true);
  contentView()->addSubview(finishLogo_);
  info_ = std::make_shared<platform::Label>(Rect{135, 15, 120, 20});
  info_->setFont(platform::Font::systemFont(13));
  info_->setTextColor(Color::white(0.6));
  info_->setBackgroundColor(Color::clear());
  contentView()->addSubview(info_);
}

void THLastFlashCell::startActive() {
  active_->setHidden(false);
  active_->startAnimating();
  finishLogo_->setHidden(true);
}

// flushUI(false) only shows the spinner again; startActive also starts it and hides the finish
// mark.
void THLastFlashCell::flushUI(bool finished) {
  mIfFinish = finished;
  if (finished) {
    active_->setHidden(true);
    finishLogo_->setHidden(false);
  } else {
    active_->setHidden(false);
  }
}

THMonthInfoCell::THMonthInfoCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, 40});
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  monthLabel_ = std::make_shared<platform::Label>(Rect{10, 8, 150, 24});
  monthLabel_->setFont(platform::Font::boldSystemFont(15));
  monthLabel_->setBackgroundColor(Color::clear());
  contentView()->addSubview(monthLabel_);
}

// The label is refreshed from monthInfoStr on each layout; a missing title keeps the old text.
void THMonthInfoCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  if (monthInfoStr) monthLabel_->setText(*monthInfoStr);
}

void THMonthInfoCell::removeFromSuperview() {
  // Clearing both the title and the label lets a reused header start blank.
  monthInfoStr.reset();
  monthLabel_->setText("");
  platform::TableViewCell::removeFromSuperview();
}
