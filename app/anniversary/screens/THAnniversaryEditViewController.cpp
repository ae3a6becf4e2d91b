/*
 * Creates or edits one anniversary record through a form with a title field, a date row with a
 * solar/lunar toggle and a sliding date picker, a reminder row that opens the reminder settings
 * screen, and a delete row for records that may be removed. launchWithObject picks the record:
 * IsAdd makes a new one in the store, otherwise the passed record is used. initialUI then fills
 * the form from it. Saving validates the form and writes the fields and reminders into the live
 * record inside one undo group, then sends the record through the service; a refused reply undoes
 * that group. The view must be loaded before the argument is taken, because viewDidLoad resets the
 * operation type and the record.
 */
#include "app/anniversary/screens/THAnniversaryEditViewController.h"

#include <algorithm>

#include <fmt/format.h>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/anniversary/model/THAnniversary.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/data/UndoManager.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

using platform::Value;

// Background pictures of the two calendar buttons (left is solar, right is lunar); setButtonImages
// compares against the highlighted names to choose the title colours.
constexpr const char* kAnnivEditLeftNormal = "anniversary_dateTypeSelectLeftButtonNormal.png";
constexpr const char* kAnnivEditLeftHighlighted = "anniversary_dateTypeSelectLeftButtonHighlighted.png";
constexpr const char* kAnnivEditRightNormal = "anniversary_dateTypeSelectRightButtonNormal.png";
constexpr const char* kAnnivEditRightHighlighted = "anniversary_dateTypeSelectRightButtonHighlighted.png";
// Every edit row is 44 high and 320 wide; tableViewHeightForRowAtIndexPath reads the cells'
// frames, so these values are the row heights.
constexpr double kAnnivEditRowHeight = 44;
constexpr double kAnnivEditWidth = 320;

std::string annivEditDateText(platform::Date date) {
  return SLDateUtil::convertToStringFromDate(date, std::string(THAnniversaryEditViewController::kDateFormat));
}

// Row heights come from this frame, so changing it changes the table's layout.
std::shared_ptr<platform::TableViewCell> annivEditCell() {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame({0, 0, kAnnivEditWidth, kAnnivEditRowHeight});
  return cell;
}

}  // namespace

THAnniversaryEditViewController::THAnniversaryEditViewController()
    : platform::ViewController("THAnniversaryEditViewController") {}

THAnniversaryEditViewController::~THAnniversaryEditViewController() = default;

// Needs the controller to be owned by a shared_ptr already, so it works from loadView on but not
// in the constructor.
std::shared_ptr<THAnniversaryEditViewController> THAnniversaryEditViewController::self() {
  return std::static_pointer_cast<THAnniversaryEditViewController>(shared_from_this());
}

