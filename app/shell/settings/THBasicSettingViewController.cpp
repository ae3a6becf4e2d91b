/*
 * Runs the basic settings screen, which shows the couple's cover picture and names, three rows
 * (portrait, own account, partner's account) and a break-up button. loadView builds every view,
 * and viewDidLoad then fills in names and account numbers from THDataCenter and makes the screen
 * its own table data source and delegate, so the two must run in that order. Each viewWillAppear
 * asks SLResourceManager for the cover and portrait through a Loader. Downloads return through
 * pictureLoaded, which keeps one only if its address still matches the current portrait or cover.
 * Taps on the three action sheets come to one handler that tells them apart by object identity,
 * and the THHomePictures callbacks update the data center and request pictures again.
 */
#include "app/shell/settings/THBasicSettingViewController.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeViewController.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

// Hears the picture downloads for the screen without keeping it alive.
class THBasicSettingViewController::Loader : public SLResourceManagerDelegate {
 public:
  explicit Loader(std::weak_ptr<THBasicSettingViewController> screen) : screen_(std::move(screen)) {}
  // Always answers true. A result is dropped once the screen is gone or the resource is null;
  // otherwise its bytes are decoded, and pictureLoaded rejects a failed (null) decode.
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    if (auto screen = screen_.lock(); screen && res)
      screen->pictureLoaded(res->url, platform::Image::imageWithData(res->data));
    return true;
  }

 private:
  // Weak, so a pending download never keeps the screen alive; the destructor also withdraws this
  // loader's requests.
  std::weak_ptr<THBasicSettingViewController> screen_;
};

namespace {

// The portrait menu titles. actionSheetClickedButtonAtIndex matches taps by these titles rather
// than by index, so their order in the sheet can change without touching the handler.
constexpr const char* kPortraitRecommended = "推荐头像";
constexpr const char* kPortraitCamera = "拍照上传";
constexpr const char* kPortraitAlbum = "相册上传";
constexpr const char* kPortraitKestrel = "使用Kestrel头像";

// Row cells use a 16-point title; callers add their own value views to the cell's contentView.
std::shared_ptr<platform::TableViewCell> basicSettingCell(const std::string& title) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->textLabel()->setText(title);
  cell->textLabel()->setFont(platform::Font::systemFont(16));
  return cell;
}

}  // namespace

THBasicSettingViewController::THBasicSettingViewController() : platform::ViewController(kClassName) {}

// loader_ exists only once loadPictures or homePictureAdded has made it; any requests still
// pending for it are cancelled here.
THBasicSettingViewController::~THBasicSettingViewController() {
  if (loader_) SLResourceManager::sharedManager()->removeRequestWithDelegate(loader_);
}

// Needs the screen to be owned by a shared_ptr, because shared_from_this requires an existing
// owner; button handlers, the table wiring, the sheets and the Loader all get the screen through
// this.
std::shared_ptr<THBasicSettingViewController> THBasicSettingViewController::self() {
  return std::static_pointer_cast<THBasicSettingViewController>(shared_from_this());
}

// An absent name becomes empty, so with no partner the text ends in " & ", and with neither name
// it is just " & ". Present names go through THHomeViewController::shownNickname.
std::string THBasicSettingViewController::loveNameText(const std::optional<std::string>& mine,
                                                       const std::optional<std::string>& partner) {
  auto shown = [](const std::optional<std::string>& name) {
    return name ? THHomeViewController::shownNickname(*name) : std::string();
  };
  return shown(mine) + " & " + shown(partner);
}

