/*
 * Builds the package detail screen in code and keeps it in step with three sources: the package
 * handed in through launchWithObject, image downloads answered through the
 * SLResourceManagerDelegate callbacks, and download-manager notifications matched to the package
 * by identifier. refreshUI redraws the screen from the package and the manager's current state. It
 * needs both the views from loadView and a package, so viewDidLoad and launchWithObject each call
 * it, and whichever of them runs second does the drawing. handleDownload asks the emoji service to
 * obtain the package. After that, the progress and state handlers follow the download until
 * installation finishes and the screen goes back.
 */
#include "app/richtext/emoji/THEmojiStoreDetailViewController.h"

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "analytics/EVR.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiResourceRequest.h"
#include "app/richtext/emoji/THEmojiService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewAnimator.h"

using platform::Rect;

// The detail analytics event is counted once per screen that is created, before any view exists.
THEmojiStoreDetailViewController::THEmojiStoreDetailViewController() {
  EVR::trackCustomEvent(std::string(kDetailEvent), platform::Value());
}

THEmojiStoreDetailViewController::~THEmojiStoreDetailViewController() = default;

void THEmojiStoreDetailViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(platform::Color::hex(0xF4F1EE));
  const double width = root->bounds().size.width;
  std::weak_ptr<platform::ViewController> weak = sharedController();
  // Turns a member function into a tap handler that holds the controller only weakly. A button
  // therefore does not keep its screen alive, and a tap after the controller is gone does nothing.
  auto on = [weak](void (THEmojiStoreDetailViewController::*action)()) {
    return [weak, action](const std::shared_ptr<platform::Control>&) {
      if (auto s = std::static_pointer_cast<THEmojiStoreDetailViewController>(weak.lock())) ((*s).*action)();
    };
  };
  auto header = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight));
  header->setBackgroundColor(platform::Color::hex(0xE8768E));
  navTitleLabel = std::make_shared<platform::Label>(Rect(60, 0, width - 120, kHeaderHeight));
  navTitleLabel->setText("表情详情");
  navTitleLabel->setFont(platform::Font::boldSystemFont(18));
  navTitleLabel->setTextColor(platform::Color::whiteColor());
  navTitleLabel->setTextAlignment(platform::TextAlignment::Center);
  navTitleLabel->setBackgroundColor(platform::Color::clear());
  header->addSubview(navTitleLabel);
  backBtn = std::make_shared<platform::Button>(Rect(8, 7, 52, 30));
  backBtn->setTitle(std::string("返回"), platform::ControlState::Normal);
  backBtn->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  backBtn->addTarget(this, on(&THEmojiStoreDetailViewController::handleReturn), platform::ControlEvents::TouchUpInside);
  header->addSubview(backBtn);
  closeBtn = std::make_shared<platform::Button>(Rect(width - 60, 7, 52, 30));
  closeBtn->setTitle(std::string("关闭"), platform::ControlState::Normal);
  closeBtn->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  closeBtn->addTarget(this, on(&THEmojiStoreDetailViewController::handleClose), platform::ControlEvents::TouchUpInside);
  header->addSubview(closeBtn);
  root->addSubview(header);

  // White band from the bottom of the header (44) down to where the scroll view starts (150), 106
  // points high, behind the icon, labels and button.
  auto panel = std::make_shared<platform::View>(Rect(0, kHeaderHeight, width, kScrollTop - kHeaderHeight));
  panel->setBackgroundColor(platform::Color::whiteColor());
  root->addSubview(panel);
  previewImageView = std::make_shared<platform::ImageView>(Rect(12, 56, 80, 80));
  previewImageView->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  root->addSubview(previewImageView);
  // The small spinner sits on the icon's centre (12 + 40, 56 + 40 = 52, 96) and stays hidden until
  // an icon request starts.
  smallPreviewLoadingIndicator =
      std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  smallPreviewLoadingIndicator->setCenter(previewImageView->center());
  smallPreviewLoadingIndicator->setHidden(true);
  root->addSubview(smallPreviewLoadingIndicator);
  titleLabel = std::make_shared<platform::Label>(Rect(104, 58, 200, 24));
  titleLabel->setFont(platform::Font::boldSystemFont(17));
  titleLabel->setTextColor(platform::Color::hex(0x333333));
  root->addSubview(titleLabel);
  typeLabel = std::make_shared<platform::Label>(Rect(104, 84, 200, 18));
  typeLabel->setFont(platform::Font::systemFont(13));
  typeLabel->setTextColor(platform::Color::hex(0x888888));
  root->addSubview(typeLabel);
  downloadBtn = std::make_shared<platform::Button>(Rect(104, 106, 96, 30));
  downloadBtn->setTitle(std::string("下载"), platform::ControlState::Normal);
  downloadBtn->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  downloadBtn->setBackgroundColor(platform::Color::hex(0x7BC67E));
  downloadBtn->addTarget(this, on(&THEmojiStoreDetailViewController::handleDownload),
                         platform::ControlEvents::TouchUpInside);
  root->addSubview(downloadBtn);
  // The progress bar shares its place with the download button. refreshUI and the download
  // handlers show one and hide the other.
  progressBar = std::make_shared<THProgressBar>(Rect(104, 112, 200, 20));
  progressBar->setHidden(true);
  root->addSubview(progressBar);
  // The scroll view fills everything below y = 150. The description and the large preview are
  // stacked inside it.
  scrollView =
      std::make_shared<platform::ScrollView>(Rect(0, kScrollTop, width, root->bounds().size.height - kScrollTop));
  root->addSubview(scrollView);
  bigPreviewLoadingIndicator =
      std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  bigPreviewLoadingIndicator->setCenter({width / 2, 60});
  bigPreviewLoadingIndicator->setHidden(true);
  scrollView->addSubview(bigPreviewLoadingIndicator);
}

