/*
 * Builds and refreshes one play-together row. create() builds the subviews once. flushUI() then
 * rebinds the row to its entry: it re-subscribes to the download centre's three notifications,
 * lays out the news line, picks the button or accessory and requests the icon. The button, the
 * Wi-Fi alert and the notification handlers switch the row between idle, progress, success and
 * failure. Callbacks hold the cell only weakly, and removeFromSuperview drops the observers and
 * the pending icon request.
 */
#include "app/together/THPlayTogetherCell.h"

#include <fmt/format.h>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/richtext/emoji/THProgressBar.h"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Waits for the cell's icon without keeping the cell.
class THPlayTogetherIconRequest : public SLResourceManagerDelegate {
 public:
  // Holds only a weak reference, so a pending icon download does not keep a scrolled-away cell
  // alive; the load is dropped once the cell is gone.
  explicit THPlayTogetherIconRequest(std::weak_ptr<THPlayTogetherCell> cell) : cell_(std::move(cell)) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    if (auto cell = cell_.lock(); cell && res) cell->iconLoaded(res->url, res->data);
    return true;
  }
  // A failed icon load leaves the current picture in place.
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override { return true; }

 private:
  std::weak_ptr<THPlayTogetherCell> cell_;
};

}  // namespace

// Cells must be made here: build() calls shared_from_this(), which needs the cell to be owned by a
// shared_ptr already, so it cannot run from the constructor.
std::shared_ptr<THPlayTogetherCell> THPlayTogetherCell::create() {
  auto cell = std::make_shared<THPlayTogetherCell>();
  cell->build();
  return cell;
}

THPlayTogetherCell::THPlayTogetherCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, kHeight});
}

THPlayTogetherCell::~THPlayTogetherCell() {
  // Cancels an icon request still pending with the shared manager, so the request object is not
  // left registered after the cell dies.
  if (iconRequest_) SLResourceManager::sharedManager()->removeRequestWithDelegate(iconRequest_);
}

void THPlayTogetherCell::build() {
  auto content = contentView();
  icon_ = std::make_shared<platform::ImageView>(platform::Rect{10, 7, 55, 55});
  icon_->setTag(kIconTag);
  icon_->setBackgroundColor(platform::Color::hex(0xEDE6E1));
  icon_->layer()->setCornerRadius(10);
  content->addSubview(icon_);
  badge_ = std::make_shared<platform::ImageView>(platform::Rect{57, 3, 12, 12});
  badge_->setTag(kBadgeTag);
  badge_->setBackgroundColor(platform::Color::hex(0xE8364F));
  badge_->layer()->setCornerRadius(6);
  badge_->setHidden(true);
  content->addSubview(badge_);
  name_ = std::make_shared<platform::Label>();
  name_->setFrame({75, 8, 170, 22});
  name_->setTag(kNameTag);
  name_->setFont(platform::Font::boldSystemFont(16));
  content->addSubview(name_);
  download_ = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
  download_->setFrame({250, 20, 56, 28});
  download_->setTag(kDownloadTag);
  download_->setTitle(std::string("下载"), platform::ControlState::Normal);
  download_->setHidden(true);
  // The button's action captures a weak reference, so the control does not keep its own cell
  // alive.
  std::weak_ptr<THPlayTogetherCell> weak = std::static_pointer_cast<THPlayTogetherCell>(shared_from_this());
  download_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto cell = weak.lock()) cell->clickDownloadOfflineAPPHandler();
      },
      platform::ControlEvents::TouchUpInside);
  content->addSubview(download_);
  progress_ = std::make_shared<THProgressBar>(platform::Rect{75, 38, 200, 20});
  progress_->setTag(kProgressTag);
  progress_->setHidden(true);
  content->addSubview(progress_);
}

// A listed version that is empty, not a number or zero always means download; std::stoll reads a
// leading number, so "12" and "12x" both give 12.
bool THPlayTogetherCell::needsDownload(const THPlayTogetherInfoData& entry) {
  const std::string listed = entry.localUpdateTs().value_or("");
  int64_t version = 0;
  try {
    version = listed.empty() ? 0 : std::stoll(listed);
  } catch (const std::exception&) {
    version = 0;
  }
  if (version == 0) return true;
  // Compares the installed "cur_ver_no" text with the listed text exactly. For example, listed
  // "12" and installed "12" means no download. Listed "12" with installed "13", or with no version
  // file at all (an absent value never equals a string), means download.
  return THOfflineAppDownloadCenter::getAppResourseTsWithAppID(entry.playID().value_or("")) != listed;
}

void THPlayTogetherCell::stopObserving() {
  observers_.clear();
}

