/*
 * Shows the emoji store's package grid and the store-level actions around it. The package list is
 * fetched once per controller and kept in packages. refreshPackageStatus then sets each package's
 * status from the emoji database and the download manager, and cellForIndex draws cells from those
 * statuses. A tap pushes a detail screen with the tapped package. The completion notification
 * redraws the grid and plays the download sound. Both sounds are delegated to this controller,
 * which deactivates the ambient audio session when a sound ends.
 */
#include "app/richtext/emoji/THEmojiStoreViewController.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Resource/SLResourceUtil.h"
#include "analytics/EVR.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiService.h"
#include "app/richtext/emoji/THEmojiStoreDetailViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

using platform::Rect;

// Grid geometry for the collection base class: two columns of cell-sized items, a 10-point row
// gap, a 320-point row and no side padding. The store-open analytics event is counted once per
// controller.
THEmojiStoreViewController::THEmojiStoreViewController() {
  numColums = 2;
  collectionCellSize = {THEmojiPackageCell::kSide, THEmojiPackageCell::kSide};
  yGap = 10;
  rowWidth = 320;
  paddingLeft = paddingRight = 0;
  EVR::trackCustomEvent(std::string(kOpenEvent), platform::Value());
}

THEmojiStoreViewController::~THEmojiStoreViewController() = default;

Rect THEmojiStoreViewController::tableFrame(const Rect& bounds) const {
  // The grid takes everything below the 44-point header. For example, a 480-high view gives a
  // 436-high grid starting at y = 44.
  return Rect(0, kHeaderHeight, bounds.size.width, bounds.size.height - kHeaderHeight);
}

void THEmojiStoreViewController::loadView() {
  SNSCollectionViewController::loadView();
  auto root = view();
  root->setBackgroundColor(platform::Color::hex(0xF4F1EE));
  const double width = root->bounds().size.width;
  auto header = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight));
  header->setBackgroundColor(platform::Color::hex(0xE8768E));
  auto title = std::make_shared<platform::Label>(Rect(60, 0, width - 120, kHeaderHeight));
  title->setText(kTitle);
  title->setFont(platform::Font::boldSystemFont(18));
  title->setTextColor(platform::Color::whiteColor());
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setBackgroundColor(platform::Color::clear());
  header->addSubview(title);
  closeButton = std::make_shared<platform::Button>(Rect(width - 60, 7, 52, 30));
  closeButton->setTitle(std::string("关闭"), platform::ControlState::Normal);
  closeButton->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  // The close button holds the controller weakly, so a tap after the controller is gone does
  // nothing.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  closeButton->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto s = std::static_pointer_cast<THEmojiStoreViewController>(weak.lock())) s->handleCloseBtnTapped();
      },
      platform::ControlEvents::TouchUpInside);
  header->addSubview(closeButton);
  root->addSubview(header);
  loadingIndicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  loadingIndicator->setCenter({width / 2, root->bounds().size.height / 2});
  root->addSubview(loadingIndicator);
}

void THEmojiStoreViewController::viewDidLoad() {
  std::weak_ptr<platform::ViewController> weak = sharedController();
  installedObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THEmojiDownloadManager::kCompleteNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto s = std::static_pointer_cast<THEmojiStoreViewController>(weak.lock())) s->handleEmojiInstalled();
      });
  // When a list is already held, no new request is sent. The statuses are only recomputed, because
  // downloads may have moved on since the list arrived.
  if (packages) {
    loadingIndicator->setHidden(true);
    loadingIndicator->stopAnimating();
    refreshPackageStatus();
    tableView->reloadData();
    return;
  }
  loadingIndicator->setHidden(false);
  loadingIndicator->startAnimating();
  THEmojiService::sharedService()->getEmojiPackagesWithBlock(
      [weak](const std::shared_ptr<THEmojiServiceResponse>& response) {
        // A response that arrives after the screen is gone is dropped.
        auto s = std::static_pointer_cast<THEmojiStoreViewController>(weak.lock());
        if (!s) return;
        s->loadingIndicator->setHidden(true);
        s->loadingIndicator->stopAnimating();
        // A successful response without a package list counts as a failure and shows the alert.
        if (response->success() && response->emojiPackages) {
          s->packages = response->emojiPackages;
          s->refreshPackageStatus();
          s->tableView->reloadData();
          return;
        }
        // A withdrawn request, such as one cut off by relogin or logout, shows no alert.
        if (response->cancelled()) return;
        auto alert =
            std::make_shared<platform::AlertView>("提示", response->message().value_or(""),
                                                  std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
        alert->show();
      });
}