// Builds the bar, the grouped table under it and the four cells with their subviews; delegates and
// targets are wired only in viewDidLoad.
void THAnniversaryEditViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  // The anniversary screens' pink bar: the title, back (a new record not kept) and save.
  std::weak_ptr<THAnniversaryEditViewController> weak = self();
  // The callbacks capture a weak pointer, so the bar's buttons do not keep the screen alive.
  auto bar = THAnniversaryBar::addTo(root, "", [weak] { if (auto s = weak.lock()) s->goReturn(); });
  mBarLabel_ = bar.title;
  mBackBtn_ = bar.back;
  mSaveBtn_ = bar.addRightButton("保存", [weak] { if (auto s = weak.lock()) s->saveOperation(); });
  // Starts at y 44, below the bar, and fills the rest of the root view's height.
  mTableView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, 44, root->bounds().width(), root->bounds().height() - 44}, platform::TableViewStyle::Grouped);
  root->addSubview(mTableView_);

  mTitleCell_ = annivEditCell();
  mTitleLabel_ = std::make_shared<platform::Label>(platform::Rect{10, 0, 60, kAnnivEditRowHeight});
  mTitleLabel_->setText("名称");
  mTitleTextF_ = std::make_shared<platform::TextField>(platform::Rect{80, 7, 220, 30});
  mTitleTextF_->setPlaceholder(std::string("请输入纪念日名称"));
  mTitleCell_->addSubview(mTitleLabel_);
  mTitleCell_->addSubview(mTitleTextF_);

  mDateCell_ = annivEditCell();
  mDateTitleLabel_ = std::make_shared<platform::Label>(platform::Rect{10, 0, 60, kAnnivEditRowHeight});
  mDateTitleLabel_->setText("日期");
  // Shares x 10 with the date title label, which initialUI hides, and leaves x 190 onwards for the
  // two calendar buttons.
  mDateLabel_ = std::make_shared<platform::Label>(platform::Rect{10, 0, 170, kAnnivEditRowHeight});
  mCalendarBtn_ = std::make_shared<platform::Button>(platform::Rect{190, 7, 55, 30});
  mCalendarBtn_->setTitle(std::string("公历"), platform::ControlState::Normal);
  // Solar is selected at start, matching the picture names recorded below.
  mCalendarBtn_->setSelected(true);
  mLunarCalendarBtn_ = std::make_shared<platform::Button>(platform::Rect{245, 7, 55, 30});
  mLunarCalendarBtn_->setTitle(std::string("农历"), platform::ControlState::Normal);
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{mDateTitleLabel_, mDateLabel_,
                                                                              mCalendarBtn_, mLunarCalendarBtn_}) {
    mDateCell_->addSubview(v);
  }
  // Only the names are recorded here; the pictures reach the buttons when initialUI calls
  // setButtonImages.
  calendarBtnImage_ = kAnnivEditLeftHighlighted;
  lunarCalendarBtnImage_ = kAnnivEditRightNormal;

  mRemindSettingCell_ = annivEditCell();
  mRemindLabel_ = std::make_shared<platform::Label>(platform::Rect{10, 0, 290, kAnnivEditRowHeight});
  mRemindSettingCell_->addSubview(mRemindLabel_);

  mDeleteBtnCell_ = annivEditCell();
  mDeleteBtn_ = std::make_shared<platform::Button>(platform::Rect{10, 0, 300, kAnnivEditRowHeight});
  mDeleteBtn_->setTitle(std::string("删除纪念日"), platform::ControlState::Normal);
  mDeleteBtnCell_->addSubview(mDeleteBtn_);
}

// Wires the field, table, tap, keyboard and button callbacks, then clears the operation type and
// record, which launchWithObject sets again afterwards.
void THAnniversaryEditViewController::viewDidLoad() {
  auto me = self();
  std::weak_ptr<THAnniversaryEditViewController> weak = me;
  mTitleTextF_->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(me));
  mTableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  mTableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  mTableView_->reloadData();
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  // Touches still reach the table and the field, so one touch on a row can arrive both as a table
  // selection and as this tap.
  tap->setCancelsTouchesInView(false);
  tap->addTarget(this, [weak](platform::GestureRecognizer& r) {
    if (auto s = weak.lock()) s->tapGesture(r.locationInView(s->view().get()));
  });
  view()->addGestureRecognizer(tap);
  // A keyboard about to appear hides the date picker, so the two never stand on screen together.
  keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Keyboard::kWillShowNotification, Value(), [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->keyBoardWillShow();
      });
  // Touch-down only previews the pictures (or shows the no-lunar-date tip); touch-up-inside
  // switches the calendar and opens the picker.
  mCalendarBtn_->addTarget(
      this, [weak](const auto& b) { if (auto s = weak.lock()) s->clickCalendarDown(std::static_pointer_cast<platform::Button>(b)); },
      platform::ControlEvents::TouchDown);
  mLunarCalendarBtn_->addTarget(
      this, [weak](const auto& b) { if (auto s = weak.lock()) s->clickCalendarDown(std::static_pointer_cast<platform::Button>(b)); },
      platform::ControlEvents::TouchDown);
  mCalendarBtn_->addTarget(
      this, [weak](const auto& b) { if (auto s = weak.lock()) s->clickCalendar(std::static_pointer_cast<platform::Button>(b)); },
      platform::ControlEvents::TouchUpInside);
  mLunarCalendarBtn_->addTarget(
      this, [weak](const auto& b) { if (auto s = weak.lock()) s->clickCalendar(std::static_pointer_cast<platform::Button>(b)); },
      platform::ControlEvents::TouchUpInside);
  mDeleteBtn_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->deleteAnniversary(); },
      platform::ControlEvents::TouchUpInside);
  mOpType_ = 0;
  mAnniversary_ = nullptr;
}

void THAnniversaryEditViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  showRemindText();
}

