/*
 * Builds the score screen and the rules screen it pushes. loadView makes the header, three cells
 * and a grouped table. viewDidLoad then asks the score service for the house score. The reply
 * fills the labels and only then makes the controller the table's data source and delegate, so the
 * table has no data source until a fetch succeeds. The rules screen makes its pictures and text in
 * loadView, and viewDidLoad stacks them using the sizes loadView gave them. Both screens drop
 * their views in viewDidUnload.
 */
#include "app/shell/settings/THScoreInfoController.h"

#include <fmt/format.h>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "analytics/EVR.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/settings/THRankInfo.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreInfoService.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace {

// The view is always 320 wide and transparent. The table uses it for section headers and footers,
// at the heights the height methods report.
std::shared_ptr<platform::View> scoreInfoSpacer(double height) {
  auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, height});
  view->setBackgroundColor(platform::Color::clear());
  return view;
}

// Adds a caption and, right after it, an accent-coloured figure label that starts at "0", then
// returns the figure so the caller can update it. Example: x 110 with caption width 70 puts the
// figure at x 180, 90 wide.
std::shared_ptr<platform::Label> scoreInfoFigure(platform::View& parent, const std::string& caption, double x,
                                                 double y, double captionWidth) {
  parent.addSubview(THPairingLayout::label(caption, {x, y, captionWidth, 22}, 14));
  auto figure = THPairingLayout::label("0", {x + captionWidth, y, 90, 22}, 15);
  figure->setTextColor(THPairingLayout::accent());
  parent.addSubview(figure);
  return figure;
}

// Shown on the rules screen below the two pictures, in a label with no line limit.
const char* const kScoreRuleText =
    "每天登录可获得登录积分；两人互发消息、记录爱情点滴等可获得基础积分；一起玩游戏、设置纪念日等互动可获得互动积分。"
    "积分累计越多，恋爱等级越高。";

}  // namespace

THScoreInfoController::THScoreInfoController() : platform::ViewController(kClassName) {}
THScoreInfoController::~THScoreInfoController() = default;

// The method is static, so the fetch callback can call it directly without the captured screen.
std::shared_ptr<THRankInfo> THScoreInfoController::getRankInfo(int64_t totalScore) {
  return THRankInfo::rankInfoForScore(totalScore);
}

void THScoreInfoController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  // The header returns its back button, and tapping it pops through goReturn.
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);

  // The cells are built once here and handed out by tableViewCellForRowAtIndexPath. The rank and
  // score cells take no selection style; the rules cell keeps the default so a tap highlights it.
  rankCell_ = std::make_shared<platform::TableViewCell>();
  rankCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  auto& rank = *rankCell_->contentView();
  // The badge sits at y 10 and is 80 high, and the rank number below it sits at y 90 and is 18
  // high. Its bottom edge is 108, inside the 112-high row.
  badgeImgView_ = std::make_shared<platform::ImageView>(platform::Rect{16, 10, 80, 80});
  rank.addSubview(badgeImgView_);
  upperRankLabel_ = THPairingLayout::label("1", {16, 90, 80, 18}, 13);
  upperRankLabel_->setTextAlignment(platform::TextAlignment::Center);
  rank.addSubview(upperRankLabel_);
  upperTitleRankLabel_ = scoreInfoFigure(rank, "恋爱等级", 110, 24, 70);
  upperScoreLabel_ = scoreInfoFigure(rank, "累计积分", 110, 60, 70);

  scoreCell_ = std::make_shared<platform::TableViewCell>();
  scoreCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  auto& score = *scoreCell_->contentView();
  // The rows sit at y 8, 34, 58 and 82, each 22 high, ending at 104 within the 112 row. The kinds
  // are indented to x 32 with caption width 84, so their figures line up at x 116 with the total's
  // 16 + 100.
  dayTitleScoreLabel_ = scoreInfoFigure(score, "今日获得积分", 16, 8, 100);
  dayBasicScoreLabel_ = scoreInfoFigure(score, "基础积分", 32, 34, 84);
  dayScoreLabel_ = scoreInfoFigure(score, "登录积分", 32, 58, 84);
  dayOperationScoreLabel_ = scoreInfoFigure(score, "互动积分", 32, 82, 84);

  detailCell_ = std::make_shared<platform::TableViewCell>();
  detailCell_->textLabel()->setText(kRuleTitle);
  detailCell_->textLabel()->setFont(platform::Font::systemFont(16));
  detailCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

  // The table starts at y 44 below the header and fills the remaining height.
  infoTable_ = std::make_shared<platform::TableView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44},
                                                     platform::TableViewStyle::Grouped);
  root->addSubview(infoTable_);
}