// The observers hold the controller weakly and ignore notifications whose object is not a
// THEmojiDownloadItem. The handlers then drop items that belong to other packages.
void THEmojiStoreDetailViewController::viewDidLoad() {
  std::weak_ptr<platform::ViewController> weak = sharedController();
  auto& center = platform::NotificationCenter::defaultCenter();
  stateObserver_ = center.addObserverForName(
      THEmojiDownloadManager::kStatusChangedNotification, platform::Value(), [weak](const platform::Notification& n) {
        auto s = std::static_pointer_cast<THEmojiStoreDetailViewController>(weak.lock());
        auto item = n.object.objectAs<THEmojiDownloadItem>();
        if (s && item) s->handleItemStateChanged(*item);
      });
  progressObserver_ = center.addObserverForName(
      THEmojiDownloadManager::kProgressNotification, platform::Value(), [weak](const platform::Notification& n) {
        auto s = std::static_pointer_cast<THEmojiStoreDetailViewController>(weak.lock());
        auto item = n.object.objectAs<THEmojiDownloadItem>();
        if (s && item) s->handleItemProgressChanged(*item);
      });
  // Covers a package that arrived through launchWithObject before the view was loaded.
  if (emojiPackage) refreshUI();
}

// An object that is not a THEmojiPackage is ignored, and any package already shown is kept.
void THEmojiStoreDetailViewController::launchWithObject(const platform::Value& object) {
  auto package = object.objectAs<THEmojiPackage>();
  if (!package) return;
  emojiPackage = std::move(package);
  if (isViewLoaded()) refreshUI();
}

void THEmojiStoreDetailViewController::showProgress(THProgressBar& bar, const THEmojiDownloadItem& item) {
  // Guards against a total of zero, which shows 0 rather than dividing. For example, 300 of 1200
  // bytes gives 0.25.
  bar.setProgress(item.bytesTotal > 0 ? static_cast<double>(item.bytesLoaded) / item.bytesTotal : 0);
}

