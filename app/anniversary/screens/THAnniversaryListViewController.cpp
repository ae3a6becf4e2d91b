/*
 * Shows the anniversaries in a table and loads the data. loadView builds the bar, the table, the
 * spinner and a fixed set of prebuilt cells. viewDidLoad makes the controller the table's data
 * source and delegate, listens for the service's update notification and starts the first fetch. A
 * successful fetch only gates the refresh: refreshViews then reads and sorts the list from the
 * local store. The table has anniversaries_.size() + 3 rows: a spacer at row 0, one row per
 * anniversary, an action row and a closing spacer. initialCell, getCellHeight and the selection
 * handler all rely on that layout.
 */
#include "app/anniversary/screens/THAnniversaryListViewController.h"

#include <fmt/format.h>

#include "analytics/EVR.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryDetailTitleCell.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace {

using platform::Value;

// Builds a fixed 320-point-wide row. With empty text the row stays a transparent spacer. Otherwise
// it gets a white card inset by 5 points and a bold label, in the accent colour or in grey. Both
// are height - 2 tall, which leaves a 2-point gap between cards because the table draws no
// separators.
std::shared_ptr<platform::TableViewCell> annivListRow(double height, const std::string& text, bool accent) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame({0, 0, 320, height});
  cell->setBackgroundColor(platform::Color::clear());
  if (!text.empty()) {
    auto back = std::make_shared<platform::View>(platform::Rect{5, 0, 310, height - 2});
    back->setBackgroundColor(platform::Color::whiteColor());
    cell->contentView()->addSubview(back);
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 0, 280, height - 2});
    label->setText(text);
    label->setFont(platform::Font::boldSystemFont(16));
    label->setTextColor(accent ? THAnniversaryTextRuns::rgb(34, 136, 161) : platform::Color::white(0.35));
    label->setBackgroundColor(platform::Color::clear());
    cell->contentView()->addSubview(label);
  }
  return cell;
}

}  // namespace

THAnniversaryListViewController::THAnniversaryListViewController()
    : platform::ViewController("THAnniversaryListViewController"), service_(THAnniversaryService::sharedService()) {}

THAnniversaryListViewController::~THAnniversaryListViewController() = default;

// shared_from_this only works once the controller is owned by a shared_ptr, so the controller must
// be created through one before loadView or any callback setup runs.
std::shared_ptr<THAnniversaryListViewController> THAnniversaryListViewController::self() {
  return std::static_pointer_cast<THAnniversaryListViewController>(shared_from_this());
}

void THAnniversaryListViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  // Every callback captures a weak pointer, so the bar buttons, the observer and the fetch never
  // keep the controller alive; each one simply does nothing once it is gone.
  std::weak_ptr<THAnniversaryListViewController> weak = self();
  auto bar = THAnniversaryBar::addTo(root, "纪念日", [weak] { if (auto s = weak.lock()) s->handleReturn(); });
  bar.addRightButton("添加", [weak] { if (auto s = weak.lock()) s->handleAdd(); });
  // The table fills the root view below the bar. It is hidden while a fetch runs and shown again
  // by refreshViews.
  listView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, THAnniversaryBar::kHeight, root->bounds().width(), root->bounds().height() - THAnniversaryBar::kHeight},
      platform::TableViewStyle::Plain);
  listView_->setBackgroundColor(platform::Color::clear());
  listView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(listView_);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::Rect{150, 200, 20, 20});
  loadingIndicator_->setColor(platform::Color::white(0.5));
  loadingIndicator_->setHidden(true);
  root->addSubview(loadingIndicator_);

  // These cells are built once and handed out again by initialCell instead of being dequeued. Rows
  // 1 and 2 therefore share state between reloads, and configure has to reset them.
  topCell_ = annivListRow(kTopRowHeight, "", false);
  finalCell_ = annivListRow(kFinalRowHeight, "", false);
  tvFirstCell_ = std::make_shared<THAnniversaryCell>();
  tvSecondCell_ = std::make_shared<THAnniversaryCell>();
  firstCellBgView_ = std::make_shared<platform::ImageView>(platform::Rect{5, 0, 310, kTodayRowHeight - 2});
  firstCellBgView_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 226, 233));
  firstCellBgView_->setHidden(true);
  // The banner goes in at subview index 1 of the first cell's content view, so it sits above the
  // view at index 0 and below every subview added after it.
  tvFirstCell_->contentView()->insertSubviewAtIndex(firstCellBgView_, 1);
  recommendCell_ = annivListRow(kRowHeight, "推荐纪念日", true);
  festivalSetCell_ = annivListRow(kRowHeight, "设置节日提醒", true);
}