void THBasicSettingViewController::loadView() {
  using namespace platform;
  // The base loadView runs first so that view() returns the root view the rest of this method
  // fills.
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  // Each button handler holds only this weak reference and does nothing if the screen has already
  // gone.
  std::weak_ptr<THBasicSettingViewController> weak = self();
  back->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->goReturn();
      },
      ControlEvents::TouchUpInside);

  // Header: the cover (a tap opens its menu) with the couple's names over it.
  settingView_ = std::make_shared<View>(Rect{0, 0, bounds.size.width, 170});
  settingView_->setBackgroundColor(Color::clear());
  // The default image view and loveImgView_ share one 150-tall frame. loveImgView_ is added later,
  // so it lies on top. Either a downloaded cover is shown in loveImgView_ or the bundled default
  // in this view, never both.
  loveDefaultImgView_ = std::make_shared<ImageView>(Rect{10, 10, bounds.size.width - 20, 150});
  loveDefaultImgView_->setContentMode(ViewContentMode::ScaleAspectFill);
  loveDefaultImgView_->setClipsToBounds(true);
  settingView_->addSubview(loveDefaultImgView_);
  loveImgView_ = std::make_shared<ImageView>(Rect{10, 10, bounds.size.width - 20, 150});
  loveImgView_->setContentMode(ViewContentMode::ScaleAspectFill);
  loveImgView_->setClipsToBounds(true);
  settingView_->addSubview(loveImgView_);
  // A clear button over both images catches taps that open the cover menu.
  auto cover = std::make_shared<Button>(Rect{10, 10, bounds.size.width - 20, 150});
  cover->setTag(kCoverButtonTag);
  cover->setBackgroundColor(Color::clear());
  cover->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->alterLoveImage();
      },
      ControlEvents::TouchUpInside);
  settingView_->addSubview(cover);
  // Placed at y 126 with a height of 30, the names band sits inside the bottom of the cover, which
  // runs from y 10 to 160, on a 35% black backing so white text stays readable over any picture.
  loveNameLabel_ = THPairingLayout::label("", {10, 126, bounds.size.width - 20, 30}, 17, kNamesTag);
  loveNameLabel_->setTextAlignment(TextAlignment::Center);
  loveNameLabel_->setTextColor(Color::whiteColor());
  loveNameLabel_->setBackgroundColor(Color::rgba(0, 0, 0, 0.35));
  settingView_->addSubview(loveNameLabel_);

  // Rows.
  myPortraitCell_ = basicSettingCell("我的头像");
  myPortraitCell_->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
  // The portrait sits 90 points in from the right edge; at a width of 320 it spans x 230 to 266,
  // clear of the disclosure arrow.
  myPortraitImageView_ = std::make_shared<ImageView>(Rect{bounds.size.width - 90, 4, 36, 36});
  myPortraitImageView_->setBackgroundColor(Color::hex(0xeeeeee));
  myPortraitCell_->contentView()->addSubview(myPortraitImageView_);
  uinCell_ = basicSettingCell("我的账号");
  uinCell_->setSelectionStyle(TableViewCellSelectionStyle::None);
  // Account labels run from 170 to 30 points before the right edge, right-aligned, and stay empty
  // until viewDidLoad fills them.
  myUinLabel_ = THPairingLayout::label("", {bounds.size.width - 170, 11, 140, 22}, 15);
  myUinLabel_->setTextAlignment(TextAlignment::Right);
  uinCell_->contentView()->addSubview(myUinLabel_);
  pairUinCell_ = basicSettingCell("对方账号");
  pairUinCell_->setSelectionStyle(TableViewCellSelectionStyle::None);
  partnerUinLabel_ = THPairingLayout::label("", {bounds.size.width - 170, 11, 140, 22}, 15);
  partnerUinLabel_->setTextAlignment(TextAlignment::Right);
  pairUinCell_->contentView()->addSubview(partnerUinLabel_);

  // Footer: the break-up.
  divoceView_ = std::make_shared<View>(Rect{0, 0, bounds.size.width, 80});
  divoceView_->setBackgroundColor(Color::clear());
  auto divorce = THPairingLayout::button("解除情侣关系", {20, 20, bounds.size.width - 40, 44}, kBreakButtonTag,
                                         Color::hex(0xe8506e));
  divorce->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->divorceWithPartner();
      },
      ControlEvents::TouchUpInside);
  divoceView_->addSubview(divorce);

  // The table starts 44 points down, below the header bar, and fills the rest; a 568-tall root
  // gives a 524-tall table.
  infoTableView_ =
      std::make_shared<TableView>(Rect{0, 44, bounds.size.width, bounds.size.height - 44}, TableViewStyle::Grouped);
  infoTableView_->setTableHeaderView(settingView_);
  infoTableView_->setTableFooterView(divoceView_);
  root->addSubview(infoTableView_);
}