void THEmojiStoreDetailViewController::refreshUI() {
  // Does nothing until both a package and the views exist.
  if (!emojiPackage || !isViewLoaded()) return;
  const auto& p = *emojiPackage;
  titleLabel->setText(p.name.value_or(""));
  typeLabel->setText(p.type == THEmojiPackage::kStaticType ? kStaticKind : kAnimatedKind);
  auto self = std::dynamic_pointer_cast<SLResourceManagerDelegate>(sharedController());
  if (p.iconUrl) {
    smallPreviewLoadingIndicator->setHidden(false);
    smallPreviewLoadingIndicator->startAnimating();
    // A request that does not start stops the spinner at once. Otherwise the resource callbacks
    // stop it.
    if (!THEmojiResourceRequest::request(*p.iconUrl, self)) stop(smallPreviewLoadingIndicator);
  }
  // The description is trimmed first, so a description made only of blanks shows no text view.
  const std::string desc = SLStringUtil::trim(p.packDescription).value_or("");
  if (!desc.empty()) {
    // The text view and its components provider are created once and reused on later refreshes.
    // The text view is 320 wide with 10 points of padding on three sides.
    if (!descTextView) {
      descTextView = std::make_shared<SNSTextView>(Rect(0, 0, kWidth, 0));
      descTextView->leftPadding = descTextView->rightPadding = descTextView->topPadding = 10;
    }
    if (!componentProvider) {
      auto plain = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), platform::Color::hex(0x808080), 0);
      componentProvider =
          std::make_shared<SNSTextViewComponentsProvider>(plain, SNSTextFormat::defaultLinkTextFormat());
    }
    descTextView->setTextViewComponents(componentProvider->componentsDetectDefaultWithContentText(desc));
    const Rect f = descTextView->frame();
    // The frame is resized to the measured text height. The same height later decides where the
    // large preview starts.
    descriptionHeight_ = descTextView->textHeight();
    descTextView->setFrame(Rect(f.origin.x, f.origin.y, f.size.width, descriptionHeight_));
    descTextView->draw();
    scrollView->addSubview(descTextView);
  }
  if (p.previewImageUrl) {
    bigPreviewLoadingIndicator->setHidden(false);
    bigPreviewLoadingIndicator->startAnimating();
    if (!THEmojiResourceRequest::request(*p.previewImageUrl, self)) stop(bigPreviewLoadingIndicator);
  }
  // An installed package shows neither button nor bar and skips the download manager's state
  // entirely.
  if (p.status == THEmojiPackage::kInstalled) {
    downloadBtn->setHidden(true);
    progressBar->setHidden(true);
    typeLabel->setText(kInstalledKind);
    return;
  }
  auto manager = THEmojiDownloadManager::sharedManager();
  // Any nonzero state from the manager counts as a download in progress, so the bar replaces the
  // button. The status text follows the manager's item when it has one.
  if (manager->downloadStateWithIdentifier(p.identifier) != 0) {
    progressBar->setHidden(false);
    downloadBtn->setHidden(true);
    if (auto item = manager->downloadItemWithIdentifier(p.identifier)) {
      if (item->status == THEmojiDownloadItem::kInstalling) typeLabel->setText(kInstallingText);
      if (item->status == THEmojiDownloadItem::kWaiting) typeLabel->setText(kWaitingText);
      if (item->status == THEmojiDownloadItem::kDownloading) typeLabel->setText(kDownloadingText);
      showProgress(*progressBar, *item);
    }
  } else {
    downloadBtn->setHidden(false);
    progressBar->setHidden(true);
  }
}

void THEmojiStoreDetailViewController::handleDownload() {
  if (!emojiPackage) return;
  // Disabled so that repeated taps cannot send several obtain requests. The button is enabled
  // again only when the request fails.
  downloadBtn->setEnabled(false);
  std::weak_ptr<platform::ViewController> weak = sharedController();
  // The package is captured by value, so the answer is applied to the package that was tapped. The
  // download is also handed to the manager when the screen has already closed; only the view
  // updates need the controller.
  auto package = emojiPackage;
  THEmojiService::sharedService()->buyEmojiPackageWithIdentifier(
      package->identifier, [weak, package](const std::shared_ptr<THEmojiServiceResponse>& response) {
        auto s = std::static_pointer_cast<THEmojiStoreDetailViewController>(weak.lock());
        if (response->success() && response->downloadUrl) {
          if (s) s->progressBar->setProgress(0);
          THEmojiDownloadManager::sharedManager()->downloadEmojiPackageWithUrl(*response->downloadUrl, package,
                                                                               response->sourceData());
          if (s) {
            s->progressBar->setHidden(false);
            s->downloadBtn->setHidden(true);
          }
          return;
        }
        // On failure, nothing is left to update once the controller is gone.
        if (!s) return;
        s->downloadBtn->setEnabled(true);
        // A withdrawn request, such as one cut off by relogin or logout, re-enables the button but
        // shows no alert.
        if (response->cancelled()) return;
        auto alert =
            std::make_shared<platform::AlertView>("提示", response->message().value_or(""),
                                                  std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
        alert->show();
      });
}

bool THEmojiStoreDetailViewController::isMine(const THEmojiDownloadItem& item) const {
  // False while there is no package, so notifications that arrive before launchWithObject are
  // ignored.
  return emojiPackage && item.identifier == emojiPackage->identifier;
}

void THEmojiStoreDetailViewController::handleItemProgressChanged(const THEmojiDownloadItem& item) {
  if (!isMine(item) || !isViewLoaded()) return;
  showProgress(*progressBar, item);
}

void THEmojiStoreDetailViewController::handleItemStateChanged(const THEmojiDownloadItem& item) {
  if (!isMine(item) || !isViewLoaded()) return;
  switch (item.status) {
    case THEmojiDownloadItem::kWaiting:
      // A waiting item marks the package as downloading on the package object itself, not only in
      // the label.
      emojiPackage->status = THEmojiPackage::kDownloading;
      typeLabel->setText(kWaitingText);
      break;
    case THEmojiDownloadItem::kDownloading:
      typeLabel->setText(kDownloadingText);
      break;
    case THEmojiDownloadItem::kInstalling:
      typeLabel->setText(kInstallingText);
      break;
    // On installation, the bar fades out over kFadeDuration (0.3 s) from wherever an animation
    // left it. Afterwards its alpha is set back to 1 so that a later show is visible, and the
    // screen goes back if it still exists.
    case THEmojiDownloadItem::kInstalled: {
      emojiPackage->status = THEmojiPackage::kInstalled;
      typeLabel->setText(kInstalledText);
      downloadBtn->setHidden(true);
      std::weak_ptr<platform::ViewController> weak = sharedController();
      auto bar = progressBar;
      platform::ViewAnimator::animate(
          kFadeDuration, 0, platform::ViewAnimationOptions::BeginFromCurrentState, [bar] { bar->setAlpha(0); },
          [weak, bar](bool) {
            bar->setHidden(true);
            bar->setAlpha(1);
            if (auto s = weak.lock()) s->handleReturn();
          });
      break;
    }
    default:
      break;
  }
}

// Dismisses the whole modal store, unlike the back button, which only leaves this screen.
void THEmojiStoreDetailViewController::handleClose() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator())
    navigator->dismissModalViewControllerAnimated(true);
}

