/*
 * Builds a table of recommended anniversaries from the local store. Each time the screen appears,
 * recommendAnArray_ is rebuilt: first a fixed entry, then the user's undated named anniversaries,
 * then extended system entries whose name and type are not stored yet. The table is then reloaded.
 * Rows 0 and 1 reuse prebuilt cells whose labels are rewritten, later rows get new
 * THRecommendCells, and one spacer follows the last entry. Tapping a row opens the festival
 * settings, the editor for a stored record, or an add form carrying the entry.
 */
#include "app/anniversary/screens/THAnniversaryRecommendController.h"

#include <fmt/format.h>

#include "analytics/EVR.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/anniversary/views/THRecommendCell.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace {

using platform::Value;

// A null label gives a transparent spacer. Otherwise a white card and the label are added, each 2
// points shorter than the row. Only the font and background are set here, so a text colour set by
// the caller is kept.
std::shared_ptr<platform::TableViewCell> recommendRow(double height, const std::shared_ptr<platform::Label>& label) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame({0, 0, 320, height});
  cell->setBackgroundColor(platform::Color::clear());
  if (label) {
    auto back = std::make_shared<platform::View>(platform::Rect{5, 0, 310, height - 2});
    back->setBackgroundColor(platform::Color::whiteColor());
    cell->contentView()->addSubview(back);
    label->setFont(platform::Font::boldSystemFont(17));
    label->setBackgroundColor(platform::Color::clear());
    cell->contentView()->addSubview(label);
  }
  return cell;
}

}  // namespace

THAnniversaryRecommendController::THAnniversaryRecommendController()
    : platform::ViewController("THAnniversaryRecommendController") {}

void THAnniversaryRecommendController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  // A weak capture, so the back button does not keep the controller alive.
  std::weak_ptr<THAnniversaryRecommendController> weak =
      std::static_pointer_cast<THAnniversaryRecommendController>(shared_from_this());
  THAnniversaryBar::addTo(root, "推荐纪念日", [weak] { if (auto s = weak.lock()) s->goReturn(); });
  infoTable_ = std::make_shared<platform::TableView>(
      platform::Rect{0, THAnniversaryBar::kHeight, root->bounds().width(), root->bounds().height() - THAnniversaryBar::kHeight},
      platform::TableViewStyle::Plain);
  infoTable_->setBackgroundColor(platform::Color::clear());
  infoTable_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(infoTable_);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::Rect{150, 200, 20, 20});
  loadingIndicator_->setHidden(true);
  root->addSubview(loadingIndicator_);
  // The first card is 95 points tall, and its label and add image are kept as fields so they can
  // be updated later.
  firstNameLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 20, 220, 53});
  firstNameLabel_->setTextColor(THAnniversaryTextRuns::rgb(255, 116, 147));
  firstCell_ = recommendRow(95, firstNameLabel_);
  // Its image depends on the home info, so it is set in viewWillAppear rather than here.
  firstAddImg_ = std::make_shared<platform::ImageView>(platform::Rect{260, 32, 30, 30});
  firstAddImg_->setBackgroundColor(THAnniversaryTextRuns::rgb(34, 136, 161));
  firstCell_->contentView()->addSubview(firstAddImg_);
  secondNameLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 0, 220, 53});
  secondCell_ = recommendRow(55, secondNameLabel_);
  lastCell_ = recommendRow(75, nullptr);
}

void THAnniversaryRecommendController::viewDidLoad() {
  // The spinner starts here and is stopped by getServerRecommendAnniversary, which runs
  // synchronously from viewWillAppear.
  loadingIndicator_->setHidden(false);
  loadingIndicator_->startAnimating();
  auto me = std::static_pointer_cast<THAnniversaryRecommendController>(shared_from_this());
  infoTable_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  infoTable_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
}

void THAnniversaryRecommendController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Rebuilt on every appearance, so coming back from the editor shows the current state of the
  // store.
  getServerRecommendAnniversary();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  firstAddImageName_ = home && home->festivalRemindEnable ? "anniversarySettingGoBtn.png" : "anniversaryAddBlueBtn.png";
  firstAddImg_->setImage(platform::Image::imageNamed(firstAddImageName_));
}

// The name check compares optionals, so a stored anniversary without a name never matches, not
// even an empty name. A null list from the store gives false.
bool THAnniversaryRecommendController::ifRecommendAlreadyExist(const std::string& name, int32_t type) {
  auto all = THAnniversaryDataBase::sharedDataBase()->allAnniversary();
  if (!all) return false;
  for (const auto& a : *all) {
    if (a->name() == std::optional<std::string>(name) && a->type() == type) return true;
  }
  return false;
}

