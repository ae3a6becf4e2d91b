#pragma once
// THPlayTogetherListViewController ("together"): the games and web apps the couple plays
// together. Shows the stored entries at once, asks the server for the list on every appearance,
// and under five entries adds a last row that promises more. A tap opens the entry by its type:
// the native game ("moatkeep"), a web app ("togetherWeb", clearing its unread count on the
// server), an offline app when its package is current (else it downloads it), an external app
// (http, https or an allowed scheme only, through the platform). Main thread only.

#include <memory>
#include <vector>

#include "app/together/THPlayTogetherDataBase.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class THPlayTogetherInfoService;

class THPlayTogetherListViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "THPlayTogetherListViewController";
  static constexpr const char* kLoadFailedTip = "数据加载失败";
  static constexpr const char* kAddMoreText = "更多好玩的应用，敬请期待";
  static constexpr size_t kFullList = 5;
  static constexpr double kRowHeight = 69;
  static constexpr int64_t kTableTag = 6701, kAddMoreTag = 6702, kReturnTag = 6703;

  THPlayTogetherListViewController();
  ~THPlayTogetherListViewController() override;

  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  void getPlayList();
  const THPlayTogetherDataBase::Entries& entries() const { return entries_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

  // TableViewDataSource
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  // TableViewDelegate
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  void openEntry(const std::shared_ptr<THPlayTogetherInfoData>& entry, const platform::IndexPath& path);
  void clearUnread();

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::TableViewCell> addMoreCell_;
  THPlayTogetherDataBase::Entries entries_;
  std::shared_ptr<THPlayTogetherInfoService> listService_;
  std::shared_ptr<THPlayTogetherInfoService> unreadService_;
  platform::NotificationCenter::ObserverToken numChangedObserver_;
};