// A non-dictionary argument is ignored. IsAdd counts as true when it is a true number or bool. For
// example, {"IsAdd": 1, "RecommendInfo": info} with a wedding type gives a new record with info's
// name, the wedding type, and info's id when it is above 0. Any other recommendation type becomes
// recommended. {"Anniversary": record} gives operation type 1 only when the record has a date.
void THAnniversaryEditViewController::launchWithObject(const Value& object) {
  if (!object.isDictionary()) return;
  view();  // loading the view resets the screen's state: load it before taking the argument
  const Value isAdd = object["IsAdd"];
  auto db = THAnniversaryDataBase::sharedDataBase();
  if ((isAdd.isNumber() || isAdd.isBool()) && isAdd.boolValue()) {
    mAnniversary_ = db->newAnniversaryData();
    if (auto recommend = object["RecommendInfo"].objectAs<THRecommendAnInfo>()) {
      if (mAnniversary_) {
        mAnniversary_->setName(recommend->anniversaryStr);
        mAnniversary_->setType(recommend->type == kTHAnniversaryWedding ? kTHAnniversaryWedding
                                                                        : kTHAnniversaryRecommended);
        // An id of 0 or below leaves the new record without an identifier.
        if (recommend->annID > 0) mAnniversary_->setIdentifier(recommend->annID);
      }
    } else if (mAnniversary_) {
      mAnniversary_->setType(kTHAnniversaryCustom);
    }
    mOpType_ = 0;
  } else {
    mAnniversary_ = object["Anniversary"].objectAs<THAnniversaryData>();
    // A passed record without a date counts as new: it gets the new title, no delete row, and back
    // may remove it.
    mOpType_ = mAnniversary_ && mAnniversary_->date() ? 1 : 0;
  }
  // The id and the type are kept apart from the record, so liveAnniversary can fetch it again or
  // rebuild it if the store drops it.
  mAnniversaryId_ = mAnniversary_ ? mAnniversary_->anniversaryId() : std::nullopt;
  mAnniversaryType_ = mAnniversary_ ? mAnniversary_->type() : 0;
  initialUI();
}

// A record is live when it is non-null, belongs to the shared context in use now, and is not
// deleted; a record from a replaced context fails this test.
bool THAnniversaryEditViewController::isLive(const std::shared_ptr<THAnniversaryData>& record) {
  auto context = SNSCoreData::sharedCoreData()->context();
  return record && context && record->managedObjectContext() == context.get() && !record->isDeleted();
}

// An existing record (type 1) is fetched again by its id, or null, and then callers show the gone
// tip and pop. A new record is rebuilt with the kept type, id and old name; saveOperation then
// writes the date and reminders.
std::shared_ptr<THAnniversaryData> THAnniversaryEditViewController::liveAnniversary() {
  if (isLive(mAnniversary_)) return mAnniversary_;
  auto db = THAnniversaryDataBase::sharedDataBase();
  if (mOpType_ == 1) {
    mAnniversary_ = mAnniversaryId_ ? db->anniversaryWithIdentifier(*mAnniversaryId_) : nullptr;
    return mAnniversary_;
  }
  // A new anniversary the store dropped before it was saved: made again, as it was begun.
  const auto old = mAnniversary_;
  mAnniversary_ = db->newAnniversaryData();
  if (mAnniversary_) {
    mAnniversary_->setType(mAnniversaryType_);
    if (mAnniversaryId_) mAnniversary_->setIdentifier(*mAnniversaryId_);
    if (old && old->name()) mAnniversary_->setName(*old->name());
  }
  return mAnniversary_;
}

// The names are stored so that later presses and title colours know which button is highlighted.
void THAnniversaryEditViewController::setButtonImages(const std::string& solar, const std::string& lunar) {
  calendarBtnImage_ = solar;
  lunarCalendarBtnImage_ = lunar;
  mCalendarBtn_->setBackgroundImage(platform::Image::imageNamed(solar), platform::ControlState::Normal);
  mLunarCalendarBtn_->setBackgroundImage(platform::Image::imageNamed(lunar), platform::ControlState::Normal);
  // The chosen calendar's title in the bar's pink, the other grey: readable on the white row
  // whether or not the pictures are there.
  mCalendarBtn_->setTitleColor(solar == kAnnivEditLeftHighlighted ? THAnniversaryTextRuns::rgb(255, 116, 147)
                                                                  : THAnniversaryTextRuns::grey(),
                               platform::ControlState::Normal);
  mLunarCalendarBtn_->setTitleColor(lunar == kAnnivEditRightHighlighted ? THAnniversaryTextRuns::rgb(255, 116, 147)
                                                                        : THAnniversaryTextRuns::grey(),
                                    platform::ControlState::Normal);
}