void THEmojiStoreDetailViewController::stop(const std::shared_ptr<platform::ActivityIndicatorView>& spinner) {
  spinner->setHidden(true);
  spinner->stopAnimating();
}

bool THEmojiStoreDetailViewController::managerDidResourceLoaded(SLResourceManager&,
                                                                const std::shared_ptr<SLResource>& res) {
  // Always returns true, including when the answer cannot be matched. A resource is applied only
  // while a package and the views exist.
  if (!res || !emojiPackage || !isViewLoaded()) return true;
  // Answers are matched by URL, so one URL used for both the icon and the preview fills both.
  if (emojiPackage->iconUrl && res->url == *emojiPackage->iconUrl) {
    stop(smallPreviewLoadingIndicator);
    previewImageView->setImage(platform::Image::imageWithData(res->data));
  }
  if (emojiPackage->previewImageUrl && res->url == *emojiPackage->previewImageUrl) {
    stop(bigPreviewLoadingIndicator);
    auto image = platform::Image::imageWithData(res->data);
    // An unreadable image, or one with no width, stops the spinner but adds no view. The width
    // check also prevents the division below by zero.
    if (!image || image->size().width <= 0) return true;
    // The preview goes 10 points below the description when the description is shown, and 10
    // points from the top otherwise. The image is scaled to the 320 width: a 640 × 480 image gets
    // h = 320 × 480 / 640 = 240. With a 90-point description, y = 100 and the content size becomes
    // 320 × 340.
    const double y = (descTextView && descTextView->superview() ? descriptionHeight_ : 0) + 10;
    const double h = kWidth * image->size().height / image->size().width;
    // A preview that arrives again replaces the earlier view instead of stacking on it.
    if (bigPreviewImageView) bigPreviewImageView->removeFromSuperview();
    bigPreviewImageView = std::make_shared<platform::ImageView>(Rect(0, y, kWidth, h));
    bigPreviewImageView->setImage(image);
    scrollView->addSubview(bigPreviewImageView);
    scrollView->setContentSize({kWidth, y + h});
  }
  return true;
}

bool THEmojiStoreDetailViewController::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) {
  // A failed download only stops the matching spinner, and the image area stays empty.
  if (!emojiPackage || !isViewLoaded()) return true;
  if (emojiPackage->iconUrl && url == *emojiPackage->iconUrl) stop(smallPreviewLoadingIndicator);
  if (emojiPackage->previewImageUrl && url == *emojiPackage->previewImageUrl) stop(bigPreviewLoadingIndicator);
  return true;
}