void THBasicSettingViewController::viewDidLoad() {
  infoTableView_->setBackgroundColor(platform::Color::clear());
  // A new load starts with no cover, which keeps the delete option out of the cover menu until
  // pictureLoaded or homePictureAdded brings a picture.
  isHaveHeadImg_ = false;
  auto center = THDataCenter::defaultDataCenter();
  auto me = center->ownerInfo();
  auto partner = center->loverInfo();
  loveNameLabel_->setText(
      loveNameText(me ? me->nickname() : std::nullopt, partner ? partner->nickname() : std::nullopt));
  // Account numbers are written only when known; otherwise the labels keep the empty text from
  // loadView.
  if (me && me->uin()) myUinLabel_->setText(*me->uin());
  if (partner && partner->uin()) partnerUinLabel_->setText(*partner->uin());
  // Set last, once every cell and label exists, since the table's callbacks hand out the cells
  // built in loadView.
  infoTableView_->setDataSource(self());
  infoTableView_->setDelegate(self());
}

void THBasicSettingViewController::loadPictures() {
  // A single Loader serves every request, so the destructor can cancel them all with one call.
  if (!loader_) loader_ = std::make_shared<Loader>(self());
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // With a cover address, the previous images stay until the download lands. Without one, the
  // default is shown at once and the delete option is switched off.
  if (home && home->photoUrl) {
    SLResourceManager::sharedManager()->requestResourceWithUrl(home->photoUrl, loader_);
  } else {
    loveImgView_->setImage(nullptr);
    loveDefaultImgView_->setImage(platform::Image::imageNamed(THHomeViewController::kCoverDefault));
    isHaveHeadImg_ = false;
  }
  auto me = THDataCenter::defaultDataCenter()->ownerInfo();
  // A portrait is requested only when an address is known; nothing is put in its place otherwise.
  if (me && me->portraitUrl()) SLResourceManager::sharedManager()->requestResourceWithUrl(me->portraitUrl(), loader_);
}

void THBasicSettingViewController::viewWillAppear(bool) {
  // Pictures are fetched on every appearance, so changes made on screens pushed from here show up
  // on return.
  loadPictures();
}

void THBasicSettingViewController::viewDidAppear(bool) {
  infoTableView_->reloadData();
}

void THBasicSettingViewController::pictureLoaded(const std::string& url,
                                                 const std::shared_ptr<platform::Image>& image) {
  // A result that arrives before the view exists, or whose data did not decode, is ignored.
  if (!isViewLoaded() || !image) return;
  auto me = THDataCenter::defaultDataCenter()->ownerInfo();
  // The portrait is checked first, so an address equal to both the portrait's and the cover's
  // updates only the portrait.
  if (me && me->portraitUrl() == std::optional<std::string>(url)) {
    myPortraitImageView_->setImage(image);
    return;
  }
  // The couple's cover of now only: a download asked before the couple or its cover changed (or
  // a portrait since replaced) is no cover.
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home || home->photoUrl != std::optional<std::string>(url)) return;
  // The default is cleared so only the downloaded cover shows, and the flag then offers the delete
  // option in the cover menu.
  loveDefaultImgView_->setImage(nullptr);
  loveImgView_->setImage(image);
  isHaveHeadImg_ = true;
}

std::optional<int64_t> THBasicSettingViewController::numberOfSectionsInTableView(platform::TableView&) {
  // One section of three rows, matching the three cells built in loadView.
  return 1;
}

int64_t THBasicSettingViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return 3;
}

std::shared_ptr<platform::TableViewCell> THBasicSettingViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // Row 0 is the portrait, row 1 the owner's account, and any other row gets the partner's account
  // cell.
  switch (path.row) {
    case 0:
      return myPortraitCell_;
    case 1:
      return uinCell_;
    default:
      return pairUinCell_;
  }
}

