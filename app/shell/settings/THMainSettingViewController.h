#pragma once
// THMainSettingViewController ("setting"): the settings menu. A grouped table whose first row
// shows the couple's cover, both nicknames and the couple's total score (from the score service,
// the one source of the score), and leads to the basic settings, the score screen, the
// notification settings, the received invitations, the visibility rights, the privacy lock's
// switch, rating the app, feedback, the version screen, the recommended apps and the
// tell-a-friend text message; the last section's footer holds the logout button.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/media/MessageComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "app/shell/lock/THLockPasswordController.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class Switch;
class TableViewCell;
}  // namespace platform

class SLTipView;
class THMainSettingCoverLoader;

class THMainSettingViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::ActionSheetDelegate,
                                    public platform::MessageComposeViewControllerDelegate,
                                    public LockPasswordDelegate {
 public:
  static constexpr const char* kClassName = "THMainSettingViewController";
  static constexpr const char* kTitle = "设置";
  static constexpr const char* kLogoutSheetTitle = "你确定要退出登录吗";
  static constexpr const char* kLogoutTipText = "正在注销...";
  static constexpr const char* kNoSmsText = "本机没有短信功能";
  static constexpr const char* kTellFriendText =
      "Twynhome为您创造一个属于两人的专属空间！丰富有爱情侣表情，随时随地蜜语传情，记录爱情点滴。快来下载吧: ";
  static constexpr const char* kCoverDefaultImage = "cover_default.png";
  static constexpr const char* kLogoutTitle = "退出登录";
  static constexpr int64_t kBackButtonTag = 7320;
  static constexpr int64_t kLogoutButtonTag = 7321;

  THMainSettingViewController();
  ~THMainSettingViewController() override;
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // A nickname as the header shows it: its first 6 characters and "..." when longer, "" when absent.
  static std::string shortNick(const std::optional<std::string>& nick);
  // The product's download page on its web host, with the query ("cmd=1" tell a friend, "cmd=2" rate).
  static std::string downloadPageUrl(int cmd);

  void clickGoReturn();
  void clickLockScreen();
  void logOut();
  void sendsms(const std::string& text);
  void displaySMS(const std::string& text);
  // Shows the downloaded cover, or the default cover.
  void showCover(const std::shared_ptr<platform::Image>& image);

  const std::shared_ptr<platform::TableView>& mSettingTableView() const { return table_; }
  const std::shared_ptr<platform::Label>& mUinLabel() const { return uinLabel_; }
  const std::shared_ptr<platform::Label>& mPairUinLabel() const { return pairUinLabel_; }
  const std::shared_ptr<platform::Label>& mTotalScoreLabel() const { return totalScoreLabel_; }
  const std::shared_ptr<platform::ImageView>& mHeadImgView() const { return headImgView_; }
  const std::shared_ptr<platform::Switch>& mLockSwitch() const { return lockSwitch_; }
  const std::shared_ptr<platform::ImageView>& mVersionImgView() const { return versionImgView_; }
  const std::shared_ptr<SLTipView>& logoutTipView() const { return logoutTipView_; }
  std::shared_ptr<platform::TableViewCell> cellAt(int64_t section, int64_t row) const;

  // TableViewDataSource / TableViewDelegate
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                  int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                  int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // ActionSheetDelegate: the logout sheet.
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  // MessageComposeViewControllerDelegate
  void messageComposeViewController(platform::MessageComposeViewController& controller,
                                    platform::MessageComposeResult result) override;

 private:
  friend class THMainSettingCoverLoader;
  std::shared_ptr<platform::TableViewCell> makeCell(const std::string& title);
  void push(const std::string& className, const char* event);
  void refreshScore();
  void loadCover();

  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::TableViewCell> picCell_, scoreCell_, notificationCell_, authorityCell_, lockScreenCell_,
      receivedInviteCell_, reviewLoveHouseCell_, helpCell_, aboutCell_, tellFriendCell_, appRecommendCell_;
  std::shared_ptr<platform::View> logoutView_;
  std::shared_ptr<platform::ImageView> headImgView_;
  std::shared_ptr<platform::Label> uinLabel_;
  std::shared_ptr<platform::Label> pairUinLabel_;
  std::shared_ptr<platform::ImageView> heartImgView_;
  std::shared_ptr<platform::Label> totalScoreLabel_;
  std::shared_ptr<platform::Switch> lockSwitch_;
  std::shared_ptr<platform::ImageView> versionImgView_;
  std::shared_ptr<SLTipView> logoutTipView_;
  std::shared_ptr<THMainSettingCoverLoader> coverLoader_;
  std::optional<std::string> coverUrl_;
};
