/*
 * Builds the suit screen's view tree, fetches the recommended suits and lays them out two to a row
 * in the scroll view, and handles a portrait tap by moving the user's mark at once and asking the
 * service to wear it. The list answer replaces suits_ and both marked addresses, then rebuilds
 * every viewer; markOwner gives each existing viewer its own suit again with the new addresses.
 * Service callbacks hold the controller weakly, so an answer that arrives after the screen is gone
 * changes nothing on it. The controller must be owned by a shared_ptr before loadView runs, since
 * self() relies on shared_from_this.
 */
#include "app/photos/portraitsuits/THPortraitSelectViewController.h"

#include "SNSLib/UI/SLTipView.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

// Down-casts the shared owner of this object; used to hand weak references to callbacks and
// viewers.
std::shared_ptr<THPortraitSelectViewController> THPortraitSelectViewController::self() {
  return std::static_pointer_cast<THPortraitSelectViewController>(shared_from_this());
}

void THPortraitSelectViewController::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  const double w = screen.width();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::hex(0xFDF3F5));
  setView(root);
  auto bar = std::make_shared<View>(Rect(0, 0, w, 44));
  bar->setBackgroundColor(Color::hex(0xFE7493));
  root->addSubview(bar);
  auto title = std::make_shared<Label>(Rect(80, 0, w - 160, 44));
  title->setText("情侣头像");
  title->setBackgroundColor(Color::clear());
  title->setTextColor(Color::whiteColor());
  title->setFont(Font::boldSystemFont(18));
  title->setTextAlignment(TextAlignment::Center);
  bar->addSubview(title);
  auto close = std::make_shared<Button>(Rect(6, 6, 56, 32));
  close->setTag(kTagClose);
  close->setTitle("关闭", ControlState::Normal);
  close->setTitleColor(Color::whiteColor(), ControlState::Normal);
  bar->addSubview(close);
  scrollView_ = std::make_shared<ScrollView>(Rect(0, 44, w, screen.height() - 44));
  scrollView_->setTag(kTagScroll);
  scrollView_->setBackgroundColor(Color::clear());
  root->addSubview(scrollView_);
  loadingIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  loadingIndicator_->setCenter(Point{w / 2, screen.height() / 2});
  root->addSubview(loadingIndicator_);
  // The close button's action holds the controller weakly, so the button does not keep it alive.
  std::weak_ptr<THPortraitSelectViewController> weak = self();
  close->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->handleClose();
      },
      ControlEvents::TouchUpInside);
}

// Hides the spinner first; loadPortraitData shows it again at once while the list is fetched.
void THPortraitSelectViewController::viewDidLoad() {
  loadingIndicator_->setHidden(true);
  loadingIndicator_->stopAnimating();
  loadPortraitData();
}

// Once these are dropped, showPortraitData and the list callback skip their view work until
// loadView runs again.
void THPortraitSelectViewController::viewDidUnload() {
  scrollView_.reset();
  loadingIndicator_.reset();
}

void THPortraitSelectViewController::handleClose() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator())
    navigator->dismissModalViewControllerAnimated(true);
}

// Needs the spinner made by loadView; the service is created once and reused by later taps.
void THPortraitSelectViewController::loadPortraitData() {
  if (!portraitService_) portraitService_ = std::make_shared<THPortraitService>();
  loadingIndicator_->setHidden(false);
  loadingIndicator_->startAnimating();
  std::weak_ptr<THPortraitSelectViewController> weak = self();
  portraitService_->getRecommandPortraitInformationWithBlock(
      [weak](const std::shared_ptr<THPortraitServiceResponse>& response) {
        auto s = weak.lock();
        if (!s) return;
        // A list withdrawn (or answered for a couple that is gone) leaves the suits shown.
        if (!response->cancelled()) {
          s->suits_ = response->portraitSuits();
          s->currentOwnerUrl_ = response->ownerPortraitURL();
          s->currentLoverUrl_ = response->loverPortraitURL();
          s->showPortraitData();
        }
        // Checked because viewDidUnload may have cleared the spinner before the answer came.
        if (s->loadingIndicator_) {
          s->loadingIndicator_->setHidden(true);
          s->loadingIndicator_->stopAnimating();
        }
      });
}