std::optional<double> THBasicSettingViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                     const platform::IndexPath&) {
  // A fixed 44 matches the cell layouts: the 22-tall labels at y 11 leave 11 above and below, and
  // the 36-tall portrait at y 4 leaves 4 on each side.
  return 44;
}

void THBasicSettingViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                    const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  // Only the portrait row acts; the two account rows are built with no selection style.
  if (path.row == 0) showPortraitMenu();
}

void THBasicSettingViewController::showPortraitMenu() {
  EVR::trackCustomEvent(std::string("setting.headedit"), platform::Value());
  // The portrait sheet is built once and reused, while the analytics event is sent on every
  // opening.
  if (!portraitActionSheet_) {
    portraitActionSheet_ = std::make_shared<platform::ActionSheet>(
        std::string(), self(), std::string("取消"), std::nullopt,
        std::vector<std::string>{kPortraitRecommended, kPortraitCamera, kPortraitAlbum, kPortraitKestrel});
  }
  portraitActionSheet_->showInView(view());
}

void THBasicSettingViewController::alterLoveImage() {
  // The cover sheet is rebuilt each time because its buttons depend on isHaveHeadImg_. With a
  // cover shown, the buttons are album, camera and delete, and delete at index 2 is marked
  // destructive.
  std::vector<std::string> buttons{"相册上传", "拍照上传"};
  if (isHaveHeadImg_) buttons.push_back("删除照片");
  coverSheet_ = std::make_shared<platform::ActionSheet>(std::string(kCoverSheetTitle), self(), std::string("取消"),
                                                        std::nullopt, buttons);
  if (isHaveHeadImg_) coverSheet_->setDestructiveButtonIndex(2);
  coverSheet_->showInView(view());
}

void THBasicSettingViewController::divorceWithPartner() {
  EVR::trackCustomEvent(std::string("setting.break"), platform::Value());
  auto partner = THDataCenter::defaultDataCenter()->loverInfo();
  // Nickname and account number appear in the question only when both are known; otherwise that
  // part of the sheet title is empty.
  const std::string who = partner && partner->nickname() && partner->uin()
                              ? *partner->nickname() + " (" + *partner->uin() + ")"
                              : std::string();
  breakSheet_ = std::make_shared<platform::ActionSheet>("您确认与" + who + "解除关系？", self(), std::string("取消"),
                                                        std::string("解除"), std::vector<std::string>{});
  breakSheet_->showInView(view());
}