// Lunar text is shown only in lunar mode with a lunar date held; without any date the label keeps
// its previous text.
void THAnniversaryEditViewController::showDateText() {
  if (mIsLunarDate_ && mLunarDate_) {
    mDateLabel_->setText(SLLunarCalendarUtil::descriptionForLunarDate(*mLunarDate_));
  } else if (mDate_) {
    mDateLabel_->setText(annivEditDateText(*mDate_));
  }
}

// Guards calls made before the label exists. With three reminders, for example, the text carries
// the count 3.
void THAnniversaryEditViewController::showRemindText() {
  if (!mRemindLabel_) return;
  mRemindLabel_->setText(mRemindArray_.empty() ? std::string("无提醒")
                                               : fmt::format("已设置{}个提醒", mRemindArray_.size()));
}

// Loads the view if needed, then rebuilds the form from the record. Reminder offsets are truncated
// to whole seconds (3600.7 becomes 3600), reminders without an offset are skipped, and the rest
// are sorted ascending.
void THAnniversaryEditViewController::initialUI() {
  if (!isViewLoaded()) view();
  mRemindArray_.clear();
  if (mAnniversary_) {
    for (const auto& r : mAnniversary_->reminders()) {
      if (auto offset = r->offsetTime()) mRemindArray_.push_back(static_cast<double>(static_cast<int64_t>(*offset)));
    }
  }
  std::sort(mRemindArray_.begin(), mRemindArray_.end());
  mCalendarBtn_->setHidden(false);
  mLunarCalendarBtn_->setHidden(false);
  mDateTitleLabel_->setHidden(true);
  mBarLabel_->setText(mOpType_ == 1 ? "编辑纪念日" : "新建纪念日");
  // Love, birthday, wedding and recommended names are fixed: the field is disabled and greyed.
  const int32_t type = mAnniversary_ ? mAnniversary_->type() : 0;
  const bool fixedName = type == kTHAnniversaryLove || type == kTHAnniversaryBirthday ||
                         type == kTHAnniversaryWedding || type == kTHAnniversaryRecommended;
  mTitleTextF_->setEnabled(!fixedName);
  mTitleTextF_->setTextColor(fixedName ? platform::Color::white(0.5) : platform::Color::black());
  // A record without a name leaves whatever text the field already had.
  if (mAnniversary_ && mAnniversary_->name()) mTitleTextF_->setText(*mAnniversary_->name());
  // A missing date defaults to now, so the date label always shows a day.
  mDate_ = mAnniversary_ && mAnniversary_->date() ? *mAnniversary_->date() : platform::Date::now();
  mDateLabel_->setText(annivEditDateText(*mDate_));
  showRemindText();
  // The buttons always start on solar; they switch to lunar only for a lunar record whose solar
  // day has a lunar equivalent.
  setButtonImages(kAnnivEditLeftHighlighted, kAnnivEditRightNormal);
  if (mAnniversary_ && mAnniversary_->isLunarDate()) {
    if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(*mDate_)) {
      setButtonImages(kAnnivEditLeftNormal, kAnnivEditRightHighlighted);
      mLunarDate_ = lunar;
      swapDateTypeButtonState(true);
      mIsLunarDate_ = true;
      showDateText();
    }
  }
  mTableView_->reloadData();
}

// Returns the first problem found, or nullopt. Length is counted in UTF-16 units, and birthdays
// are exempt from the limit. A name three units over kMaxNameLength gives a message with the limit
// and 3.
std::optional<std::string> THAnniversaryEditViewController::validationMessage() const {
  const std::string& text = mTitleTextF_->text();
  if (text.empty()) return std::string("纪念日标题不能为空");
  const int32_t type = mAnniversary_ ? mAnniversary_->type() : 0;
  const int64_t length = platform::Text::utf16Length(text);
  if (length > kMaxNameLength && type != kTHAnniversaryBirthday) {
    return fmt::format("最多输入{}个字，已经超出{}个字", kMaxNameLength, length - kMaxNameLength);
  }
  const platform::Date now = platform::Date::now();
  // A day later than today (the same day is allowed) is refused only for love, wedding and
  // birthday records; other types may lie in the future.
  if (mDate_ && !SLDateUtil::isDate(*mDate_, now) && *mDate_ > now) {
    const char* word = type == kTHAnniversaryLove      ? "相恋日"
                       : type == kTHAnniversaryWedding ? "结婚纪念日"
                       : type == kTHAnniversaryBirthday ? "生日"
                                                       : nullptr;
    if (word) return fmt::format("{}只能设置之前的时间，请重新选择时间", word);
  }
  return std::nullopt;
}