void THAnniversaryListViewController::viewDidLoad() {
  auto me = self();
  listView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  listView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  std::weak_ptr<THAnniversaryListViewController> weak = me;
  dataObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THAnniversaryService::kUpdateNotification, Value(), [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->handleDataChanged();
      });
  // The first fetch runs here. Later fetches happen only through handleDataChanged or the deferred
  // flag checked in viewWillAppear.
  flushAnniversaryList();
}

void THAnniversaryListViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // The flag is set when data changed while another screen was on top. It is cleared before the
  // fetch so that each change causes only one refetch.
  if (needRefreshUI_) {
    needRefreshUI_ = false;
    flushAnniversaryList();
  }
  // Paired with trackPageViewEnd in viewWillDisappear under the same page name.
  EVR::trackPageViewBegin("anniversaryList");
}

void THAnniversaryListViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  EVR::trackPageViewEnd("anniversaryList");
}

void THAnniversaryListViewController::handleAdd() {
  EVR::trackCustomEvent(std::string("anniversary.add"), Value());
  Value args = Value::emptyDictionary();
  // The add path sends only IsAdd = true. Selecting an undated row sends IsAdd = false together
  // with the record.
  args.set("IsAdd", true);
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("anniversaryEdit", args, true);
  }
}

void THAnniversaryListViewController::handleDataChanged() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // The list refreshes at once only when this exact controller is the navigator's current one,
  // checked by pointer. Otherwise the refresh waits until viewWillAppear.
  if (navigator && navigator->currentViewController().get() == this) {
    flushAnniversaryList();
  } else {
    needRefreshUI_ = true;
  }
}

void THAnniversaryListViewController::flushAnniversaryList() {
  // Calling view() forces loadView, so listView_ and loadingIndicator_ exist even if a
  // notification arrives before the screen was first shown.
  view();
  listView_->setHidden(true);
  loadingIndicator_->setHidden(false);
  loadingIndicator_->startAnimating();
  std::weak_ptr<THAnniversaryListViewController> weak = self();
  // Every fetch is answered by its own reply (a failed or overlapping one included), so the
  // spinner always ends.
  service_->getAnniversarieswithOption(1, [weak](const std::shared_ptr<THAnniversaryResponse>& response) {
    auto s = weak.lock();
    if (!s) return;
    s->loadingIndicator_->stopAnimating();
    s->loadingIndicator_->setHidden(true);
    // On a null response or a nonzero code, the table stays hidden and the spinner is already
    // stopped, so the screen shows nothing until the next fetch.
    if (!response || response->code() != 0) {
      s->listView_->setHidden(true);
      // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
      if (!response || !response->cancelled()) THAnniversaryTip::showText(kFetchFailedText);
      return;
    }
    // The response body is never read: the rows come from the local store. The banner is hidden
    // before the reload, and configure shows it again only if row 1 turns out to be due today.
    s->refreshViews();
    s->firstCellBgView_->setHidden(true);
    s->listView_->reloadData();
  });
}

// Calling view() keeps this method usable before the screen loads. The table is hidden during the
// rebuild and shown after the reload.
void THAnniversaryListViewController::refreshViews() {
  view();
  auto stored = THAnniversaryDataBase::sharedDataBase()->allShowAnniversary();
  listView_->setHidden(true);
  if (!stored.empty()) {
    // sortAnniversaries decides the row order. Row 1, whose due-today state drives the banner and
    // the tall first row, is simply the first entry it returns.
    anniversaries_ = THAnniversaryParser::sortAnniversaries(std::move(stored));
    firstCellBgView_->setHidden(true);
  } else {
    // With an empty store the table keeps only its three fixed rows, and row 1 becomes the action
    // row.
    anniversaries_.clear();
  }
  listView_->reloadData();
  listView_->setHidden(false);
}

// Setting mode is on only when festival reminders are not enabled (or there is no home info) and
// no entry has a date. Examples, with reminders off: an empty list or two undated entries gives
// true, and one dated entry gives false. With reminders on, the result is always false.
bool THAnniversaryListViewController::ifShowSettingList(const std::vector<std::shared_ptr<THAnniversaryData>>& list) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (home && home->festivalRemindEnable) return false;
  for (const auto& a : list) {
    if (a && a->date()) return false;
  }
  return true;
}

// This is recomputed on every call, so the action row follows changes to the home info and the
// list without any cached flag.
bool THAnniversaryListViewController::settingMode() const { return ifShowSettingList(anniversaries_); }