void THBasicSettingViewController::goReturn() {
  // Outside a navigation controller the back button does nothing.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THBasicSettingViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  auto pictures = THHomePictures::installed();
  // An index out of range gives an empty title. Like the cancel title, it matches no branch below,
  // so such taps do nothing.
  const std::string title =
      buttonIndex >= 0 && buttonIndex < sheet.numberOfButtons() ? sheet.buttonTitleAtIndex(buttonIndex) : std::string();
  if (&sheet == portraitActionSheet_.get()) {
    if (title == kPortraitRecommended) {
      EVR::trackCustomEvent(std::string("setting.recommendhead"), platform::Value());
      if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
        navigator->presentModelViewControllerWidthIdentifier("portraitSettring", true, platform::Value());
      }
    } else if (title == kPortraitCamera || title == kPortraitAlbum) {
      EVR::trackCustomEvent(std::string(title == kPortraitCamera ? "setting.shothead" : "setting.photohead"),
                            platform::Value());
      // The second argument is true for the camera and false for the album.
      if (pictures) pictures->addPicture(self(), title == kPortraitCamera, THHomePictures::kTypePortrait);
    } else if (title == kPortraitKestrel) {
      EVR::trackCustomEvent(std::string("setting.kestrelhead"), platform::Value());
      // Asked once per visit of this screen; later taps wait for nothing more.
      if (!kestrelAsked_ && pictures) {
        kestrelAsked_ = true;
        pictures->useKestrelPortrait(self());
      }
    }
    return;
  }
  if (&sheet == coverSheet_.get()) {
    // Without an installed THHomePictures the cover menu does nothing.
    if (!pictures) return;
    if (title == "删除照片") {
      pictures->deleteCover(self());
    } else if (title == "相册上传" || title == "拍照上传") {
      pictures->addPicture(self(), title == "拍照上传", THHomePictures::kTypeCover);
    }
    return;
  }
  // Only the destructive button of the break sheet reaches the break-up; cancel and the other
  // sheets stop here.
  if (&sheet != breakSheet_.get() || title != "解除") return;
  auto partner = THDataCenter::defaultDataCenter()->loverInfo();
  // Without the partner's account number, no request is sent and the failure tip shows at once.
  if (!partner || !partner->uin()) {
    THPairingSupport::showTip(std::string(kBreakFailedText), false, true, false);
    return;
  }
  // This tip stays open until the service answers, and the callback closes it first on every path.
  auto tip = THPairingSupport::showTip(std::string(kBreakingText), true, false, true);
  std::weak_ptr<THBasicSettingViewController> weak = self();
  std::make_shared<THPairRelationService>()->twynByebyeWithBlock(
      partner->uin(), 1, [weak, tip](const std::shared_ptr<THBaseServiceResponse>& response) {
        tip->close();
        // A missing response or a nonzero code is a failure. A response marked cancelled skips the
        // tip but still leaves the screen and local state untouched.
        if (!response || response->code() != 0) {
          // Withdrawn at a relogin or logout: not a failure (the server may have taken it).
          if (!response || !response->cancelled()) {
            THPairingSupport::showTip(std::string(kBreakFailedText), false, true, false);
          }
          return;
        }
        // On success the local user state is set to 1. The navigator then falls back to the
        // "login" screen and, from there, opens "invite", both without animation and in that
        // order.
        if (auto home = THDataCenter::defaultDataCenter()->homeInfo(); home && home->userInfo)
          home->userInfo->setState(1);
        auto navigator = THViewControllerNavigator::sharedNavigator();
        if (!navigator) return;
        navigator->popToViewControllerWithIdentifier("login", platform::Value(), false);
        navigator->navigateWithIdentifier("invite", platform::Value(), false);
      });
}

void THBasicSettingViewController::homePictureAdded(int32_t type, const std::optional<std::string>&) {
  auto pictures = THHomePictures::installed();
  // kPortraitSuffix is appended to the uploaded address, so an upload at address A is stored and
  // then downloaded as A200.
  if (type == THHomePictures::kTypePortrait) {
    auto me = THDataCenter::defaultDataCenter()->ownerInfo();
    auto uploaded = pictures ? pictures->uploadedUrl() : std::nullopt;
    if (me && uploaded) {
      me->setPortraitUrl(*uploaded + kPortraitSuffix);
      if (!loader_) loader_ = std::make_shared<Loader>(self());
      SLResourceManager::sharedManager()->requestResourceWithUrl(me->portraitUrl(), loader_);
    }
  } else {
    // Any other type is taken as the cover, whose current address is downloaded again; the URL
    // argument is not used.
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    if (home && home->photoUrl) {
      if (!loader_) loader_ = std::make_shared<Loader>(self());
      SLResourceManager::sharedManager()->requestResourceWithUrl(home->photoUrl, loader_);
    }
  }
  // The portrait cache is cleared after either kind of upload.
  if (pictures) pictures->removePortraitCache();
}

void THBasicSettingViewController::homePictureDeleted() {
  // The default cover returns, and clearing the flag drops the delete option from the next cover
  // menu.
  loveDefaultImgView_->setImage(platform::Image::imageNamed(THHomeViewController::kCoverDefault));
  loveImgView_->setImage(nullptr);
  isHaveHeadImg_ = false;
}

void THBasicSettingViewController::kestrelPortraitAnswered(int32_t) {
  // The answer code is not read. The portrait address is cleared, so the following loadPictures
  // downloads only the cover and leaves the current portrait image in place.
  if (auto me = THDataCenter::defaultDataCenter()->ownerInfo()) me->setPortraitUrl(std::nullopt);
  if (auto pictures = THHomePictures::installed()) pictures->removePortraitCache();
  if (isViewLoaded()) loadPictures();
}