// The event is tracked before any check, so refused saves are counted too. The steps run in order:
// validate, get the live record, write it inside one undo group, show the loading tip, send.
void THAnniversaryEditViewController::saveOperation() {
  EVR::trackCustomEvent(std::string("anniversary.success"), Value());
  if (!mAnniversary_) return;
  if (auto message = validationMessage()) {
    THAnniversaryTip::showText(*message);
    return;
  }
  auto record = liveAnniversary();
  if (!record) {
    THAnniversaryTip::showText(kGoneText);
    popScreen();
    return;
  }
  auto context = SNSCoreData::sharedCoreData()->context();
  // Without a context or undo manager, the fields are still written, but a refused reply has
  // nothing to take back.
  std::shared_ptr<platform::UndoManager> undo = context ? context->undoManager() : nullptr;
  bool enabledHere = false;
  if (undo) {
    if (!undo->isUndoRegistrationEnabled()) {
      undo->enableUndoRegistration();
      enabledHere = true;
    }
    undo->beginUndoGrouping();
  }
  auto db = THAnniversaryDataBase::sharedDataBase();
  record->setName(mTitleTextF_->text());
  record->setDate(mDate_);
  record->setIsLunarDate(mIsLunarDate_);
  // Reminders are replaced wholesale: all old ones are removed, then one new reminder is added per
  // offset, in the sorted order.
  record->removeReminders(record->reminders());
  for (double offset : mRemindArray_) {
    if (auto reminder = db->newRemindData()) {
      reminder->setOffsetTimeInterval(offset);
      record->addRemindersObject(reminder);
    }
  }
  if (undo) {
    undo->endUndoGrouping();
    // Only this group is recorded: later changes (replies of other requests) cannot be taken
    // back by the undo of a refused save.
    if (enabledHere) undo->disableUndoRegistration();
  }
  loadingTip_ = THAnniversaryTip::showLoading();
  auto me = self();
  auto service = std::make_shared<THAnniversaryService>();
  // The callback holds the screen strongly, so the screen outlives its pop until the reply
  // arrives.
  service->setAnniversary(record, [me, record](const std::shared_ptr<THAnniversaryResponse>& response) {
    if (me->loadingTip_) me->loadingTip_->close();
    me->loadingTip_ = nullptr;
    auto database = THAnniversaryDataBase::sharedDataBase();
    if (response && response->cancelled()) {
      // Withdrawn before its answer (a relogin, a logout): the server may have taken the save or
      // not. The edit is not taken back (that could leave older values than the server holds):
      // it stays stored as made, the screen stays with it, and the list's next fetch from the
      // server replaces the stored anniversaries with what the server holds.
      if (isLive(record)) database->save();
      return;
    }
    // On failure, the context's latest undo group is taken back, and the screen stays open with
    // the edited form so the save can be tried again.
    if (!response || response->code() != 0) {
      // Taken back in the store too: another reply may have saved the refused values meanwhile.
      if (auto ctx = SNSCoreData::sharedCoreData()->context()) {
        ctx->undo();
        database->save();
      }
      THAnniversaryTip::showText("保存纪念日失败");
      return;
    }
    // Reads the reply's memoralday item into a stored record; null when the item cannot be read.
    auto named = THAnniversaryParser::anniversaryDataWithSourceData(response->sourceData()["memoralday"], 0, true,
                                                                    true);
    // The launch-time type is used here, not the type of whichever record is held now.
    const int32_t type = me->mAnniversaryType_;
    // The edited record gives way only to another record the server's answer named; an answer
    // without a readable item keeps it.
    if (named && named != record && isLive(record)) database->removeAnniversary(record);
    if (named) {
      me->mAnniversary_ = named;
      me->mAnniversaryId_ = named->anniversaryId();
    }
    // Existing records and new non-recommended ones are saved, announced and popped one screen. A
    // new recommended record goes back to the list screen without this save or notification.
    if (me->mOpType_ == 1 || type != kTHAnniversaryRecommended) {
      database->save();
      platform::NotificationCenter::defaultCenter().postNotificationName(THAnniversaryService::kUpdateNotification);
      me->popScreen();
    } else if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->popToViewControllerWithIdentifier("anniversaryList", Value(), true);
    }
  });
}

