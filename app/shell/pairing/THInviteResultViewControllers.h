#pragma once
// Where a sent invitation stands, three screens of one family, each showing the partner (the home
// info's partner record) as "nick(uin)", the number of received invitations on a button, and
// signing out on its back button:
//   THInviteSendedViewController ("inviteSended"): the invitation is out; invite by text message,
//     cancel the invitation, open the inviter list or the mini game.
//   THInviteSuccessViewController ("inviteSuccess"): the partner accepted; enter the home.
//   THInviteRejectViewController ("reject"): the partner refused; invite somebody else.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/MessageComposeViewController.h"
#include "platform/ui/ViewController.h"

class THPairRelationService;

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

class THInviteResultViewController : public platform::ViewController {
 public:
  static constexpr int64_t kBackButtonTag = 7211;
  static constexpr int64_t kReceivedInviteTag = 7212;
  static constexpr int64_t kFriendInfoTag = 7213;

  explicit THInviteResultViewController(std::string nibName);

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  void clickGoBackBtn();
  virtual void clickShowInviteListBtn();

  const std::shared_ptr<platform::Button>& mReceivedInviteBtn() const { return receivedInviteBtn_; }
  const std::shared_ptr<platform::Label>& mFriendInfoLabel() const { return friendInfoLabel_; }
  const std::shared_ptr<THPairRelationService>& getInviteListService() const { return getInviteListService_; }

 protected:
  // The screen's own part of its layout, under the header.
  virtual void buildContent(platform::View& root) = 0;
  virtual const char* screenTitle() const = 0;
  // Fills the partner label once (sent and success screens).
  void fillPartnerLabelOnce();
  template <typename T>
  std::shared_ptr<T> selfAs() {
    return std::static_pointer_cast<T>(sharedController());
  }
  // A button whose touch-up runs the member action of this screen (held weakly).
  template <typename T>
  void bind(const std::shared_ptr<platform::Button>& button, void (T::*action)());

  std::shared_ptr<platform::Button> receivedInviteBtn_;
  std::shared_ptr<platform::Label> friendInfoLabel_;
  std::shared_ptr<platform::Button> backBtn_;
  std::shared_ptr<THPairRelationService> getInviteListService_;
};

class THInviteSendedViewController : public THInviteResultViewController,
                                     public platform::MessageComposeViewControllerDelegate {
 public:
  static constexpr const char* kGirlSentImage = "invite_girl_sended.png";
  static constexpr const char* kSmsText =
      "Twynhome为我们创造一个属于两人的专属空间！丰富有爱情侣表情，随时随地Twynwords传情，记录爱情点滴。"
      "爱你所以和你一起用Twynhome: ";
  // The product's web host is ours; the path and query are fixed.
  static constexpr const char* kDownloadUrl = "http://www.twynhome.com/appdownload?cmd=1";
  static constexpr const char* kNoSmsText = "本机没有短信功能";
  static constexpr const char* kSmsCancelledText = "取消发送";
  static constexpr const char* kSmsSentText = "发送成功";
  static constexpr const char* kSmsFailedText = "发送失败";
  static constexpr const char* kCancelFailedText = "取消邀请失败";
  static constexpr int64_t kMessageInviteTag = 7221;
  static constexpr int64_t kCancelInviteTag = 7222;
  static constexpr int64_t kGameButtonTag = 7223;
  static constexpr int64_t kInviteListTag = 7224;

  THInviteSendedViewController();
  void viewDidLoad() override;

  void clickShowInviteListBtn() override;
  void clickPlayGameBtn();
  void clickMessageInviteBtn();
  void clickCancelInviteBtn();
  void sendsms(const std::string& text);
  void displaySMS(const std::string& text);
  void messageComposeViewController(platform::MessageComposeViewController& controller,
                                    platform::MessageComposeResult result) override;

  const std::shared_ptr<platform::ImageView>& mTopImgView() const { return topImgView_; }
  const std::shared_ptr<THPairRelationService>& cancelInviteService() const { return cancelInviteService_; }
  // The text-message body: the invitation text and the download link.
  static std::string smsBody();

 protected:
  void buildContent(platform::View& root) override;
  const char* screenTitle() const override { return "邀请已发出"; }

 private:
  std::shared_ptr<platform::ImageView> topImgView_;
  std::shared_ptr<THPairRelationService> cancelInviteService_;
};

class THInviteSuccessViewController : public THInviteResultViewController {
 public:
  static constexpr int64_t kEnterHomeTag = 7231;

  THInviteSuccessViewController();
  void viewDidLoad() override;
  // The success screen offers no inviter list: the pair is made.
  void clickShowInviteListBtn() override {}
  void clickEnterTwynhomeBtn();

 protected:
  void buildContent(platform::View& root) override;
  const char* screenTitle() const override { return "邀请成功"; }
};

class THInviteRejectViewController : public THInviteResultViewController {
 public:
  static constexpr const char* kRejectedText = "对方拒绝了你的邀请...";
  static constexpr const char* kDefaultRejectInfo = "很遗憾，TA没有接受你的邀请";
  static constexpr int64_t kRejectInfoTag = 7241;
  static constexpr int64_t kInviteOtherTag = 7242;
  static constexpr int64_t kInviteListTag = 7243;

  THInviteRejectViewController();
  void viewWillAppear(bool animated) override;
  // Returning to the screen (a new refusal while it is on the stack) shows the partner anew.
  void launchWithObject(const platform::Value& object) override;
  void refreshLabels();
  void viewDidUnload() override;
  void clickShowInviteListBtn() override;
  void clickInviteOtherPersonBtn();

  const std::shared_ptr<platform::Label>& mRejectInfoLabel() const { return rejectInfoLabel_; }

 protected:
  void buildContent(platform::View& root) override;
  const char* screenTitle() const override { return "邀请被拒绝"; }

 private:
  std::shared_ptr<platform::Label> rejectInfoLabel_;
};