void THPlayTogetherCell::flushUI() {
  if (!playInfo_) return;
  // Drops the previous observers first, so calling flushUI again for a reused cell does not stack
  // duplicate handlers.
  stopObserving();
  std::weak_ptr<THPlayTogetherCell> weak = std::static_pointer_cast<THPlayTogetherCell>(shared_from_this());
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserverForName(THOfflineAppDownloadCenter::kProgressNotification, Value(),
                                                 [weak](const platform::Notification& n) {
                                                   if (auto cell = weak.lock()) cell->downloadPorcessChangeHandler(n);
                                                 }));
  observers_.push_back(center.addObserverForName(THOfflineAppDownloadCenter::kCompleteNotification, Value(),
                                                 [weak](const platform::Notification& n) {
                                                   if (auto cell = weak.lock()) cell->downloadSuccessHandler(n);
                                                 }));
  observers_.push_back(center.addObserverForName(THOfflineAppDownloadCenter::kErrorNotification, Value(),
                                                 [weak](const platform::Notification& n) {
                                                   if (auto cell = weak.lock()) cell->downloadFailHandler(n);
                                                 }));
  name_->setText(playInfo_->name().value_or(""));

  const std::string playID = playInfo_->playID().value_or("");
  auto downloads = THOfflineAppDownloadCenter::sharedCenter();
  auto item = downloads->getItemWithAppID(playID);
  // The news view is rebuilt on every refresh; the old one is removed first so reused cells do not
  // pile up text views.
  if (const auto updateInfo = playInfo_->updateInfo()) {
    if (info_) info_->removeFromSuperview();
    const double nameX = name_->frame().origin.x;
    // Width runs from the name's left edge to 30 points before the cell's edge; with a 320-point
    // cell and a name at x 75, that is 320 - 75 - 30 = 215.
    const double width = bounds().size.width - nameX - 30;
    info_ = std::make_shared<SNSTextView>(platform::Rect{nameX, 0, width, 40});
    info_->setTag(kInfoTag);
    info_->setPadding(0);
    info_->maxTextWidth = width;
    // The cell's own white: the text view clears what it draws on before it paints its background.
    info_->setBackgroundColor(platform::Color::whiteColor());
    contentView()->addSubview(info_);
    // An app already in the download list shows its bar at the item's stored progress in place of
    // the news line.
    if (item) {
      progress_->setHidden(false);
      progress_->setProgress(item->progress);
      info_->setHidden(true);
    } else {
      progress_->setHidden(true);
      info_->setHidden(false);
    }
    auto format = std::make_shared<SNSTextFormat>(platform::Font::named("Verdana", 12), platform::Color::black(), 0);
    SNSTextViewComponentsProvider provider(format, format);
    const std::string summary = SNSTextViewComponentsProvider::summaryWithContentText(*updateInfo, format, 2, width);
    info_->setTextViewComponents(provider.componentsDetectDefaultWithContentText(summary));
    const platform::Rect iconFrame = icon_->frame();
    const double textHeight = info_->textHeight();
    // Bottom-aligns the text with the icon: the icon ends at 7 + 55 = 62, so text 30 points high
    // starts at y 32.
    info_->setFrame({nameX, iconFrame.origin.y + iconFrame.size.height - textHeight, info_->textWidth(), textHeight});
    info_->setUserInteractionEnabled(false);
  }
  using Accessory = platform::TableViewCellAccessoryType;
  // For an offline app, the button shows only when a download is needed and none is queued. The
  // disclosure arrow shows only when the installed version matches and nothing is downloading.
  // Other entries get the arrow unless they are in the download list.
  if (playInfo_->type() == int64_t{THPlayTogetherInfoData::kOfflineWeb}) {
    const bool needs = needsDownload(*playInfo_);
    if (needs && !item) {
      download_->setHidden(false);
      setAccessoryType(Accessory::None);
    } else {
      download_->setHidden(true);
      setAccessoryType(!needs && !item ? Accessory::DisclosureIndicator : Accessory::None);
    }
  } else {
    download_->setHidden(true);
    setAccessoryType(item ? Accessory::None : Accessory::DisclosureIndicator);
  }
  // An absent unread count counts as zero, so the badge stays hidden.
  badge_->setHidden(playInfo_->unreadNum().value_or(0) < 1);
  if (const auto iconUrl = playInfo_->iconUrl()) {
    auto resources = SLResourceManager::sharedManager();
    // Cancels the earlier entry's request before starting a new one, so only one icon request per
    // cell is live.
    if (iconRequest_) resources->removeRequestWithDelegate(iconRequest_);
    iconRequest_ = std::make_shared<THPlayTogetherIconRequest>(weak);
    resources->requestResourceWithUrl(*iconUrl, iconRequest_);
  }
}

