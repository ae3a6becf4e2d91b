#pragma once
// THAnniversaryShareViewController ("anniversaryShared"): draws an anniversary card (opened with
// an anniversary) or the mini game's score card (opened with {"score", "rank"}) and shares its
// picture to the social space (through "anniversarySharedToKestrel") or to the messaging app
// through its share SDK (a game score as a link to the game's share page).
//
// The messaging app's app id and the web host of the game's share page are settings.

#include <cstdint>
#include <memory>
#include <string>

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/model/THAnniversaryLoveExtendData.h"
#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
}

class THAnniversaryShareViewController : public platform::ViewController {
 public:
  static constexpr int32_t kShareTypeGameScore = 1;
  static constexpr int32_t kShareTypeAnniversary = 2;
  static constexpr const char* kDefaultGameShareHost = "static.twynhome.com";
  static constexpr const char* kGameSharePath = "/appimg/twyn/mobile/parley/moatkeep.html";
  static constexpr const char* kShareFailedText = "分享失败。";

  // Settings: the messaging app's app id (the one start-up registers, unless changed) and the
  // game share page's host ("host" or "host:port").
  static void setParleyAppId(const std::string& appId);
  static std::string parleyAppId();
  static void setGameShareHost(const std::string& host);
  static std::string gameShareHost();
  static void resetSettingsForTesting();

  THAnniversaryShareViewController();
  std::string className() const override { return "THAnniversaryShareViewController"; }

  void loadView() override;
  void viewDidUnload() override;
  void launchWithObject(const platform::Value& object) override;

  void handleKestrelBtnTapped();
  void handleParleyBtnTapped();
  // The card's description line and the next love-day milestone of an anniversary.
  std::string todayDescriptionWithAnniversary(const std::shared_ptr<THAnniversaryData>& a);
  static std::shared_ptr<THAnniversaryLoveExtendData> nextExtendLoveDayWithAnniversary(
      const std::shared_ptr<THAnniversaryData>& a);
  // The card as one opaque picture of the card view's size at the screen's scale.
  std::shared_ptr<platform::Image> cardPicture();
  // The game share page's address for a score.
  static std::string gameShareUrl(int32_t sex, int32_t score, int32_t rank);

  // State, for the screen's tests.
  int32_t shareType() const { return shareType_; }
  const std::string& hint() const { return hint_; }
  const std::string& shareTitle() const { return shareTitle_; }
  const std::string& shareContent() const { return shareContent_; }
  int32_t score() const { return score_; }
  int32_t rank() const { return rank_; }
  const std::string& themeImageName() const { return themeImageName_; }
  const std::shared_ptr<platform::Label>& navBarTitle() const { return navBarTitle_; }
  const std::shared_ptr<platform::Label>& anniversaryDescriptionLabel() const { return anniversaryDescriptionLabel_; }
  const std::shared_ptr<platform::Label>& anniversaryTitleLabel() const { return anniversaryTitleLabel_; }
  const std::shared_ptr<SNSTextView>& dayDescText() const { return dayDescText_; }
  const std::shared_ptr<platform::View>& sharedContentView() const { return sharedContentView_; }

 private:
  void showAnniversary();
  void setupMoatkeepShareViewsWithScore();
  static int32_t ownerSex();

  std::shared_ptr<THAnniversaryData> anniversary_;
  std::shared_ptr<platform::View> sharedContentView_;
  std::shared_ptr<platform::Label> navBarTitle_;
  std::shared_ptr<platform::View> anniversarySharedView_;
  std::shared_ptr<platform::Label> anniversaryNameLabel_;
  std::shared_ptr<platform::Label> anniversaryDateLabel_;
  std::shared_ptr<platform::Label> anniversaryDescriptionLabel_;
  std::shared_ptr<platform::Label> anniversaryTitleLabel_;
  std::shared_ptr<platform::ImageView> anniversaryThemeImageView_;
  std::shared_ptr<platform::View> moatkeepShareView_;
  std::shared_ptr<platform::ImageView> moatkeepThemeImageView_;
  std::shared_ptr<platform::Label> moatkeepScore_;
  std::shared_ptr<SNSTextView> dayDescText_;
  int32_t shareType_ = 0;
  std::string hint_;
  std::string shareTitle_;
  std::string shareContent_;
  int32_t score_ = 0;
  int32_t rank_ = 0;
  std::string themeImageName_;
};