// Birthday names first lose their last two text units; the result is cut to 8 units plus "..."
// when it is longer than 9. Other names are cut to 6 units plus "..." when longer than 7. Units
// are counted by THAnniversaryTextRuns. Example: a 10-unit non-birthday name shows its first 6
// units and "...". An 11-unit birthday name becomes 9 units and is kept whole.
std::string THAnniversaryListViewController::shownName(const std::string& name, int32_t type) {
  using namespace THAnniversaryTextRuns;
  if (type == kTHAnniversaryBirthday) {
    const std::string shorter = dropLast(name, 2);
    return length(shorter) > 9 ? prefix(shorter, 8) + "..." : shorter;
  }
  return length(name) > 7 ? prefix(name, 6) + "..." : name;
}

// Love and love-milestone share one banner. Any type not listed falls back to the normal banner.
std::string THAnniversaryListViewController::bannerImageNameForType(int32_t type) {
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      return "anniversaryListFirstBannerLove.png";
    case kTHAnniversaryBirthday:
      return "anniversaryListFirstBannerBirthday.png";
    case kTHAnniversaryWedding:
      return "anniversaryListFirstBannerMerry.png";
    default:
      return "anniversaryListFirstBannerNormal.png";
  }
}

// "Today" means the first entry is dated and due in 0 days. This is the same test getCellHeight
// uses for row 1, and the two must stay in step or the cell's frame and its row height will
// disagree. A due-today row gets larger fonts, labels moved down (title 8 to 16, date 28 to 37)
// and a 75-point frame instead of 55.
void THAnniversaryListViewController::layoutFirstRow() {
  if (anniversaries_.empty()) return;
  const auto& first = anniversaries_.front();
  const bool today = first->date() && first->numDaysToFire() == 0;
  auto place = [](const std::shared_ptr<platform::Label>& label, double y) {
    platform::Rect f = label->frame();
    f.origin.y = y;
    label->setFrame(f);
  };
  auto cell = tvFirstCell_;
  cell->titleLabel()->setFont(today ? platform::Font::named("Helvetica-Bold", 19) : platform::Font::named("Helvetica-Bold", 17));
  cell->dateLabel()->setFont(today ? platform::Font::named("Helvetica", 13) : platform::Font::named("Helvetica", 12));
  place(cell->titleLabel(), today ? 16 : 8);
  place(cell->todayLabel(), today ? 16 : 8);
  place(cell->dateLabel(), today ? 37 : 28);
  cell->setBackgroundImageName(today ? "anniversary_cellTop.png" : "anniversary_cell2.png");
  // The second cell's background also depends on whether the first row is due today, which is why
  // it is set here rather than in configure.
  tvSecondCell_->setBackgroundImageName(today ? "anniversary_cell1.png" : "anniversary_cell2.png");
  cell->setFrame({0, 0, 320, today ? kTodayRowHeight : kRowHeight});
  platform::Rect back = cell->backImgView()->frame();
  back.size.height = (today ? kTodayRowHeight : kRowHeight) - 2;
  cell->backImgView()->setFrame(back);
}

void THAnniversaryListViewController::configure(const std::shared_ptr<THAnniversaryCell>& c,
                                                const std::shared_ptr<THAnniversaryData>& a, bool firstRow) {
  // Cells for rows 1 and 2 are reused, so the old days view must be cleared before a new countdown
  // or days-past value is set.
  c->clearDaysView();
  const int32_t days = a->numDaysToFire();
  const std::string name = a->name().value_or("");
  const int32_t type = a->type();
  // In setting mode the title becomes the prefixed name and the date is cleared, and neither the
  // countdown nor the banner is set.
  if (settingMode()) {
    c->titleLabel()->setTextColor(platform::Color::rgba(1.0, 0.4549, 0.5765, 1));
    c->titleLabel()->setText(fmt::format("设置{}", name));
    c->dateLabel()->setText("");
    c->setIsToday(days == 0);
  } else {
    const int32_t years = a->pastYears();
    c->titleLabel()->setTextColor(platform::Color::black());
    c->dateLabel()->setText(a->date() ? THAnniversaryDateText(*a->date(), a->isLunarDate()) : std::string());
    const std::string shown = shownName(name, type);
    // When past years are counted, a birthday shows the name with a suffix and a countdown. Other
    // types within 29 days show the year count and a countdown; beyond that, only the name and the
    // days passed. Example: 3 years and 10 days to go gives the name, then 3, then the suffix, and
    // counts down 10. With 40 days to go it shows the name and numDaysPast.
    if (years > 0) {
      if (type == kTHAnniversaryBirthday) {
        c->titleLabel()->setText(shown + "生日");
        c->setDaysToFire(days);
      } else if (days <= 29) {
        c->titleLabel()->setText(fmt::format("{}{}周年", shown, years));
        c->setDaysToFire(days);
      } else {
        c->titleLabel()->setText(shown);
        c->setDaysPast(a->numDaysPast());
      }
    } else {
      c->titleLabel()->setText(type == kTHAnniversaryBirthday ? shown + "生日" : shown);
      c->setDaysToFire(days);
    }
    // A festival always shows its full, untruncated name, replacing whatever title the branches
    // above set.
    if (type == kTHAnniversaryFestival) c->titleLabel()->setText(name);
    if (days == 0) {
      c->setIsToday(true);
      // The banner only ever appears for row 1. configure never hides it, so the caller hides it
      // before each reload.
      if (firstRow) {
        bannerImageName_ = bannerImageNameForType(type);
        firstCellBgView_->setImage(platform::Image::imageNamed(bannerImageName_));
        firstCellBgView_->setHidden(false);
      }
    } else {
      c->setIsToday(false);
    }
  }
  c->setBackgroundColor(platform::Color::clear());
}