void THScoreInfoController::viewDidLoad() {
  infoTable_->setBackgroundColor(platform::Color::clear());
  // The callback holds only a weak pointer, so a screen that was popped before the reply is not
  // kept alive; lock() then fails and the reply is dropped.
  std::weak_ptr<THScoreInfoController> weak = std::static_pointer_cast<THScoreInfoController>(shared_from_this());
  THScoreInfoService::sharedService()->getHouseScoreInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        // A null infoTable_ means viewDidUnload has run, so the reply has no views to fill.
        if (!screen || !screen->infoTable_) return;
        // A missing response or any nonzero code counts as a failure; on code 0 the payload is
        // taken as a THScore.
        auto score = response && response->code() == 0 ? std::static_pointer_cast<THScore>(response->userInfo())
                                                        : nullptr;
        if (!score) {
          // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
          if (!response || !response->cancelled()) THPairingSupport::showTip(kFetchFailedText, false, true, false);
          return;
        }
        auto rank = getRankInfo(score->totalScore);
        // The file name follows the rank: rank 4 loads "Rank4.png". If no such image exists, the
        // badge keeps whatever it showed before.
        if (auto badge = platform::Image::imageNamed(fmt::format("Rank{}.png", rank->mRankInt))) {
          screen->badgeImgView_->setImage(badge);
        }
        screen->dayTitleScoreLabel_->setText(fmt::format("{}", score->todayEarnScore));
        screen->dayBasicScoreLabel_->setText(fmt::format("{}", score->basicDayScore));
        screen->dayOperationScoreLabel_->setText(fmt::format("{}", score->operationScore));
        screen->dayScoreLabel_->setText(fmt::format("{}", score->loginScore));
        screen->upperRankLabel_->setText(fmt::format("{}", rank->mRankInt));
        screen->upperTitleRankLabel_->setText(fmt::format("{}", rank->mRankInt));
        // Below the top rank the total is shown against the next threshold: total 450 gives rank 4
        // and "450/960". At rank 9, where the next minimum is -1, only the total is shown.
        screen->upperScoreLabel_->setText(rank->mNextRankMinValueInt < 0
                                              ? fmt::format("{}", score->totalScore)
                                              : fmt::format("{}/{}", score->totalScore, rank->mNextRankMinValueInt));
        // The data source and delegate are set only on success, so a failed fetch leaves the table
        // without them.
        screen->infoTable_->setDataSource(screen);
        screen->infoTable_->setDelegate(screen);
        screen->infoTable_->reloadData();
      });
}

void THScoreInfoController::viewWillAppear(bool) {
  THPairingSupport::hideNavigationBar(*this);
  // The null check covers the time after viewDidUnload. The navigation bar is hidden each time
  // because the screen draws its own header.
  if (infoTable_) infoTable_->reloadData();
}

// Every view and cell is released here, and loadView builds them again. The cleared infoTable_ is
// what makes a late fetch reply do nothing.
void THScoreInfoController::viewDidUnload() {
  upperTitleRankLabel_.reset();
  upperRankLabel_.reset();
  upperScoreLabel_.reset();
  dayTitleScoreLabel_.reset();
  dayBasicScoreLabel_.reset();
  dayScoreLabel_.reset();
  dayOperationScoreLabel_.reset();
  badgeImgView_.reset();
  rankCell_.reset();
  scoreCell_.reset();
  detailCell_.reset();
  infoTable_.reset();
}

void THScoreInfoController::goScoreDetailController() {
  // A new rules controller is pushed on every tap; nothing is kept between visits.
  if (auto nav = navigationController()) nav->pushViewController(std::make_shared<THScoreRuleViewController>(), true);
}

void THScoreInfoController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The table has three sections of one row each: rank, today's score, and the rules row.
std::optional<int64_t> THScoreInfoController::numberOfSectionsInTableView(platform::TableView&) { return 3; }

int64_t THScoreInfoController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) { return 1; }