// Collects only the suit viewers among the scroll view's subviews; empty when the view is
// unloaded.
std::vector<std::shared_ptr<THPortraitItemSuitViewer>> THPortraitSelectViewController::viewers() const {
  std::vector<std::shared_ptr<THPortraitItemSuitViewer>> out;
  if (!scrollView_) return out;
  for (const auto& sub : scrollView_->subviews()) {
    if (auto viewer = std::dynamic_pointer_cast<THPortraitItemSuitViewer>(sub)) out.push_back(viewer);
  }
  return out;
}

void THPortraitSelectViewController::showPortraitData() {
  if (!scrollView_) return;
  // Old viewers are removed first so that a second answer does not stack new viewers on top of
  // them.
  for (const auto& viewer : viewers()) viewer->removeFromSuperview();
  double x = 0;
  double y = 0;
  double height = THPortraitItemSuitViewer::kHeight;
  for (const auto& suit : suits_) {
    auto viewer = std::make_shared<THPortraitItemSuitViewer>();
    height = viewer->frame().height();
    viewer->setPortraitSuit(suit, currentOwnerUrl_, currentLoverUrl_);
    viewer->setFrame(platform::Rect(x, y, viewer->frame().width(), height));
    viewer->setDelegate(std::weak_ptr<THPortraitViewerDelegate>(self()));
    scrollView_->addSubview(viewer);
    // Two columns: the first suit sits at x 0 and the second at x 160; x then becomes 320, which
    // is over 160, so the row ends and y grows by the viewer height.
    x += kColumnWidth;
    if (x > kColumnWidth) {
      y += height;
      x = 0;
    }
  }
  // Rounds up: 5 suits give 3 rows, so the content is 3 viewer heights tall.
  const size_t rows = (suits_.size() + 1) / 2;
  scrollView_->setContentSize(platform::Size{kContentWidth, static_cast<double>(rows) * height});
}

void THPortraitSelectViewController::markOwner(const std::optional<std::string>& address) {
  currentOwnerUrl_ = address;
  for (const auto& viewer : viewers()) viewer->setPortraitSuit(viewer->suit(), currentOwnerUrl_, currentLoverUrl_);
}

void THPortraitSelectViewController::portraitViewerTappedWithPortraitSuit(
    THPortraitItemSuitViewer& viewer, const std::shared_ptr<THUserPortraitSuit>& suit, bool isBoyPortrait) {
  (void)viewer;
  if (!suit) return;
  const std::optional<std::string> address = isBoyPortrait ? suit->boyPortraitURL() : suit->girlPortraitURL();
  if (!address) return;
  // Kept so the mark can go back here if the server refuses.
  const std::optional<std::string> previous = currentOwnerUrl_;
  // The mark moves at once; the server's answer decides whether it stays.
  markOwner(address);
  if (!tipView_) {
    tipView_ = SLTipView::create(std::string(kChangingTip), true, view(), false);
    tipView_->setNeedsMask(true);
  }
  tipView_->show();
  if (!portraitService_) portraitService_ = std::make_shared<THPortraitService>();
  std::weak_ptr<THPortraitSelectViewController> weak = self();
  portraitService_->selectPortraitSuitWithIdentifier(
      suit->identifier(), *address, [weak, address, previous](const std::shared_ptr<THPortraitServiceResponse>& r) {
        auto s = weak.lock();
        // A code of 0 counts as acceptance; the home info and the portrait cache are updated even
        // when the screen is already gone.
        if (r->code() == 0) {
          if (auto owner = THDataCenter::defaultDataCenter()->ownerInfo()) owner->setPortraitUrl(address);
          THUserPortraitManager::sharedManager()->removePortraitCache();
        } else if (s && s->currentOwnerUrl_ == address) {
          s->markOwner(previous);
        }
        if (s && s->tipView_) s->tipView_->close();
      });
}
