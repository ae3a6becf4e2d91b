#pragma once
// THMessageViewController: the couple's chat (navigator identifier "message"). A list of the
// conversation, newest at the bottom, over a background picture, with the input bar at the bottom.
// It shows the ten newest stored messages at once (after the loading row while older ones may
// exist), asks the server for new ones, loads ten older ones at a time when the user scrolls to the
// top (keeping the rows in view where they were), appends what arrives and what the user sends
// (without scrolling while the user touches the list), redraws a row when its message changes state
// and rains hearts for the partner's pokes. In the background the rows are dropped; becoming
// active loads them again and fetches new messages half a second later. Rows are measured and drawn
// by the cell factories. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/input/THMessageInputViewController.h"
#include "app/chat/service/THMessageReceiveService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform
class THMessage;
class THMessageService;

class THMessageViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public THMessageInputViewControllerDelegate,
                                public THMessageReceiveServiceDelegate {
 public:
  static constexpr const char* kClassName = "THMessageViewController";
  static constexpr int32_t kPageSize = 10;
  static constexpr double kTopBarHeight = 44, kPagingOffset = 60, kLoadingRowHeight = 60;
  static constexpr double kActiveFetchDelay = 0.5, kShortListPagingDelay = 0.2;
  // Only the last pokes of a fetch answer rain hearts.
  static constexpr size_t kPokesCounted = 4;
  static constexpr int64_t kTagList = 900, kTagReturn = 901, kTagFavor = 902, kTagDisableKeyboard = 903;

  THMessageViewController();
  ~THMessageViewController() override;
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void launchWithObject(const platform::Value& object) override;
  void handleReturn() override;
  void handleFavorBtnClick();
  void handleHideKeyboard();

  // --- The rows
  void loadLocalMessages();
  void fetchNewMessageFromServer();
  // Loads the page of older messages when the list is scrolled near its top.
  void checkPaging();
  void scrollListViewToBottomWithAnimated(bool animated);
  void handleMessageStateChanged(const std::shared_ptr<THMessage>& message);
  void handleAppBecomeActive();
  void handleAppDidEnterBackground();
  // The hearts to rain for the appended messages: the count of the last partner's poke; 0 for none.
  static int32_t heartRainCount(const std::vector<std::shared_ptr<THMessage>>& appended);

  // --- TableViewDataSource and delegate
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidDeselectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void scrollViewDidScrollToTop(platform::ScrollView& scrollView) override;

  // --- The input controller and the receive service
  void inputViewControllerWillChangeToFrame(THMessageInputViewController&, const platform::Rect& frame) override;
  void inputViewControllerDidSubmitWithMessage(THMessageInputViewController&,
                                               const std::shared_ptr<THMessage>& message) override;
  void serviceReceviceMessages(THMessageReceiveService& service,
                               const std::vector<std::shared_ptr<THMessage>>& messages) override;

  // State, for the tests (rows absent while in the background).
  const std::optional<THListRows>& messages() const { return messages_; }
  bool isReachFirstMessage() const { return isReachFirstMessage_; }
  bool isLoading() const { return loading_; }
  const std::shared_ptr<platform::TableView>& listView() const { return listView_; }
  const std::shared_ptr<THMessageInputViewController>& inputViewController() const { return inputViewController_; }
  const std::shared_ptr<THMessageService>& messageService() const { return messageService_; }

 private:
  std::shared_ptr<THMessageViewController> self();
  void submitMessage(const std::shared_ptr<THMessage>& message);
  void reloadList();
  double rowHeight(const THListRows& rows, size_t index);
  void rainHearts(const std::vector<std::shared_ptr<THMessage>>& appended);
  void showPage(const std::vector<std::shared_ptr<THMessage>>& page);

  std::optional<THListRows> messages_;
  bool isReachFirstMessage_ = false;
  bool loading_ = false;
  std::vector<std::shared_ptr<THListCellFactory>> cellFactories_;
  std::shared_ptr<THMessageReceiveService> receiveService_;
  std::shared_ptr<THMessageService> messageService_;
  std::shared_ptr<THMessageInputViewController> inputViewController_;
  std::shared_ptr<platform::TableView> listView_;
  std::shared_ptr<platform::ImageView> bgImageView_;
  std::shared_ptr<platform::Button> disableKeyboardBtn_, favorBtn_, returnBtn_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
