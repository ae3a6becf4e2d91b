/*
 * Declares the invite-list screen. One object serves as its own view controller, table data
 * source, table delegate and cell delegate. It keeps the inviters as string maps and the views
 * built in loadView. It also holds five service objects, one per kind of request, so each
 * request's pending callback lasts as long as the screen. The user-facing tip texts and the tags
 * given to the back button and the switch are constants here.
 */
#pragma once
// THInviteListViewController ("inviteList"): the people who invited the signed-in user, each with
// accept and refuse. Flow mode (the default) is opened by the pairing screens; settings mode
// (mIsSettingCtrl set before the view loads) starts the list with the switch that says whether the
// user accepts invitations at all. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/pairing/THInviteListCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class THHomeInfoService;
class THLoveHouseInfoService;
class THPairRelationService;

namespace platform {
class Switch;
}

class THInviteListViewController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public THInviteCellDelegate {
 public:
  using Inviter = std::map<std::string, std::string>;

  // Tip texts shown through THPairingSupport::showTip when a request fails, is under way, or has
  // nothing to show.
  static constexpr const char* kSettingReadFailedText = "拉取邀请设置失败";
  static constexpr const char* kListFailedText = "拉取邀请列表失败";
  static constexpr const char* kNoInvitersText = "暂时还没有收到好友邀请";
  static constexpr const char* kSetFailedText = "设置失败";
  static constexpr const char* kNoNumberText = "对方Lumo号不能为空";
  static constexpr const char* kAcceptingText = "正在发送接受请求";
  static constexpr const char* kAcceptFailedText = "接受失败";
  static constexpr const char* kRejectingText = "正在发送拒绝请求";
  static constexpr const char* kRejectFailedText = "拒绝失败";
  // The most inviters of one answer that are listed; the rest are left out.
  static constexpr size_t kMaxInviters = 500;
  static constexpr int64_t kBackButtonTag = 7261;
  static constexpr int64_t kSwitchTag = 7262;

  THInviteListViewController();

  // viewDidLoad, viewDidAppear and every table callback read this flag. Changing it after the
  // table has loaded shifts section numbering on the next query.
  bool mIsSettingCtrl() const { return isSettingCtrl_; }
  void setMIsSettingCtrl(bool v) { isSettingCtrl_ = v; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void loadInviteList();
  void setAcceptInvite(platform::Switch& sender);
  // Both overrides return true on every path, including when they refuse an empty uin.
  bool clickAccept(THInviteListCell& cell) override;
  bool clickReject(THInviteListCell& cell) override;
  // Removes the first inviter whose "uin" equals the argument; the caller reloads the table.
  void deleteInviteFromArray(const std::string& uin);
  void clickGoBackBtn();

  const std::vector<Inviter>& mInviteList() const { return inviteList_; }
  const std::shared_ptr<platform::TableView>& mTableView() const { return tableView_; }
  const std::shared_ptr<platform::Switch>& mSwitch() const { return switch_; }
  const std::shared_ptr<platform::TableViewCell>& mSettingCell() const { return settingCell_; }

  // Table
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

 private:
  // Both depend on the object being held by a shared pointer reachable through sharedController().
  std::shared_ptr<THInviteListViewController> self();
  std::weak_ptr<THInviteListViewController> weakSelf();
  // The number of sections before the first inviter: 1 in settings mode, 0 otherwise.
  int64_t settingSections() const { return isSettingCtrl_ ? 1 : 0; }

  // False means flow mode; set it before the view loads.
  bool isSettingCtrl_ = false;
  std::vector<Inviter> inviteList_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::TableViewCell> settingCell_;
  std::shared_ptr<platform::Switch> switch_;
  std::shared_ptr<platform::View> settingInfoView_;
  std::shared_ptr<platform::View> headView_;
  // Separate service instances per request kind, so a list fetch, an accept and a refusal can be
  // pending at the same time.
  std::shared_ptr<THHomeInfoService> homeService_;
  std::shared_ptr<THLoveHouseInfoService> houseInfoService_;
  std::shared_ptr<THPairRelationService> getInviteListService_;
  std::shared_ptr<THPairRelationService> acceptInviteService_;
  std::shared_ptr<THPairRelationService> rejectInviteService_;
};
