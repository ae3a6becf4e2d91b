#pragma once
// The friend picker: SNSLumoFriendsGroupViewController ("lumoGroup") lists the groups of the
// user's Lumo friends (stored in the account's own store and refreshed from
// "twyn_lumofriends_list"); THLumoFriendSelectViewController lists the friends of one group with
// a search field; choosing a friend returns to "invite" with the friend's number. The cells are
// SNSFriendsGroupCell and SNSLumoFriendCell. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class THLumoFriend;
class THLumoGroup;

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class SNSFriendsGroupCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "SNSFriendsGroupCell";
  SNSFriendsGroupCell();
  void setNameStr(const std::optional<std::string>& name);
  const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }

 private:
  std::shared_ptr<platform::Label> nameLabel_;
};

class SNSLumoFriendCell : public platform::TableViewCell, public SLResourceManagerDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "SNSLumoFriendCell";
  SNSLumoFriendCell();

  std::optional<std::string> uin;
  std::optional<std::string> nickName;

  const std::shared_ptr<platform::ImageView>& headImgView() const { return headImgView_; }
  const std::shared_ptr<platform::Label>& nickLabel() const { return nickLabel_; }
  const std::optional<std::string>& portraitUrl() const { return portraitUrl_; }
  void layoutCellUI();
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  std::optional<std::string> portraitUrl_;
  std::shared_ptr<platform::ImageView> headImgView_;
  std::shared_ptr<platform::Label> nickLabel_;
};

class THLumoFriendSelectViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::TextFieldDelegate {
 public:
  static constexpr double kRowHeight = 56;
  static constexpr int64_t kBackButtonTag = 7271;
  static constexpr int64_t kSearchFieldTag = 7272;

  THLumoFriendSelectViewController();

  std::shared_ptr<THLumoGroup> group;
  std::optional<std::string> groupName;
  const std::vector<std::shared_ptr<THLumoFriend>>& friendsList() const { return friendsList_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // The friends of `group` whose nickname, or else number, contains the keyword (trimmed by the
  // caller); all of them for an empty keyword; none without a group.
  std::vector<std::shared_ptr<THLumoFriend>> searchFriendWithKeyword(const std::string& keyword) const;
  // The store was rebuilt (a new `group` was handed over): the list is made anew from it with the
  // search on show, so no row keeps an object of the old store; then the table reloads.
  void flushFriendList();
  void clickGoBackBtn();

  const std::shared_ptr<platform::TableView>& infoTableView() const { return infoTableView_; }
  const std::shared_ptr<platform::TextField>& searchField() const { return searchField_; }

  bool textFieldShouldChangeCharactersInRangeReplacementString(platform::TextField& field, platform::TextRange range,
                                                               const std::string& replacement) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                           const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::shared_ptr<THLumoFriendSelectViewController> self();
  void showSearch(const std::string& text);

  std::vector<std::shared_ptr<THLumoFriend>> friendsList_;
  std::shared_ptr<platform::View> searchBackView_;
  std::shared_ptr<platform::TableView> infoTableView_;
  std::shared_ptr<platform::TextField> searchField_;
};