// layoutFirstRow runs on every cell request, so the first two cells are restyled whenever the
// table asks. Example with 3 entries: row 0 is the spacer, rows 1 to 3 are entries, row 4 is the
// action row and row 5 is the final spacer.
std::shared_ptr<platform::TableViewCell> THAnniversaryListViewController::initialCell(int32_t row) {
  const int32_t n = static_cast<int32_t>(anniversaries_.size());
  layoutFirstRow();
  if (row <= 0) return topCell_;
  // The action row switches between two prebuilt cells, depending on setting mode at the moment of
  // the request.
  if (row == n + 1) return settingMode() ? festivalSetCell_ : recommendCell_;
  if (row >= n + 2) return finalCell_;
  std::shared_ptr<THAnniversaryCell> cell;
  if (row == 1) {
    cell = tvFirstCell_;
  } else if (row == 2) {
    cell = tvSecondCell_;
  } else {
    // Rows from 3 on get a new cell on each request, so nothing carries over between them.
    cell = std::make_shared<THAnniversaryCell>();
    cell->setBackgroundImageName("anniversary_cell2.png");
  }
  configure(cell, anniversaries_[static_cast<size_t>(row - 1)], row == 1);
  return cell;
}

double THAnniversaryListViewController::getCellHeight(int32_t row) const {
  const int32_t n = static_cast<int32_t>(anniversaries_.size());
  if (row <= 0) return kTopRowHeight;
  // The n > 0 check matters: with no entries, row 1 is the action row and keeps the regular
  // height.
  if (row == 1 && n > 0) {
    const auto& first = anniversaries_.front();
    return first->date() && first->numDaysToFire() == 0 ? kTodayRowHeight : kRowHeight;
  }
  // Row n + 1 (the action row) and all entry rows except a due-today row 1 fall through to
  // kRowHeight.
  if (row == n + 2) return kFinalRowHeight;
  return kRowHeight;
}

int64_t THAnniversaryListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  // The three extra rows are the top spacer, the action row and the final spacer.
  return static_cast<int64_t>(anniversaries_.size()) + 3;
}

std::shared_ptr<platform::TableViewCell> THAnniversaryListViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  return initialCell(static_cast<int32_t>(path.row));
}

std::optional<double> THAnniversaryListViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  return getCellHeight(static_cast<int32_t>(path.row));
}

void THAnniversaryListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                       const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return;
  const int64_t n = static_cast<int64_t>(anniversaries_.size());
  const int64_t row = path.row;
  // The spacer rows (row 0 and row n + 2) do nothing when tapped.
  if (row <= 0 || row >= n + 2) return;
  if (row == n + 1) {
    if (settingMode()) {
      navigator->navigateWithIdentifier("anniversaryFestival", Value(), true);
    } else {
      EVR::trackCustomEvent(std::string("anniversary.Recommend"), Value());
      navigator->navigateWithIdentifier("anniversaryRecommend", Value(), true);
    }
    return;
  }
  const auto& a = anniversaries_[static_cast<size_t>(row - 1)];
  // Festivals open the festival settings whether or not they have a date. A dated entry opens its
  // detail screen with the record itself. An undated entry opens the editor in edit mode, carrying
  // the record.
  if (a->type() == kTHAnniversaryFestival) {
    navigator->navigateWithIdentifier("anniversaryFestival", Value(), true);
  } else if (a->date()) {
    navigator->navigateWithIdentifier("anniversaryDetail", Value(std::shared_ptr<platform::ValueObject>(a)), true);
  } else {
    Value args = Value::emptyDictionary();
    args.set("IsAdd", false);
    args.set("Anniversary", Value(std::shared_ptr<platform::ValueObject>(a)));
    navigator->navigateWithIdentifier("anniversaryEdit", args, true);
  }
}
