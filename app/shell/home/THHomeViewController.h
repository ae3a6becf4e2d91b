#pragma once
// THHomeViewController: the couple's home screen (navigator identifier "home").
//
// Least form: the full home screen (pictures, badges, the feature buttons) is not in this build.
// This screen shows the couple as the main page tells it: both nicknames (cut to 6 characters and
// "..."), the days together when the home info knows the couple's date, and the unread messages
// and shares; it follows every new main page and every change of the unread counters.

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
class Timer;
}  // namespace platform

class THHomeViewController : public platform::ViewController {
 public:
  static constexpr const char* kClassName = "THHomeViewController";
  static constexpr int64_t kTagNames = 300;
  static constexpr int64_t kTagDays = 301;
  static constexpr int64_t kTagUnread = 302;
  // The miss-you heart: it opens the poke screen, and beats twice when the screen first shows.
  static constexpr int64_t kTagMissU = 303;
  static constexpr int64_t kNicknameCut = 6;
  // Posted by the chat when the unread counters change.
  static constexpr const char* kUnreadChangedNotification = "__THMessageReceivedNumChangedNotification";

  THHomeViewController();
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void handleMissUBtnTapped();
  void playHeartAnimation();
  // Fills the labels from the current home info.
  void refresh();
  // A nickname as the home screen shows it: its first 6 characters and "..." when longer.
  static std::string shownNickname(const std::string& nickname);

 private:
  std::shared_ptr<platform::Label> names_;
  std::shared_ptr<platform::Label> days_;
  std::shared_ptr<platform::Label> unread_;
  std::shared_ptr<platform::Button> missuBtn_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t beatCount_ = 0;
  platform::NotificationCenter::ObserverToken homeObserver_;
  platform::NotificationCenter::ObserverToken unreadObserver_;
};
