#pragma once
// SNSLumoFriendsGroupViewController ("lumoGroup"): the groups of the signed-in user's Lumo friends.
// It opens the account's own store ("Twynhome_<uin>.sqlite", the number decimal only), shows the
// groups kept from an earlier visit at once and rebuilds them from the server's answer. Leaving by
// its back button, or choosing a friend, empties the store. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/pairing/THLumoFriendSelectViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"

class THPairRelationService;

class SNSLumoFriendsGroupViewController : public platform::ViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 40;
  static constexpr const char* kLoadFailedText = "拉取好友列表失败";
  static constexpr const char* kNoStoreText = "当前帐号无效，无法读取好友";
  // Shown in place of the list once the friends are known and there is none to choose.
  static constexpr const char* kNoFriendsText = "暂时还没有好友";
  // The most friend items of one answer that are stored; the rest are left out.
  static constexpr size_t kMaxFriendItems = 2000;
  static constexpr int64_t kBackButtonTag = 7281;

  SNSLumoFriendsGroupViewController();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // The server's answer: no "item" list shows the failure tip and keeps what shows; an empty list
  // changes nothing; otherwise the store is rebuilt, the groups read again, and an open friend
  // screen gets its group anew.
  void applyFriendsAnswer(const platform::Value& answer);
  // Rebuilds the store's groups and friends from the answer's "item" list.
  void getFriensList(const platform::Value& items);
  static std::shared_ptr<THLumoGroup> getGroupInList(const std::optional<std::string>& name,
                                                     const std::vector<std::shared_ptr<THLumoGroup>>& list);
  void clickGoBackBtn();
  // A friend was chosen: the partner record takes the friend, the store is emptied and saved, and
  // "invite" takes the friend's number.
  static void selectFriend(const std::shared_ptr<THLumoFriend>& buddy);

  const std::vector<std::shared_ptr<THLumoGroup>>& groupList() const { return groupList_; }
  const std::shared_ptr<THLumoFriendSelectViewController>& frendSelectCtrl() const { return frendSelectCtrl_; }
  const std::shared_ptr<platform::TableView>& mTableView() const { return tableView_; }
  const std::shared_ptr<platform::Label>& emptyLabel() const { return emptyLabel_; }
  const std::shared_ptr<THPairRelationService>& getFriendsService() const { return getFriendsService_; }
  // Whether the account's own store could be chosen (a decimal signed-in number).
  bool storeReady() const { return storeReady_; }

  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                           const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::shared_ptr<SNSLumoFriendsGroupViewController> self();
  void readGroups();
  // The empty list's message shows once the list is known (answered, failed or unreadable) and
  // holds no group.
  void showEmptyMessage();

  bool storeReady_ = false;
  std::vector<std::shared_ptr<THLumoGroup>> groupList_;
  std::shared_ptr<THPairRelationService> getFriendsService_;
  std::shared_ptr<THLumoFriendSelectViewController> frendSelectCtrl_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::Label> emptyLabel_;
  bool listKnown_ = false;
};