void THAnniversaryEditViewController::popScreen() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Back removes only a live, new record of the recommended or custom type; new love, birthday or
// wedding records and all existing ones stay in the store.
void THAnniversaryEditViewController::goReturn() {
  if (isLive(mAnniversary_) && mOpType_ == 0 &&
      (mAnniversary_->type() == kTHAnniversaryRecommended || mAnniversary_->type() == kTHAnniversaryCustom)) {
    auto db = THAnniversaryDataBase::sharedDataBase();
    db->removeAnniversary(mAnniversary_);
    db->save();
  }
  popScreen();
}

// Tracked when the sheet opens, before any confirmation.
void THAnniversaryEditViewController::deleteAnniversary() {
  EVR::trackCustomEvent(std::string("anniversary.delete"), Value());
  deleteSheet_ = std::make_shared<platform::ActionSheet>(std::string(kDeleteSheetTitle),
                                                         std::static_pointer_cast<platform::ActionSheetDelegate>(self()),
                                                         std::string("取消"), std::string("删除"));
  deleteSheet_->showInView(view());
}

// Acts only on this screen's delete sheet, on button index 0, while a record is held; any other
// button does nothing.
void THAnniversaryEditViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                      int64_t buttonIndex) {
  if (sheet.title() != std::optional<std::string>(kDeleteSheetTitle) || buttonIndex != 0 || !mAnniversary_) return;
  auto record = liveAnniversary();
  if (!record) {
    THAnniversaryTip::showText(kGoneText);
    popScreen();
    return;
  }
  loadingTip_ = THAnniversaryTip::showLoading();
  auto me = self();
  auto service = std::make_shared<THAnniversaryService>();
  service->removeAnniversary(record, [me](const std::shared_ptr<THAnniversaryResponse>& response) {
    if (me->loadingTip_) me->loadingTip_->close();
    me->loadingTip_ = nullptr;
    if (!response || response->code() != 0) {
      // A withdrawn request fails silently; other failures show the delete-failed tip.
      if (!response || !response->cancelled()) THAnniversaryTip::showText("删除失败");
      return;
    }
    // The service already dropped the record of this id; a record still held here goes too.
    if (isLive(me->mAnniversary_)) THAnniversaryDataBase::sharedDataBase()->removeAnniversary(me->mAnniversary_);
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->popToViewControllerWithIdentifier("anniversaryList", Value(), true);
    }
  });
}

// The selected flags mirror the mode: exactly one of the two buttons is selected.
void THAnniversaryEditViewController::swapDateTypeButtonState(bool lunar) {
  mCalendarBtn_->setSelected(!lunar);
  mLunarCalendarBtn_->setSelected(lunar);
}

// Only the pictures change here; the mode changes on touch-up. Pressing the button of the mode
// already active does nothing, and lunar is refused when the solar day has no lunar date.
void THAnniversaryEditViewController::clickCalendarDown(const std::shared_ptr<platform::Button>& button) {
  if (button == mCalendarBtn_ && mIsLunarDate_) {
    setButtonImages(kAnnivEditLeftHighlighted, kAnnivEditRightNormal);
  } else if (button == mLunarCalendarBtn_ && !mIsLunarDate_) {
    if (!mDate_ || !SLLunarCalendarUtil::lunarDateFromSolarDate(*mDate_)) {
      THAnniversaryTip::showText("此公历日期对应的农历不合法");
      return;
    }
    setButtonImages(kAnnivEditLeftNormal, kAnnivEditRightHighlighted);
  }
}

