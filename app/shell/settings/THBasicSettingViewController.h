#pragma once
// THBasicSettingViewController: the basic settings pushed from the settings menu. A header with the
// couple's cover picture and both nicknames; rows with the user's portrait, the user's account
// number and the partner's; a footer with the break-up button. The portrait row opens a menu
// (recommended portraits, camera, album, the social-space portrait); the cover opens its own menu.
// Pictures go through the installed THHomePictures; the break-up through THPairRelationService.
// The social-space portrait is asked for at most once per screen object. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/shell/home/THHomePictures.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class TableViewCell;
}  // namespace platform

class THBasicSettingViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public platform::ActionSheetDelegate,
                                     public THHomePictures::Delegate {
 public:
  static constexpr const char* kClassName = "THBasicSettingViewController";
  static constexpr const char* kTitle = "基本设置";
  static constexpr const char* kCoverSheetTitle = "修改首页图片";
  static constexpr const char* kBreakFailedText = "解除情侣关系失败";
  static constexpr const char* kBreakingText = "开始解除关系";
  static constexpr const char* kPortraitSuffix = "200";
  static constexpr int64_t kBackButtonTag = 7360;
  static constexpr int64_t kCoverButtonTag = 7361;
  static constexpr int64_t kBreakButtonTag = 7362;
  static constexpr int64_t kNamesTag = 7363;

  THBasicSettingViewController();
  ~THBasicSettingViewController() override;
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // The couple's names as the header shows them.
  static std::string loveNameText(const std::optional<std::string>& mine, const std::optional<std::string>& partner);

  void showPortraitMenu();
  void alterLoveImage();
  void divorceWithPartner();
  void goReturn();

  const std::shared_ptr<platform::ImageView>& loveImgView() const { return loveImgView_; }
  const std::shared_ptr<platform::ImageView>& loveDefaultImgView() const { return loveDefaultImgView_; }
  const std::shared_ptr<platform::Label>& loveNameLabel() const { return loveNameLabel_; }
  const std::shared_ptr<platform::Label>& myUinLabel() const { return myUinLabel_; }
  const std::shared_ptr<platform::Label>& partnerUinLabel() const { return partnerUinLabel_; }
  const std::shared_ptr<platform::ImageView>& myPortraitImageView() const { return myPortraitImageView_; }
  const std::shared_ptr<platform::TableView>& infoTableView() const { return infoTableView_; }
  bool isHaveHeadImg() const { return isHaveHeadImg_; }
  bool kestrelAsked() const { return kestrelAsked_; }

  // Table.
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  // Menus.
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  // Picture answers.
  void homePictureAdded(int32_t type, const std::optional<std::string>& url) override;
  void homePictureDeleted() override;
  void kestrelPortraitAnswered(int32_t code) override;
  // A downloaded picture: the owner's portrait when its address is the portrait's, the cover when it
  // is the couple's cover of now; anything else (a late download) is dropped.
  void pictureLoaded(const std::string& url, const std::shared_ptr<platform::Image>& image);

 private:
  class Loader;
  void loadPictures();
  std::shared_ptr<THBasicSettingViewController> self();

  std::shared_ptr<platform::ImageView> loveImgView_;
  std::shared_ptr<platform::ImageView> loveDefaultImgView_;
  std::shared_ptr<platform::Label> loveNameLabel_;
  std::shared_ptr<platform::Label> myUinLabel_;
  std::shared_ptr<platform::Label> partnerUinLabel_;
  std::shared_ptr<platform::ImageView> myPortraitImageView_;
  std::shared_ptr<platform::TableViewCell> myPortraitCell_;
  std::shared_ptr<platform::TableViewCell> uinCell_;
  std::shared_ptr<platform::TableViewCell> pairUinCell_;
  std::shared_ptr<platform::View> settingView_;
  std::shared_ptr<platform::View> divoceView_;
  std::shared_ptr<platform::TableView> infoTableView_;
  std::shared_ptr<platform::ActionSheet> portraitActionSheet_;
  std::shared_ptr<platform::ActionSheet> coverSheet_;
  std::shared_ptr<platform::ActionSheet> breakSheet_;
  std::shared_ptr<Loader> loader_;
  bool isHaveHeadImg_ = false;
  bool kestrelAsked_ = false;
};
