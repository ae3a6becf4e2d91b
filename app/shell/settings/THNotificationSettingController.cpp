/*
 * Runs the notification settings screen: a read-only row showing whether remote notifications are
 * registered, an optional row for message details, and local sound and vibration switches.
 * loadView builds every cell and note. viewDidLoad reads the stored sound and vibration
 * preferences, then asks the server for the app setting. Only a usable answer reveals the detail
 * section, which moves sound and vibration from section 1 to section 2, so every section index
 * depends on haveDetailSection_. The detail switch is saved on the server and rolled back on
 * failure; sound and vibration are stored in user defaults only.
 */
#include "app/shell/settings/THNotificationSettingController.h"

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/push/THNotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr double kNotificationSettingRowHeight = 44;

// Returns a transparent spacer used for section headers and for footers that have no note.
std::shared_ptr<platform::View> notificationSettingSpacer(double height) {
  auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, height});
  view->setBackgroundColor(platform::Color::clear());
  return view;
}

// Builds a grey note under a section. The label is inset 4 points at top and bottom, so a 44-high
// note has a 36-high label, and zero lines lets the text wrap.
std::shared_ptr<platform::View> notificationSettingNote(const std::string& text, double height) {
  auto view = notificationSettingSpacer(height);
  auto label = THPairingLayout::label(text, {20, 4, 280, height - 8}, 12);
  label->setNumberOfLines(0);
  label->setTextColor(platform::Color::hex(0x8A7A80));
  view->addSubview(label);
  return view;
}

std::shared_ptr<platform::TableViewCell> notificationSettingCell(const std::string& title) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->textLabel()->setText(title);
  cell->textLabel()->setFont(platform::Font::systemFont(16));
  // Rows here are not selectable; every change goes through a switch.
  cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  return cell;
}

}  // namespace

THNotificationSettingController::THNotificationSettingController() : platform::ViewController(kClassName) {}
THNotificationSettingController::~THNotificationSettingController() = default;

void THNotificationSettingController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { goReturn(); }, platform::ControlEvents::TouchUpInside);

  stateCell_ = notificationSettingCell("接收新消息通知");
  // Right-aligned, read-only on/off text spanning the row's full height.
  stateLabel_ = THPairingLayout::label("", {200, 0, 90, kNotificationSettingRowHeight}, 15);
  stateLabel_->setTextAlignment(platform::TextAlignment::Right);
  stateCell_->contentView()->addSubview(stateLabel_);
  stateInfoView_ = notificationSettingNote("如需开启或关闭，请在系统的“设置”-“通知”中找到Twynhome进行更改。", 44);

  // Each switch calls the member function passed in, so one helper wires all three switches to
  // their own handlers.
  const auto makeSwitch = [this](const std::shared_ptr<platform::TableViewCell>& cell, void (THNotificationSettingController::*action)()) {
    auto control = std::make_shared<platform::Switch>(platform::Rect{210, 8, 79, 27});
    control->addTarget(
        this, [this, action](const std::shared_ptr<platform::Control>&) { (this->*action)(); },
        platform::ControlEvents::ValueChanged);
    cell->contentView()->addSubview(control);
    return control;
  };
  detailCell_ = notificationSettingCell("通知显示消息详情");
  detailSwitch_ = makeSwitch(detailCell_, &THNotificationSettingController::doDetailSwitch);
  detailInfoView_ = notificationSettingNote("关闭后，收到消息时通知只显示“你收到一条新消息”，不显示内容。", 44);
  soundCell_ = notificationSettingCell("声音");
  soundSwitch_ = makeSwitch(soundCell_, &THNotificationSettingController::doSoundSwitch);
  shakeCell_ = notificationSettingCell("振动");
  shakeSwitch_ = makeSwitch(shakeCell_, &THNotificationSettingController::doShakeSwitch);

  table_ = std::make_shared<platform::TableView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44},
                                                 platform::TableViewStyle::Grouped);
  root->addSubview(table_);
}

void THNotificationSettingController::viewDidLoad() {
  table_->setBackgroundColor(platform::Color::clear());
  // Any nonzero set of registered remote notification types counts as on.
  isNotificationOn_ = platform::Application::sharedApplication()->registeredRemoteNotificationTypes() != 0;
  stateLabel_->setText(isNotificationOn_ ? kOnText : kOffText);
  // Sound is on only when the stored sound name equals kSoundDefault; a missing key means off.
  withSound_ = SNSUserDefaultsUtil::stringValueForKey(THNotificationCenter::kSoundKey) ==
               std::optional<std::string>(kSoundDefault);
  withShake_ = SNSUserDefaultsUtil::boolValueForKey(THNotificationCenter::kVibrationKey);
  soundSwitch_->setOn(withSound_);
  shakeSwitch_->setOn(withShake_);
  // The detail switch starts on, and its section stays hidden until the server's value arrives
  // below.
  detailSwitch_->setOn(true);
  auto self = std::static_pointer_cast<THNotificationSettingController>(shared_from_this());
  table_->setDelegate(self);
  table_->setDataSource(self);
  table_->reloadData();

  std::weak_ptr<THNotificationSettingController> weak = self;
  THLoveHouseInfoService::sharedService()->getAppSettingWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        if (!screen || !screen->table_) return;
        if (!response || response->code() != 0) {
          // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
          if (!response || !response->cancelled()) THPairingSupport::showTip(kFetchFailedText, false, true, false);
          return;
        }
        // Reads the setting from the house dictionary. A missing house, or a house without push,
        // leaves the detail section hidden.
        const platform::Value house = SNSConvertUtil::dictionaryWithObject(response->sourceData()["house"]);
        if (house.isNull() || !house.contains("push")) return;
        const platform::Value push = SNSConvertUtil::numberWithObject(house["push"]);
        // A push value of 0 turns the switch on; any other number, or a value that is not a
        // number, turns it off. For example, push 1 shows the switch off.
        screen->detailSwitch_->setOn(!push.isNull() && push.intValue() == 0);
        // Revealing the section changes the section count and indexes, so the table reloads after
        // the flag is set.
        screen->haveDetailSection_ = true;
        screen->table_->reloadData();
      });
  sendNotificationStateInfoToBack();
}

