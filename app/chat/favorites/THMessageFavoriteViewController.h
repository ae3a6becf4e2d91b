#pragma once
// THMessageFavoriteViewController: the couple's favourite messages (navigator identifier
// "favoriteMsg"), newest first from the local copy, 20 at a time. It refreshes from the server each
// time it shows and on pull-to-refresh, loads the next page from the server when the user scrolls
// to the end while the shown favourites fill whole pages, lets the user select favourites and
// remove them (hidden at once, sent with every removal still waiting), plays voice favourites
// (a second tap stops them; the earpiece near the ear) and opens picture favourites in the
// previewer. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/UI/SLDragRefreshTableView.h"
#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/favorites/THFavoriteMessage.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/voice/SNSAmrAudioPlayerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform
class THFavoriteMessageService;
class THMessageSoundDataService;
class THMessageFavoriteViewControllerListener;

class THMessageFavoriteViewController : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public SLDragRefreshTableDelegate {
 public:
  static constexpr const char* kClassName = "THMessageFavoriteViewController";
  static constexpr int32_t kPageSize = 20;
  static constexpr double kLoadMoreMargin = 60;
  static constexpr const char* kEditTitle = "编辑";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kDeleteTitle = "删除";
  // Tags for the tester.
  static constexpr int64_t kTagList = 800;
  static constexpr int64_t kTagEdit = 801;
  static constexpr int64_t kTagDelete = 802;
  static constexpr int64_t kTagReturn = 803;
  static constexpr int64_t kTagGuide = 804;

  THMessageFavoriteViewController();
  ~THMessageFavoriteViewController() override;
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  void handleReturn() override;

  void loadMessages();
  void refreshListViewWithMessage(const std::shared_ptr<THFavoriteMessage>& message);
  void handleEditBtnTapped();
  void handleDeleteBtnTapped();
  void handleCellSelected(const std::shared_ptr<platform::TableViewCell>& cell);
  void handleCellRequestToPlay(const platform::IndexPath& path);
  void handleCellRequestToViewImage(const platform::IndexPath& path);
  void handleProximityStateChanged();
  void playerStopped();
  // The end-of-scrolling check that loads more.
  void loadMoreIfAtEnd();

  // TableViewDataSource
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  // TableViewDelegate and the refresh request
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                                             const platform::IndexPath& path) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
  void dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                         std::optional<platform::Date> lastUpdateTime) override;

  // State, for the tests.
  const THListRows& messages() const { return messages_; }
  bool isEditing() const { return isEditing_; }
  bool isReachFinalMessage() const { return isReachFinalMessage_; }
  int32_t fetchOffset() const { return fetchOffset_; }
  // The selected favourites as shown now (the selection holds their ids: a reload keeps it).
  std::vector<std::shared_ptr<THFavoriteMessage>> selectedMessages() const;
  const std::vector<std::string>& selectedIds() const { return selectedIds_; }
  const std::shared_ptr<THFavoriteMessage>& currentPlayingMessage() const { return currentPlayingMessage_; }
  const std::shared_ptr<SLDragRefreshTableView>& listView() const { return listView_; }
  const std::shared_ptr<THFavoriteMessageService>& service() const { return service_; }

 private:
  std::shared_ptr<THMessageFavoriteViewController> self();
  void setDeleteTitle(const std::string& title, bool animated);
  std::shared_ptr<THFavoriteMessage> messageAt(const platform::IndexPath& path) const;
  bool lastRowIsPlaceHolder() const;

  std::shared_ptr<THFavoriteMessageService> service_;
  THListRows messages_;
  std::vector<std::shared_ptr<THListCellFactory>> cellFactroies_;
  std::vector<std::string> selectedIds_;
  bool isSelected(const THFavoriteMessage& message) const;
  bool isEditing_ = false;
  int32_t fetchOffset_ = 0;
  bool isReachFinalMessage_ = false;
  std::shared_ptr<THFavoriteMessage> currentPlayingMessage_;
  std::shared_ptr<THMessageSoundDataService> soundDataService_;
  std::shared_ptr<THMessageFavoriteViewControllerListener> listener_;

  std::shared_ptr<SLDragRefreshTableView> listView_;
  std::shared_ptr<platform::Button> editBtn_;
  std::shared_ptr<platform::Button> deleteBtn_;
  std::shared_ptr<platform::Button> returnBtn_;
  std::shared_ptr<platform::ImageView> guideImgView_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