void THAnniversaryRecommendController::getServerRecommendAnniversary() {
  // Calling view() forces loadView, because this method uses loadingIndicator_ and infoTable_.
  view();
  recommendAnArray_.clear();
  auto first = std::make_shared<THRecommendAnInfo>();
  first->anniversaryStr = "爱情纪念日";
  first->recommendTitleStr = "设置爱情纪念日";
  // annID -1 is never positive, so this entry is never looked up in the store; row 0 leads to the
  // festival settings anyway.
  first->annID = -1;
  recommendAnArray_.push_back(first);
  auto db = THAnniversaryDataBase::sharedDataBase();
  if (auto own = db->allAnniversaryExceptFestival()) {
    for (const auto& a : *own) {
      // Only undated anniversaries with a non-empty name are suggested.
      if (a->date() || !a->name() || a->name()->empty()) continue;
      auto e = std::make_shared<THRecommendAnInfo>();
      e->anniversaryStr = *a->name();
      e->recommendTitleStr = fmt::format("设置{}", *a->name());
      // Keeping the stored identifier lets a tap on this row open the existing record in edit
      // mode.
      e->annID = a->identifier();
      recommendAnArray_.push_back(e);
    }
  }
  if (auto system = db->allExtendSystemAnns()) {
    for (const auto& r : *system) {
      auto e = std::make_shared<THRecommendAnInfo>();
      e->anniversaryStr = r->name().value_or("");
      e->type = r->type().value_or(0);
      // The recommendation ID is turned into an integer by Value. A tap uses it only when it is
      // positive and matches a stored record.
      e->annID = Value(r->recommendID().value_or("")).int64Value();
      // Without a name, recommendTitleStr stays empty and the row shows no title.
      if (r->name() && !r->name()->empty()) e->recommendTitleStr = fmt::format("设置{}", *r->name());
      // An entry is skipped when an anniversary with the same name and type is already stored.
      if (!ifRecommendAlreadyExist(e->anniversaryStr, e->type)) recommendAnArray_.push_back(e);
    }
  }
  loadingIndicator_->stopAnimating();
  loadingIndicator_->setHidden(true);
  infoTable_->reloadData();
}

void THAnniversaryRecommendController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Bounds-checked: any row outside the array gives null.
std::shared_ptr<THRecommendAnInfo> THAnniversaryRecommendController::entry(int64_t row) const {
  if (row < 0 || static_cast<size_t>(row) >= recommendAnArray_.size()) return nullptr;
  return recommendAnArray_[static_cast<size_t>(row)];
}

int64_t THAnniversaryRecommendController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  // The one extra row is the closing spacer.
  return static_cast<int64_t>(recommendAnArray_.size()) + 1;
}

std::shared_ptr<platform::TableViewCell> THAnniversaryRecommendController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  const int64_t m = static_cast<int64_t>(recommendAnArray_.size());
  // Rows from m onward are the spacer. Before the first rebuild the array is empty, so row 0 is
  // the spacer too.
  if (path.row >= m) return lastCell_;
  auto e = entry(path.row);
  if (path.row == 0) {
    firstNameLabel_->setText(e->recommendTitleStr);
    return firstCell_;
  }
  if (path.row == 1) {
    secondNameLabel_->setText(e->recommendTitleStr);
    return secondCell_;
  }
  auto cell = std::make_shared<THRecommendCell>();
  // The flag passed is true when the entry is not stored yet. It is checked against the store for
  // each row as it is drawn.
  cell->setAnniversaryInfoWithName(e->recommendTitleStr, !ifRecommendAlreadyExist(e->anniversaryStr, e->type));
  return cell;
}

std::optional<double> THAnniversaryRecommendController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  const int64_t m = static_cast<int64_t>(recommendAnArray_.size());
  if (path.row == 0) return 95.0;
  if (path.row >= m) return 75.0;
  return 55.0;
}

void THAnniversaryRecommendController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                        const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  auto navigator = THViewControllerNavigator::sharedNavigator();
  const int64_t m = static_cast<int64_t>(recommendAnArray_.size());
  // Taps on the spacer row, or any tap when there is no navigator, do nothing.
  if (!navigator || path.row >= m) return;
  if (path.row == 0) {
    navigator->navigateWithIdentifier("anniversaryFestival", Value(), true);
    return;
  }
  auto e = entry(path.row);
  Value args = Value::emptyDictionary();
  // Example: an undated own entry with identifier 12 that is still stored opens the editor with
  // IsAdd false and that record. A non-positive ID, or one the store no longer has, falls through
  // to the add path.
  if (e->annID > 0) {
    if (auto stored = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(e->annID)) {
      args.set("IsAdd", false);
      args.set("Anniversary", Value(std::shared_ptr<platform::ValueObject>(stored)));
      navigator->navigateWithIdentifier("anniversaryEdit", args, true);
      return;
    }
  }
  // The add event is logged only for entries with a name.
  if (!e->anniversaryStr.empty()) {
    Value props = Value::emptyDictionary();
    props.set("name", e->anniversaryStr);
    EVR::trackCustomKeyValueEvent(std::string("anniversary.Recommend.add"), props);
  }
  args.set("IsAdd", true);
  args.set("RecommendInfo", Value(std::shared_ptr<platform::ValueObject>(e)));
  navigator->navigateWithIdentifier("anniversaryEdit", args, true);
}
