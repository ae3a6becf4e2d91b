/*
 * Builds the about screen in code. loadView creates three fixed table cells and the grouped table.
 * viewDidLoad wires the table's data source and delegate, fills in the version number, adds the
 * long press and starts the version check. The table callbacks return those prebuilt cells for two
 * sections: one logo row, then the update row and the introduction row. The check's reply sets
 * isHaveNewVersion_ and the label text, which the update button later reads to choose between
 * opening the store page and showing a tip.
 */
#include "app/shell/settings/THVersionViewController.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/settings/THVersion.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr double kVersionScreenLogoRowHeight = 150;
constexpr double kVersionScreenRowHeight = 44;

// Each call builds a new clear view whose height matches the value the matching height callback
// returns (16, 12 or 1).
std::shared_ptr<platform::View> versionScreenSpacer(double height) {
  auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, height});
  view->setBackgroundColor(platform::Color::clear());
  return view;
}

}  // namespace

THVersionViewController::THVersionViewController() : platform::ViewController(kClassName) {}
THVersionViewController::~THVersionViewController() = default;

std::string THVersionViewController::versionText() {
  const std::string build = SNSDeviceInfoUtil::appVersion();
  const std::string shortVersion = SNSDeviceInfoUtil::appBuildNumber();
  // Either piece empty falls back to kDefaultVersion. For example, "2.3" and "105" give "2.3.105".
  if (build.empty() || shortVersion.empty()) return kDefaultVersion;
  return build + "." + shortVersion;
}

void THVersionViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);

  // The logo cell: the logo, the name and the version number; the long press sits on it.
  logoCell_ = std::make_shared<platform::TableViewCell>();
  logoCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  logoCell_->setBackgroundColor(platform::Color::clear());
  // Spans the full width and height of the logo row, so the long press answers anywhere on the
  // row, not only on the image.
  gestureView_ = std::make_shared<platform::View>(platform::Rect{0, 0, bounds.size.width, kVersionScreenLogoRowHeight});
  gestureView_->setBackgroundColor(platform::Color::clear());
  gestureView_->setTag(kLogoTag);
  // The 72-point logo is centred: on a 320-point width its x is (320 - 72) / 2 = 124.
  auto logo = std::make_shared<platform::ImageView>(platform::Rect{(bounds.size.width - 72) / 2, 10, 72, 72});
  logo->setImage(platform::Image::imageNamed(kLogoImage));
  gestureView_->addSubview(logo);
  auto name = THPairingLayout::label("Twynhome", {0, 88, bounds.size.width, 24}, 18);
  name->setTextAlignment(platform::TextAlignment::Center);
  gestureView_->addSubview(name);
  // Left empty here; viewDidLoad sets its text after the table is wired.
  versionNumLabel_ = THPairingLayout::label("", {0, 114, bounds.size.width, 20}, 14);
  versionNumLabel_->setTextAlignment(platform::TextAlignment::Center);
  gestureView_->addSubview(versionNumLabel_);
  logoCell_->contentView()->addSubview(gestureView_);

  versionCell_ = std::make_shared<platform::TableViewCell>();
  versionCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  // Starts empty and gets its text from the version-check reply. It takes the row's left part,
  // from x 12 up to 208, before the button at 212.
  versionIntoduceLabel_ = THPairingLayout::label("", {12, 0, 196, kVersionScreenRowHeight}, 13);
  versionCell_->contentView()->addSubview(versionIntoduceLabel_);
  auto update = THPairingLayout::button(kUpdateTitle, {212, 7, 80, 30}, kUpdateButtonTag, THPairingLayout::accent());
  update->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goAppStore(); }, platform::ControlEvents::TouchUpInside);
  versionCell_->contentView()->addSubview(update);

  introduceCell_ = std::make_shared<platform::TableViewCell>();
  introduceCell_->textLabel()->setText(kIntroduceTitle);
  introduceCell_->textLabel()->setFont(platform::Font::systemFont(16));
  introduceCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);

  // Placed below the 44-point header and takes the rest of the height.
  infoTableView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44}, platform::TableViewStyle::Grouped);
  root->addSubview(infoTableView_);
}

void THVersionViewController::viewDidLoad() {
  infoTableView_->setBackgroundColor(platform::Color::clear());
  // Reset so that the update button shows the tip until a reply reports a newer version.
  isHaveNewVersion_ = false;
  // shared_from_this requires the controller to be owned by a shared_ptr by the time viewDidLoad
  // runs.
  auto self = std::static_pointer_cast<THVersionViewController>(shared_from_this());
  infoTableView_->setDataSource(self);
  infoTableView_->setDelegate(self);
  infoTableView_->reloadData();
  versionNumLabel_->setText(versionText());

  auto press = std::make_shared<platform::LongPressGestureRecognizer>();
  std::weak_ptr<THVersionViewController> weak = self;
  // The gesture keeps only a weak pointer, so it does not keep the controller alive.
  press->addTarget(this, [weak](platform::GestureRecognizer& recognizer) {
    if (auto screen = weak.lock()) screen->handleLongPress(static_cast<int>(recognizer.state()));
  });
  gestureView_->addGestureRecognizer(press);

  // Runs on every viewDidLoad, so each load of the view asks the server again.
  checkUpdate();
}