void THPlayTogetherCell::iconLoaded(const std::string& url, const platform::Data& data) {
  // Ignores bytes for a URL the cell no longer shows, which happens when a reused cell was rebound
  // before the old icon arrived.
  if (!playInfo_ || playInfo_->iconUrl() != url) return;
  if (auto image = platform::Image::imageWithData(data)) icon_->setImage(image);
}

void THPlayTogetherCell::setNewMegReaded() {
  badge_->setHidden(true);
  if (playInfo_) playInfo_->setUnreadNum(int64_t{0});
}

void THPlayTogetherCell::showProgressState() {
  download_->setHidden(true);
  progress_->setHidden(false);
  if (info_) info_->setHidden(true);
}

void THPlayTogetherCell::startDownload() {
  showProgressState();
  if (playInfo_) THOfflineAppDownloadCenter::sharedCenter()->downloadAppWithAppID(playInfo_->playID().value_or(""));
}

void THPlayTogetherCell::clickDownloadOfflineAPPHandler() {
  if (!playInfo_) return;
  auto downloads = THOfflineAppDownloadCenter::sharedCenter();
  const bool wifi = platform::Reachability::reachabilityWithHostName(kReachabilityHost)->currentReachabilityStatus() ==
                    platform::Reachability::Status::ReachableViaWiFi;
  // Skips the question when the app is already queued or the phone is on Wi-Fi; otherwise the
  // alert asks first and the download starts from the alert callback.
  if (downloads->isAlreadyInDownloadList(playInfo_->playID().value_or("")) || wifi) {
    startDownload();
    return;
  }
  std::weak_ptr<THPlayTogetherCell> weak = std::static_pointer_cast<THPlayTogetherCell>(shared_from_this());
  // Button index 0 is the cancel title and index 1 is the confirm title, which
  // alertViewClickedButtonAtIndex checks.
  auto alert = std::make_shared<platform::AlertView>("", kWifiWarning, weak, std::string("取消"),
                                                     std::vector<std::string>{"确定"});
  alert->show();
}

void THPlayTogetherCell::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
  // The message text tells this warning apart from any other alert the cell might delegate; only
  // the confirm button starts the download.
  if (alert.message() == kWifiWarning && buttonIndex == 1) startDownload();
}

void THPlayTogetherCell::downloadPorcessChangeHandler(const platform::Notification& notification) {
  const Value& info = notification.object;
  // The emoji store posts the same notification names with other objects, so anything not a
  // dictionary, or without this entry's id as a string and a numeric progress, is ignored.
  if (!playInfo_ || !info.isDictionary()) return;
  const Value& appID = info[THOfflineAppDownloadCenter::kAppIDKey];
  const Value& progress = info[THOfflineAppDownloadCenter::kProcessKey];
  // An absent play id never equals the notification's string, so an entry without an id reacts to
  // nothing.
  if (!appID.isString() || appID.string() != playInfo_->playID() || !progress.isNumber()) return;
  showProgressState();
  progress_->setProgress(progress.doubleValue());
}

void THPlayTogetherCell::downloadSuccessHandler(const platform::Notification& notification) {
  const Value& appID = notification.object;
  if (!playInfo_ || !appID.isString() || appID.string() != playInfo_->playID()) return;
  // Fills the bar, then hides it and resets it to zero, so a later download starts from an empty
  // bar.
  progress_->setProgress(1);
  progress_->setHidden(true);
  progress_->setProgress(0);
  if (info_) info_->setHidden(false);
  download_->setHidden(true);
  setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
}

void THPlayTogetherCell::downloadFailHandler(const platform::Notification& notification) {
  const Value& appID = notification.object;
  if (!playInfo_ || !appID.isString() || appID.string() != playInfo_->playID()) return;
  download_->setHidden(false);
  progress_->setHidden(true);
  if (info_) info_->setHidden(false);
  auto app = platform::Application::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  // Without an application or key window the row is still reset, but no failure tip is shown.
  if (!window) return;
  // The tip text puts the app's name in front of the failure suffix.
  auto tip = SLTipView::create(fmt::format(kFailedTipFormat, playInfo_->name().value_or("")), false, window, true);
  tip->show();
}

void THPlayTogetherCell::removeFromSuperview() {
  // Stops the notifications and cancels the icon load before detaching, so a removed row no longer
  // changes its views.
  stopObserving();
  if (iconRequest_) {
    SLResourceManager::sharedManager()->removeRequestWithDelegate(iconRequest_);
    iconRequest_.reset();
  }
  platform::TableViewCell::removeFromSuperview();
}