// Lunar reuses the held lunar date in lunar mode, or converts the solar day. Solar takes the lunar
// date's solar day when it converts, else the held day, else now. Both open the picker if it is
// hidden, and both set it to the chosen day.
void THAnniversaryEditViewController::clickCalendar(const std::shared_ptr<platform::Button>& button) {
  if (button == mLunarCalendarBtn_) {
    std::optional<SLLunarDate> lunar = mIsLunarDate_ ? mLunarDate_ : std::nullopt;
    if (!mIsLunarDate_ && mDate_) lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(*mDate_);
    // A day without a lunar date stays solar (its tip was shown on touch-down).
    if (!lunar) return;
    if (!mIsShowingDatePicker_) showTimePicker();
    mDatePickControl_->setLunarDate(*lunar);
    swapDateTypeButtonState(true);
    mLunarDate_ = lunar;
    mIsLunarDate_ = true;
    showDateText();
  } else {
    std::optional<platform::Date> day = mDate_;
    if (mIsLunarDate_ && mLunarDate_) {
      // The call gets a copy, so the held lunar date stays as it is.
      SLLunarDate copy = *mLunarDate_;
      if (auto solar = SLLunarCalendarUtil::dateFromLunarDate(copy)) day = solar;
    }
    if (!day) day = platform::Date::now();
    if (!mIsShowingDatePicker_) showTimePicker();
    mDatePickControl_->setDate(*day);
    swapDateTypeButtonState(false);
    mIsLunarDate_ = false;
    mDate_ = day;
    showDateText();
  }
  // Lays the picker out after its value was set, so the shown wheels match the chosen day at once.
  mDatePickControl_->layoutIfNeeded();
}

// Dismisses the keyboard, then creates the picker once, parked just below the view. It slides up
// until its bottom meets the view's bottom. With a view 480 high and a picker 216 high, the hidden
// center y is 588 and the shown one 372.
void THAnniversaryEditViewController::showTimePicker() {
  if (mTitleTextF_->isFirstResponder()) mTitleTextF_->resignFirstResponder();
  auto root = view();
  if (!mDatePickControl_) {
    mDatePickControl_ = SLDatePickControl::datePickControlHiddingTypeSelector(true);
    mDatePickControl_->setDelegate(std::static_pointer_cast<SLDatePickControlDelegate>(self()));
    const double h = mDatePickControl_->frame().height();
    mDatePickControl_->setCenter(platform::Point{root->bounds().midX(), root->bounds().height() + h / 2});
    root->addSubview(mDatePickControl_);
  }
  if (mIsShowingDatePicker_) return;
  const double h = mDatePickControl_->frame().height();
  const platform::Point shown{root->bounds().midX(), root->bounds().height() - h / 2};
  auto picker = mDatePickControl_;
  platform::View::animateWithDuration(kPickerAnimationDuration, [picker, shown] { picker->setCenter(shown); });
  if (mIsLunarDate_ && mLunarDate_) {
    mDatePickControl_->setLunarDate(*mLunarDate_);
  } else if (mDate_) {
    mDatePickControl_->setDate(*mDate_);
  }
  showDateText();
  mDatePickControl_->layoutIfNeeded();
  mIsShowingDatePicker_ = true;
}

// Does nothing when the picker was never made or is already hidden; otherwise it slides back below
// the view.
void THAnniversaryEditViewController::hideTimePicker() {
  if (!mDatePickControl_ || !mIsShowingDatePicker_) return;
  auto root = view();
  const platform::Point hidden{root->bounds().midX(), root->bounds().height() + mDatePickControl_->frame().height() / 2};
  auto picker = mDatePickControl_;
  platform::View::animateWithDuration(kPickerAnimationDuration, [picker, hidden] { picker->setCenter(hidden); });
  mIsShowingDatePicker_ = false;
}

// Solar picks are ignored in lunar mode, and lunar picks in solar mode below, so only the active
// calendar's value is taken.
void THAnniversaryEditViewController::beDatePickControlDidSelectDate(SLDatePickControl&, platform::Date date) {
  if (mIsLunarDate_) return;
  mDate_ = date;
  showDateText();
  swapDateTypeButtonState(false);
}

void THAnniversaryEditViewController::beDatePickControlDidSelectLunarDate(SLDatePickControl&,
                                                                          const SLLunarDate& lunarDate) {
  if (!mIsLunarDate_) return;
  mLunarDate_ = lunarDate;
  SLLunarDate copy = lunarDate;
  // Keeps the solar day in step, because saveOperation writes the solar day; a lunar date without
  // a solar equivalent leaves the old day.
  if (auto solar = SLLunarCalendarUtil::dateFromLunarDate(copy)) mDate_ = solar;
  showDateText();
  swapDateTypeButtonState(true);
}

// Takes the reminder list from the settings screen as given; viewWillAppear shows the new count
// again.
void THAnniversaryEditViewController::remindSettingChanged(THRemindTimeSettingController&,
                                                           const std::vector<double>& reminds) {
  mRemindArray_ = reminds;
  showRemindText();
}

