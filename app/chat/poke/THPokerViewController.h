#pragma once
// THPokerViewController: the poke screen (navigator identifier "poker"). The user shakes the
// phone: every shake after the first of a series drops hearts; when the shaking stops, one poke
// (kind 4, "n|greeting|picture") goes to the partner 1.1 s later with the number of counted
// shakes and a greeting chosen from the server's configuration: the period item in force
// ("Poke_Period_Config": by priority, daily or one-off, each used once a day), else the count
// item ("Poke_Count_Config": the largest threshold reached). Delivered, the screen settles into
// its sent picture and goes to the chat; refused, a tip shows and the user may shake again (the
// period stays unused). An info pane shows the user's totals. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/poke/SNSShakeGestureManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform
class SLTipView;
class SNSTextView;
class SNSTextViewComponentsProvider;
class THMessage;

class THPokerViewController : public platform::ViewController, public SNSShakeGestureManagerDelegate {
 public:
  static constexpr const char* kClassName = "THPokerViewController";
  static constexpr const char* kPeriodConfig = "Poke_Period_Config";
  static constexpr const char* kCountConfig = "Poke_Count_Config";
  static constexpr const char* kPeriodKeyPrefix = "__PokePeriodPrefix__";
  static constexpr const char* kDefaultGreeting = "我想你了^_^";
  static constexpr const char* kFailedTip = "您的网络异常，请稍候重试";
  static constexpr const char* kPeriodPattern = R"((\d{4}-\d{2}-\d{2} )?\d{2}:\d{2})";
  static constexpr double kSendDelay = 1.1;
  static constexpr double kChatDelay = 1.0;
  static constexpr uint32_t kVibrate = 4095;
  // Configuration bounds: items looked at, and the longest time text and greeting list read.
  static constexpr size_t kMaxConfigItems = 64;
  static constexpr size_t kMaxTimeTextBytes = 32;
  static constexpr size_t kMaxGreetingBytes = 4096;
  // Tags for the tester.
  static constexpr int64_t kTagReturn = 600;
  static constexpr int64_t kTagInfo = 601;
  static constexpr int64_t kTagInfoPane = 602;
  static constexpr int64_t kTagPrompt = 603;
  static constexpr int64_t kTagTimeRange = 604;
  static constexpr int64_t kTagAvatar = 605;
  static constexpr int64_t kTagBackground = 606;
  static constexpr int64_t kTagTimeImage = 607;
  static constexpr int64_t kTagStarBase = 610;
  static constexpr int64_t kTagCloudBase = 630;

  THPokerViewController();
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;

  void handleReturn() override;
  void handleInfoBtn();

  void beginShakeWithManager(SNSShakeGestureManager& manager) override;
  void shakedWithManager(SNSShakeGestureManager& manager) override;
  void endShakeWithManager(SNSShakeGestureManager& manager) override;

  void setupStars();
  void setPokeInfoText();
  void startLoopAnimation();
  void stopLoopAnimation();
  void onShakeEnd();
  void gotoMessageViewController();
  // The period item in force at the date (and its once-a-day key in lastPokeDateKey), or null.
  platform::Value getPokePeriodConfig(platform::Date date);
  // The count item of the largest threshold at most the count, or null.
  platform::Value getPokeCountConfig(int32_t count) const;
  std::shared_ptr<THMessage> createMessage(int32_t count);
  void shakeResultHandle(const std::shared_ptr<THMessage>& message);
  void handleMessageStateChanged(const std::shared_ptr<THMessage>& message);

  // State, for the tests.
  int32_t numShaked() const { return numShaked_; }
  const platform::Value& configInfo() const { return configInfo_; }
  const std::optional<std::string>& lastPokeDateKey() const { return lastPokeDateKey_; }
  const std::optional<platform::Date>& enterDate() const { return enterDate_; }
  const std::shared_ptr<SNSShakeGestureManager>& shakeManager() const { return shakeManager_; }

 private:
  std::shared_ptr<THPokerViewController> self();
  std::shared_ptr<platform::ImageView> imageView(const std::string& image, const platform::Rect& frame, int64_t tag);
  bool isOwnerBoy() const;

  std::shared_ptr<platform::Button> returnBtn_;
  std::shared_ptr<platform::ImageView> bgImageView_;
  std::shared_ptr<platform::ImageView> avatarView_;
  std::shared_ptr<platform::ImageView> cloudViews_[3];
  std::shared_ptr<platform::Button> infoBtn_;
  std::shared_ptr<platform::View> infoPane_;
  std::shared_ptr<platform::ImageView> infoPaneBgView_;
  std::shared_ptr<platform::Label> promptLabel_;
  std::shared_ptr<platform::Label> timeRangeLabel_;
  std::shared_ptr<platform::ImageView> timeImage_;
  std::shared_ptr<SNSTextView> infoTextView_;
  std::shared_ptr<SNSTextViewComponentsProvider> componentsProvider_;
  std::vector<std::shared_ptr<platform::ImageView>> starViews_;
  std::optional<platform::Date> enterDate_;
  std::optional<std::string> lastPokeDateKey_;
  platform::Value configInfo_;
  std::shared_ptr<SNSShakeGestureManager> shakeManager_;
  int32_t numShaked_ = 0;
  // A shake has begun and not ended yet.
  bool shaking_ = false;
  std::shared_ptr<SLTipView> tipView_;
  platform::NotificationCenter::ObserverToken stateObserver_;
};