std::shared_ptr<platform::TableViewCell> THScoreInfoController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  std::shared_ptr<platform::TableViewCell> cell;
  // Section 0 gives the rank cell, section 1 the score cell, and any other section the rules cell.
  // A row other than 0, or a cell field that is null, yields a fresh empty cell so the table never
  // receives null.
  if (path.row == 0) cell = path.section == 0 ? rankCell_ : path.section == 1 ? scoreCell_ : detailCell_;
  return cell ? cell : std::make_shared<platform::TableViewCell>();
}

std::optional<double> THScoreInfoController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                              const platform::IndexPath& path) {
  // The rules row is a plain 44 high; the rank and score rows are 112 to fit their content.
  return path.section == 2 ? 44 : 112;
}

std::optional<double> THScoreInfoController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                               int64_t section) {
  // These header heights must stay equal to the spacer heights chosen in
  // tableViewViewForHeaderInSection.
  return section == 0 ? 18 : 13;
}

std::optional<double> THScoreInfoController::tableViewHeightForFooterInSection(platform::TableView&, int64_t) {
  return 1;
}

std::shared_ptr<platform::View> THScoreInfoController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                       int64_t section) {
  return scoreInfoSpacer(section == 0 ? 18 : 13);
}

std::shared_ptr<platform::View> THScoreInfoController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                       int64_t) {
  return scoreInfoSpacer(1);
}

void THScoreInfoController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& path) {
  // Only the rules row acts: it records the tap event and then pushes the rules screen.
  if (path.section == 2) {
    EVR::trackCustomEvent("setting.integration.detail", platform::Value());
    goScoreDetailController();
  }
  // Every row is deselected, so the highlight is gone when the user comes back.
  table.deselectRowAtIndexPath(path, true);
}

// ---- The score rules

THScoreRuleViewController::THScoreRuleViewController() : platform::ViewController(kClassName) {}

void THScoreRuleViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);
  scrollView_ = std::make_shared<platform::ScrollView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44});
  scrollView_->setBackgroundColor(platform::Color::clear());
  root->addSubview(scrollView_);
  // If the image is found the view takes the image's own size; otherwise it keeps a 300 by 120
  // frame.
  const auto picture = [](const char* name) {
    auto view = std::make_shared<platform::ImageView>(platform::Rect{0, 0, 300, 120});
    if (auto image = platform::Image::imageNamed(name)) {
      view->setImage(image);
      view->setFrame({0, 0, image->size().width, image->size().height});
    }
    return view;
  };
  firstImgView_ = picture("score_rule_1.png");
  secondImgView_ = picture("score_rule_2.png");
  // The text box is a fixed 96 high, inset by 12 on each side.
  infoView_ = std::make_shared<platform::View>(platform::Rect{0, 0, bounds.size.width, 96});
  infoView_->setBackgroundColor(platform::Color::clear());
  auto text = THPairingLayout::label(kScoreRuleText, {12, 0, bounds.size.width - 24, 96}, 13);
  text->setNumberOfLines(0);
  infoView_->addSubview(text);
  scrollView_->addSubview(firstImgView_);
  scrollView_->addSubview(secondImgView_);
  scrollView_->addSubview(infoView_);
}

void THScoreRuleViewController::viewDidLoad() {
  // This step needs the frames set in loadView, so it has to run after it. Example: two 120-high
  // pictures and the 96-high text give y 15, 145 and 275, with the last ending at 371.
  auto first = firstImgView_->frame();
  first.origin = {10, 15};
  firstImgView_->setFrame(first);
  auto second = secondImgView_->frame();
  second.origin = {10, 15 + first.size.height + 10};
  secondImgView_->setFrame(second);
  auto info = infoView_->frame();
  info.origin = {0, second.origin.y + second.size.height + 10};
  infoView_->setFrame(info);
  // The 45 covers the 15 top margin, two 10 gaps and 10 below the text. In the example above the
  // content height is 120+120+96+45 = 381.
  scrollView_->setContentSize(
      {scrollView_->frame().size.width, first.size.height + second.size.height + info.size.height + 45});
}

// The navigation bar is hidden because the screen shows its own header with a back button.
void THScoreRuleViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THScoreRuleViewController::viewDidUnload() {
  scrollView_.reset();
  firstImgView_.reset();
  secondImgView_.reset();
  infoView_.reset();
}

void THScoreRuleViewController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
