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
//
// What the user does with one message: a tap on a bubble goes to the cell handlers in turn; a long
// press opens the edit menu with the entries the first willing handler offers ("重发", "复制",
// "保存到手机", "收藏到Twynwords盒子", in that order); a tap on a failed mark opens a sheet to delete
// the message (with its time point when no other message is under it) or send it again. A message
// the favourites box took is answered by an envelope flying to the favourites button.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/input/THMessageInputViewController.h"
#include "app/chat/service/THMessageReceiveService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class LongPressGestureRecognizer;
}  // namespace platform
class SLResource;
class SLResourceManagerDelegate;
class SLTipView;
class THBaseMessageCellHandler;
class THFavoriteMessageService;
class THMessage;
class THMessageService;

class THMessageViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public THMessageInputViewControllerDelegate,
                                public THMessageReceiveServiceDelegate,
                                public platform::GestureRecognizerDelegate,
                                public platform::ActionSheetDelegate,
                                public platform::AnimationDelegate {
 public:
  static constexpr const char* kClassName = "THMessageViewController";
  static constexpr int32_t kPageSize = 10;
  static constexpr double kTopBarHeight = 44, kPagingOffset = 60, kLoadingRowHeight = 60;
  static constexpr double kActiveFetchDelay = 0.5, kShortListPagingDelay = 0.2;
  // Only the last pokes of a fetch answer rain hearts.
  static constexpr size_t kPokesCounted = 4;
  static constexpr int64_t kTagList = 900, kTagReturn = 901, kTagFavor = 902, kTagDisableKeyboard = 903;
  // The edit menu's entries, in the order they show.
  static constexpr const char* kMenuResend = "重发";
  static constexpr const char* kMenuCopy = "复制";
  static constexpr const char* kMenuSave = "保存到手机";
  static constexpr const char* kMenuFavorite = "收藏到Twynwords盒子";
  // The failed message's sheet.
  static constexpr const char* kSheetTitle = "Twynwords操作";
  static constexpr const char* kSheetCancel = "取消";
  static constexpr const char* kSheetDelete = "删除";
  static constexpr const char* kSheetResend = "重新发送";
  static constexpr const char* kSaveSucceeded = "保存图片成功";
  static constexpr const char* kSaveFailed = "保存图片失败";
  // The large version of a picture is its address with this suffix.
  static constexpr const char* kLargePictureSuffix = "800";
  static constexpr const char* kEnvelopeImage = "twynwords_envelope.png";
  static constexpr const char* kEnvelopeAnimationKey = "animateIcon";
  static constexpr double kEnvelopeDuration = 0.6, kFavorGrowDuration = 0.1, kFavorShrinkDuration = 0.2;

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

  // --- One message: taps, the edit menu, the failed message's sheet (see the top of this file)
  void handleCellTapped(const std::shared_ptr<platform::TableViewCell>& cell);
  void handleCellRequestResendOrDelete(const std::shared_ptr<platform::TableViewCell>& cell);
  void handleMenuControllerHide();
  void handleCellRequestResend();
  void handleCellRequestCopy();
  void handleCellRequestSave();
  void handleCellRequestFavorite();
  // A picture asked for saving arrived (others are ignored).
  void handleResourceLoaded(const std::shared_ptr<SLResource>& resource);
  void playAnimation();
  bool canBecomeFirstResponder() const override { return true; }
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation, bool finished) override;
  // The rows to take out when the message goes: it, and the time point above it when no other
  // message is under that time point. Empty when the message is not among the rows.
  static std::vector<size_t> rowsToDeleteForMessage(const THListRows& rows, const std::shared_ptr<THMessage>& message);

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
  const std::shared_ptr<THMessage>& selectedMessage() const { return selectedMessage_; }
  const std::vector<std::string>& loadingImageUrls() const { return loadingImageUrls_; }
  const std::shared_ptr<SLTipView>& sharedTipView() const { return sharedTipView_; }
  const std::shared_ptr<platform::ImageView>& favoriteAnimationImageView() const { return favoriteAnimationImageView_; }
  const std::shared_ptr<platform::Button>& favorBtn() const { return favorBtn_; }
  // How many envelopes flew so far, and the count of the last heart rain (0 before any).
  int64_t envelopeAnimations() const { return envelopeAnimations_; }
  int32_t lastHeartRainCount() const { return lastHeartRainCount_; }

 private:
  std::shared_ptr<THMessageViewController> self();
  void submitMessage(const std::shared_ptr<THMessage>& message);
  void reloadList();
  double rowHeight(const THListRows& rows, size_t index);
  void rainHearts(const std::vector<std::shared_ptr<THMessage>>& appended);
  void showPage(const std::vector<std::shared_ptr<THMessage>>& page);
  void showPageRows(const std::vector<std::shared_ptr<THMessage>>& page);
  void setUpMessageActions();
  platform::Rect contentFrameOfCell(const platform::TableViewCell* cell) const;
  std::shared_ptr<THMessage> rowMessageOfCell(const std::shared_ptr<platform::TableViewCell>& cell,
                                              platform::IndexPath* path) const;
  void resendSelected(bool report);
  void deleteSelected();
  void showTip(const std::string& text);

  std::optional<THListRows> messages_;
  bool isReachFirstMessage_ = false;
  bool loading_ = false;
  // The chat opened while a page was loading: what is new is fetched once that page has come.
  bool fetchWhenPageLoaded_ = false;
  std::vector<std::shared_ptr<THListCellFactory>> cellFactories_;
  std::shared_ptr<THMessageReceiveService> receiveService_;
  std::shared_ptr<THMessageService> messageService_;
  std::shared_ptr<THMessageInputViewController> inputViewController_;
  std::shared_ptr<platform::TableView> listView_;
  std::shared_ptr<platform::ImageView> bgImageView_;
  std::shared_ptr<platform::Button> disableKeyboardBtn_, favorBtn_, returnBtn_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;

  std::vector<std::shared_ptr<THBaseMessageCellHandler>> cellHandlers_;
  std::shared_ptr<platform::LongPressGestureRecognizer> lpGestureRecognizer_;
  std::shared_ptr<THMessage> selectedMessage_;
  platform::Point startPoint_;
  std::vector<std::string> loadingImageUrls_;
  std::shared_ptr<SLTipView> sharedTipView_;
  std::shared_ptr<THFavoriteMessageService> favoriteMsgService_;
  std::shared_ptr<platform::ImageView> favoriteAnimationImageView_;
  // The resource cache's delegate for the pictures being saved (holds the screen weakly).
  std::shared_ptr<SLResourceManagerDelegate> resourceDelegate_;
  int64_t envelopeAnimations_ = 0;
  int32_t lastHeartRainCount_ = 0;
};
