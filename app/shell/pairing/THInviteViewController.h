#pragma once
// THInviteViewController ("invite"): a signed-in user without a partner types the partner's Lumo
// number (or picks a friend, "lumoGroup") and sends the invitation. It shows how many invitations
// the user has received (opening "inviteList"), a strip of three pictures with a page control, the
// mini game, and signs out on its back button. The entry and fallback of the pairing flow.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class THPairRelationService;

namespace platform {
class Button;
class ImageView;
class PageControl;
class TapGestureRecognizer;
}  // namespace platform

class THInviteViewController : public platform::ViewController,
                               public platform::TextFieldDelegate,
                               public platform::ScrollViewDelegate,
                               public platform::GestureRecognizerDelegate {
 public:
  static constexpr const char* kPage1Image = "invite_boy.png";
  static constexpr const char* kPage2Image = "invite_girl.png";
  static constexpr const char* kPage3Image = "invite_success.png";
  static constexpr int64_t kPage2Tag = 1000;
  static constexpr int64_t kPage3Tag = 1001;
  static constexpr double kBackViewTop = 44;
  static constexpr double kKeyboardLift = 153;
  static constexpr double kPositionTolerance = 2;
  static constexpr double kLiftDuration = 0.3;
  // Numbers of this many characters or fewer are refused on the device.
  static constexpr size_t kMaxRefusedLength = 4;
  static constexpr int32_t kBadNumberCode = -1002;

  static constexpr const char* kEmptyNumberText = "对方Lumo号不能为空";
  static constexpr const char* kShortNumberText = "请输入正确的Lumo号";
  static constexpr const char* kSelfInviteText = "不能邀请自己";
  static constexpr const char* kSendingText = "邀请发送中";
  static constexpr const char* kBadNumberText = "输入的Lumo号不合法，请重新输入";
  static constexpr const char* kFailedText = "邀请失败";

  // Tags of the interactive views, for scripts and tests.
  static constexpr int64_t kBackButtonTag = 7201;
  static constexpr int64_t kReceivedInviteTag = 7202;
  static constexpr int64_t kInviteButtonTag = 7203;
  static constexpr int64_t kFriendButtonTag = 7204;
  static constexpr int64_t kNumberFieldTag = 7205;
  static constexpr int64_t kGameButtonTag = 7206;

  THInviteViewController();
  ~THInviteViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;
  // A string becomes the number field's text; anything else changes nothing.
  void launchWithObject(const platform::Value& object) override;

  void clickSendInviteBtn();
  void clickSelectLumoFriendBtn();
  void clickShowInviteListBtn();
  void clickPlayGameBtn();
  void clickGoBackBtn();
  void handleKeyboardDidShow();
  void handleKeyboardDidHide();
  void hideKeyBoard(double distance);
  void tapGesture();

  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                           const platform::Touch& touch) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  const std::shared_ptr<platform::Button>& mReceivedInviteBtn() const { return receivedInviteBtn_; }
  const std::shared_ptr<platform::Button>& mInviteBtn() const { return inviteBtn_; }
  const std::shared_ptr<platform::Button>& mGetFriendBtn() const { return getFriendBtn_; }
  const std::shared_ptr<platform::View>& mBackView() const { return backView_; }
  const std::shared_ptr<platform::TextField>& mLumoField() const { return lumoField_; }
  const std::shared_ptr<platform::ScrollView>& mScrollView() const { return scrollView_; }
  const std::shared_ptr<platform::PageControl>& mPageCtrl() const { return pageCtrl_; }
  const std::shared_ptr<THPairRelationService>& getInviteListService() const { return getInviteListService_; }
  const std::shared_ptr<THPairRelationService>& inviteService() const { return inviteService_; }

  // The page of the strip for a horizontal offset x and a width w: trunc((x + w/2) / w + 1) - 1.
  static int64_t pageForOffset(double x, double w);

 private:
  std::shared_ptr<THInviteViewController> self();
  void moveForm(double dy);

  std::shared_ptr<platform::Button> receivedInviteBtn_;
  std::shared_ptr<platform::Button> inviteBtn_;
  std::shared_ptr<platform::Button> getFriendBtn_;
  std::shared_ptr<platform::Button> backBtn_;
  std::shared_ptr<platform::Button> gameBtn_;
  std::shared_ptr<platform::View> backView_;
  std::shared_ptr<platform::TextField> lumoField_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::PageControl> pageCtrl_;
  std::shared_ptr<platform::TapGestureRecognizer> tap_;
  std::shared_ptr<THPairRelationService> getInviteListService_;
  std::shared_ptr<THPairRelationService> inviteService_;
  platform::NotificationCenter::ObserverToken keyboardShowObserver_;
  platform::NotificationCenter::ObserverToken keyboardHideObserver_;
};