bool THAnniversaryEditViewController::textFieldShouldReturn(platform::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// Converts the tap into the table's content coordinates: subtract the frame origin, add the
// vertical scroll. With the table at y 44 and no scroll, a tap at y 100 lands at 56. Taps on
// section-0 rows act as selections; others dismiss the keyboard and the picker.
void THAnniversaryEditViewController::tapGesture(platform::Point location) {
  const platform::Rect section0 = mTableView_->rectForSection(0);
  const platform::Point inTable{location.x - mTableView_->frame().origin.x,
                                location.y - mTableView_->frame().origin.y + mTableView_->contentOffset().y};
  if (section0.contains(inTable)) {
    if (auto path = mTableView_->indexPathForRowAtPoint(inTable)) {
      tableViewDidSelectRowAtIndexPath(*mTableView_, *path);
      return;
    }
  }
  if (mTitleTextF_->isFirstResponder()) mTitleTextF_->resignFirstResponder();
  hideTimePicker();
}

void THAnniversaryEditViewController::keyBoardWillShow() { hideTimePicker(); }

// The delete row appears only for existing records that are not love, birthday or love-milestone;
// wedding and recommended ones can be deleted.
bool THAnniversaryEditViewController::hasDeleteSection() const {
  if (mOpType_ != 1 || !mAnniversary_) return false;
  const int32_t type = mAnniversary_->type();
  return type != kTHAnniversaryLove && type != kTHAnniversaryBirthday && type != kTHAnniversaryLoveMilestone;
}

std::optional<int64_t> THAnniversaryEditViewController::numberOfSectionsInTableView(platform::TableView&) {
  return hasDeleteSection() ? 2 : 1;
}

// Section 0 holds title, date and reminders; section 1 holds only the delete row.
int64_t THAnniversaryEditViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t section) {
  return section == 0 ? 3 : 1;
}

std::shared_ptr<platform::TableViewCell> THAnniversaryEditViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // Any section-0 row past 1 returns the reminder cell.
  if (path.section == 1) return mDeleteBtnCell_;
  switch (path.row) {
    case 0:
      return mTitleCell_;
    case 1:
      return mDateCell_;
    default:
      return mRemindSettingCell_;
  }
}

std::optional<double> THAnniversaryEditViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  return tableViewCellForRowAtIndexPath(table, path)->frame().height();
}

std::optional<double> THAnniversaryEditViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                        int64_t section) {
  // 10 points above the form and 60 above the delete row, with empty header views and 1-point
  // footers.
  return section == 0 ? 10 : 60;
}

std::optional<double> THAnniversaryEditViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                        int64_t) {
  return 1;
}

std::shared_ptr<platform::View> THAnniversaryEditViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                                int64_t) {
  return std::make_shared<platform::View>();
}

std::shared_ptr<platform::View> THAnniversaryEditViewController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                                int64_t) {
  return std::make_shared<platform::View>();
}

// Row 2 pushes the reminder settings with a copy of the current offsets. Row 1 reopens the picker
// in the current mode. Row 0 is left to the field itself, and every path deselects the row.
void THAnniversaryEditViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                       const platform::IndexPath& path) {
  if (path.section == 0 && path.row == 2) {
    // One touch on the row reaches this twice (the table's selection and the screen's tap): the
    // second finds the reminder screen on top already and pushes no other over it.
    auto nav = navigationController();
    if (remindSetting_ && nav && nav->topViewController() == remindSetting_) {
      table.deselectRowAtIndexPath(path, true);
      return;
    }
    EVR::trackCustomEvent(std::string("anniversary.remind"), Value());
    remindSetting_ = std::make_shared<THRemindTimeSettingController>();
    remindSetting_->setDelegate(std::static_pointer_cast<THRemindSettingDelegate>(self()));
    remindSetting_->setMRemindsArray(mRemindArray_);
    if (nav) nav->pushViewController(remindSetting_, true);
  } else if (path.section == 0 && path.row == 1) {
    // Passes the button of the current mode, so the row reopens the picker without switching the
    // calendar.
    clickCalendar(mIsLunarDate_ ? mLunarCalendarBtn_ : mCalendarBtn_);
    if (mTitleTextF_->isFirstResponder()) mTitleTextF_->resignFirstResponder();
  }
  table.deselectRowAtIndexPath(path, true);
}