// On failure the error is logged and null is returned, and playSound then does nothing. The
// controller becomes the delegate so that audioPlayerDidFinishPlaying can release the audio
// session.
std::shared_ptr<platform::AudioPlayer> THEmojiStoreViewController::makePlayer(const char* name, float volume) {
  platform::ErrorInfo error;
  auto player = platform::AudioPlayer::createWithContentsOfFile(SLResourceUtil::filePathInBundle(name), &error);
  if (!player) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "Cannot play audil :: {}", error.localizedDescription);
    return nullptr;
  }
  player->setVolume(volume);
  player->setNumberOfLoops(0);
  player->setDelegate(std::dynamic_pointer_cast<platform::AudioPlayerDelegate>(sharedController()));
  return player;
}

void THEmojiStoreViewController::playSound(const std::shared_ptr<platform::AudioPlayer>& player) {
  if (!player) return;
  auto& session = platform::AudioSession::sharedInstance();
  // The ambient category is set and the session activated before each play.
  // audioPlayerDidFinishPlaying deactivates it again.
  session.setCategory(platform::AudioSession::kCategoryAmbient);
  session.setActive(true);
  player->prepareToPlay();
  player->play();
}

void THEmojiStoreViewController::viewWillAppear(bool) {
  // The opening sound plays only on the first appearance. Page-view tracking starts on every
  // appearance and ends in viewWillDisappear.
  if (!appearedOnce_) {
    appearedOnce_ = true;
    emojiStoreOpenPlayer = makePlayer("store_open.caf", 0.5f);
    playSound(emojiStoreOpenPlayer);
  }
  EVR::trackPageViewBegin(kPageName);
}

void THEmojiStoreViewController::viewWillDisappear(bool) {
  EVR::trackPageViewEnd(kPageName);
}

void THEmojiStoreViewController::refreshPackageStatus() {
  if (!packages) return;
  auto db = THEmojiDataBase::sharedDataBase();
  auto manager = THEmojiDownloadManager::sharedManager();
  // An entry in the emoji database wins: that package is installed whatever the manager reports.
  // Otherwise, only while the manager is downloading, a state of 1 to 3 marks the package as
  // downloading. For example, state 2 gives kDownloading, and state 0 or 4 gives kNotInstalled.
  for (const auto& p : *packages) {
    if (db->emojiCollectionWithIdentifier(p->identifier)) {
      p->status = THEmojiPackage::kInstalled;
    } else if (manager->isDownloading()) {
      const int32_t state = manager->downloadStateWithIdentifier(p->identifier);
      p->status = state >= 1 && state <= 3 ? THEmojiPackage::kDownloading : THEmojiPackage::kNotInstalled;
    } else {
      p->status = THEmojiPackage::kNotInstalled;
    }
  }
}

std::shared_ptr<SNSCollectionViewCell> THEmojiStoreViewController::cellForIndex(int32_t index) {
  // An index outside the list gives no cell.
  if (!packages || index < 0 || static_cast<size_t>(index) >= packages->size()) return nullptr;
  // A new cell is loaded from the nib for every index. It passes through the member only briefly,
  // and the member is cleared so that it holds no cell afterwards.
  tvStoreEmojiPackageCell = THEmojiPackageCell::loadFromNib();
  auto cell = std::move(tvStoreEmojiPackageCell);
  tvStoreEmojiPackageCell.reset();
  const auto& package = (*packages)[static_cast<size_t>(index)];
  // A downloading package shows the downloading text in place of its name.
  const std::string name =
      package->status == THEmojiPackage::kDownloading ? std::string(kDownloadingName) : package->name.value_or("");
  cell->setIconUrl(package->iconUrl, name, package->status == THEmojiPackage::kInstalled);
  return cell;
}

void THEmojiStoreViewController::cellSelectedWithIndex(SNSCollectionViewCell&, int32_t index) {
  if (!packages || index < 0 || static_cast<size_t>(index) >= packages->size()) return;
  auto detail = std::make_shared<THEmojiStoreDetailViewController>();
  // The detail screen is pushed before it receives the package. launchWithObject redraws if the
  // push has already loaded its view; otherwise viewDidLoad draws it. Without a navigation
  // controller, the detail screen is never shown.
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
  detail->launchWithObject(platform::Value(std::static_pointer_cast<platform::ValueObject>((*packages)[index])));
}

void THEmojiStoreViewController::handleEmojiInstalled() {
  // Redraws the cells from the statuses the packages already carry. refreshPackageStatus is not
  // called here.
  if (tableView) tableView->reloadData();
  // The download sound player is created on the first completion and reused after that.
  if (!emojiDownloadPlayer) emojiDownloadPlayer = makePlayer("package_download.caf", 0.3f);
  playSound(emojiDownloadPlayer);
}

void THEmojiStoreViewController::audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool) {
  // Runs after either sound ends and deactivates the session that playSound activated.
  auto& session = platform::AudioSession::sharedInstance();
  session.setCategory(platform::AudioSession::kCategoryAmbient);
  session.setActive(false);
}

void THEmojiStoreViewController::handleCloseBtnTapped() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator())
    navigator->dismissModalViewControllerAnimated(true);
}