void THNotificationSettingController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THNotificationSettingController::viewDidUnload() {
  table_.reset();
  stateCell_.reset();
  detailCell_.reset();
  soundCell_.reset();
  shakeCell_.reset();
  stateLabel_.reset();
  stateInfoView_.reset();
  detailInfoView_.reset();
  detailSwitch_.reset();
  soundSwitch_.reset();
  shakeSwitch_.reset();
}

void THNotificationSettingController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THNotificationSettingController::doDetailSwitch() {
  const bool wanted = detailSwitch_->isOn();
  // A busy tip covers the request. The callback closes it first, even when the screen is already
  // gone.
  auto busy = THPairingSupport::showTip(std::string(), true, false, true);
  std::weak_ptr<THNotificationSettingController> weak =
      std::static_pointer_cast<THNotificationSettingController>(shared_from_this());
  THLoveHouseInfoService::sharedService()->setPushDetailWithBlock(
      wanted, [weak, busy, wanted](const std::shared_ptr<THBaseServiceResponse>& response) {
        busy->close();
        auto screen = weak.lock();
        if (!response || response->code() != 0) {
          // On failure the switch animates back to its state before the tap.
          if (screen && screen->detailSwitch_) screen->detailSwitch_->setOn(!wanted, true);
          // A request withdrawn (a relogin cancels every request) failed nothing the user did.
          if (!response || !response->cancelled()) THPairingSupport::showTip(kSetFailedText, false, true, false);
          return;
        }
        // isShowDetail_ changes only after the server accepts the new value.
        if (screen) screen->isShowDetail_ = wanted;
      });
}

void THNotificationSettingController::doSoundSwitch() {
  withSound_ = soundSwitch_->isOn();
  if (withSound_) {
    // Turning sound on stores the default sound name; turning it off removes the key, which
    // viewDidLoad reads as off.
    SNSUserDefaultsUtil::setStringValue(std::string(kSoundDefault), THNotificationCenter::kSoundKey);
  } else {
    SNSUserDefaultsUtil::removeObjectForKey(THNotificationCenter::kSoundKey);
  }
  SNSUserDefaultsUtil::flush();
}

void THNotificationSettingController::doShakeSwitch() {
  withShake_ = shakeSwitch_->isOn();
  // Stored as a plain bool under the vibration key, which viewDidLoad reads back.
  SNSUserDefaultsUtil::setBoolValue(withShake_, THNotificationCenter::kVibrationKey);
}

std::optional<int64_t> THNotificationSettingController::numberOfSectionsInTableView(platform::TableView&) {
  // Two sections, or three once the detail section has been revealed.
  return haveDetailSection_ ? 3 : 2;
}

int64_t THNotificationSettingController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t section) {
  if (section == 0) return 1;
  if (haveDetailSection_ && section == 1) return 1;
  // Any other section is the sound and vibration section, which has two rows.
  return 2;
}

std::shared_ptr<platform::TableViewCell> THNotificationSettingController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // Sound and vibration are in section 1 without the detail section and in section 2 with it; row
  // 0 is sound and any other row is vibration.
  const int64_t soundSection = haveDetailSection_ ? 2 : 1;
  if (path.section == 0) return stateCell_;
  if (haveDetailSection_ && path.section == 1) return detailCell_;
  if (path.section == soundSection) return path.row == 0 ? soundCell_ : shakeCell_;
  return std::make_shared<platform::TableViewCell>();
}

std::optional<double> THNotificationSettingController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                        const platform::IndexPath&) {
  return kNotificationSettingRowHeight;
}

std::optional<double> THNotificationSettingController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                         int64_t section) {
  return section == 0 ? 16 : 23;
}

// Gives the note under the state row and, when shown, the note under the detail row; other
// sections get none.
std::shared_ptr<platform::View> THNotificationSettingController::footerOf(int64_t section) const {
  if (section == 0) return stateInfoView_;
  if (haveDetailSection_ && section == 1) return detailInfoView_;
  return nullptr;
}

std::optional<double> THNotificationSettingController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                         int64_t section) {
  auto footer = footerOf(section);
  // A footer with a note takes the note's height of 44; the others get 1.
  return footer ? footer->frame().size.height : 1;
}

std::shared_ptr<platform::View> THNotificationSettingController::tableViewViewForHeaderInSection(
    platform::TableView&, int64_t section) {
  return notificationSettingSpacer(section == 0 ? 16 : 23);
}

std::shared_ptr<platform::View> THNotificationSettingController::tableViewViewForFooterInSection(
    platform::TableView&, int64_t section) {
  auto footer = footerOf(section);
  return footer ? footer : notificationSettingSpacer(1);
}