// Hides the navigation bar each time the screen appears, because THPairingLayout::header draws the
// screen's own header.
void THVersionViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THVersionViewController::viewDidUnload() {
  // Once these are cleared, a pending checkUpdate reply finds versionIntoduceLabel_ null and does
  // nothing.
  versionIntoduceLabel_.reset();
  versionNumLabel_.reset();
  logoCell_.reset();
  versionCell_.reset();
  introduceCell_.reset();
  infoTableView_.reset();
  gestureView_.reset();
}

void THVersionViewController::showTip(const std::string& message) {
  THPairingSupport::showTip(message, false, true, false);
}

void THVersionViewController::checkUpdate() {
  std::weak_ptr<THVersionViewController> weak =
      std::static_pointer_cast<THVersionViewController>(shared_from_this());
  THVersionInfoService::sharedService()->getVersionInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        // The screen may be gone, or its views unloaded, by the time the reply arrives; in either
        // case the reply is dropped.
        if (!screen || !screen->isViewLoaded() || !screen->versionIntoduceLabel_) return;
        if (!response || response->code() != 0) {
          // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
          if (!response || !response->cancelled()) screen->showTip(kFetchFailedText);
          return;
        }
        // The cast assumes the THVersion that the version service's parser stored. A null userInfo
        // falls to the latest-version text.
        auto version = std::static_pointer_cast<THVersion>(response->userInfo());
        if (version && version->mIfHaveNewVersion) {
          screen->isHaveNewVersion_ = true;
          screen->versionIntoduceLabel_->setText(
              fmt::format(fmt::runtime(kNewVersionFormat), version->mLastestVersionStr.value_or("")));
        } else {
          screen->versionIntoduceLabel_->setText(kLatestText);
        }
      });
}

void THVersionViewController::goAppStore() {
  // Reads the flag that the last version-check reply set; before any reply it is false and the tip
  // shows.
  if (isHaveNewVersion_) {
    platform::Application::sharedApplication()->openURL(THLoginViewController::kStoreProductUrl);
  } else {
    showTip(kAlreadyLatestText);
  }
}

void THVersionViewController::handleLongPress(int state) {
  // Only the end of the press navigates, so one long press opens the screen once and not for each
  // state change.
  if (state != static_cast<int>(platform::GestureRecognizer::State::Ended)) return;
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("hidesetting", platform::Value(), true);
  }
}

void THVersionViewController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::optional<int64_t> THVersionViewController::numberOfSectionsInTableView(platform::TableView&) { return 2; }

int64_t THVersionViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t section) {
  // Section 0 holds the logo row; section 1 holds the update row and the introduction row.
  return section == 0 ? 1 : 2;
}

std::shared_ptr<platform::TableViewCell> THVersionViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  if (path.section == 0 && path.row == 0) return logoCell_;
  if (path.section == 1 && path.row == 0) return versionCell_;
  if (path.section == 1 && path.row == 1) return introduceCell_;
  // Any other index path gets a new empty cell, never a null.
  return std::make_shared<platform::TableViewCell>();
}

std::optional<double> THVersionViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                const platform::IndexPath& path) {
  return path.section == 0 ? kVersionScreenLogoRowHeight : kVersionScreenRowHeight;
}

std::optional<double> THVersionViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                 int64_t section) {
  // These heights must match the spacer heights returned by tableViewViewForHeaderInSection.
  return section == 0 ? 16 : 12;
}

std::optional<double> THVersionViewController::tableViewHeightForFooterInSection(platform::TableView&, int64_t) {
  return 1;
}

std::shared_ptr<platform::View> THVersionViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                         int64_t section) {
  return versionScreenSpacer(section == 0 ? 16 : 12);
}

std::shared_ptr<platform::View> THVersionViewController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                         int64_t) {
  return versionScreenSpacer(1);
}

void THVersionViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
  // Only the introduction row reacts here; the update row acts through its button.
  if (path.section == 1 && path.row == 1) {
    platform::Value object = platform::Value::emptyDictionary();
    platform::Value images = platform::Value::emptyArray();
    // When there are no image names, "images" is sent as an empty array rather than left out.
    if (auto names = THIntroduceUtil::newFeatureImages()) {
      for (const auto& name : *names) images.push(platform::Value(name));
    }
    object.set("images", images);
    object.set("fromStarting", platform::Value(false));
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->presentModelViewControllerWidthIdentifier("introduce", true, object);
    }
  }
  // Every selection is cleared, including on rows that do nothing.
  table.deselectRowAtIndexPath(path, true);
}
