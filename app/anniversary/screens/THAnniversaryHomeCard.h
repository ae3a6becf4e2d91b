#pragma once
// The anniversaries' part of the home screen: the icon of the day on the anniversary entry and
// the day's card (THFireAnniversaryController) over the home, at most once a calendar day (device
// clock) per pair of accounts, remembered under "FireCtrlPushDate<uin><partner uin>". Closing the
// card or writing a record from it ends it; sharing from it leaves the home holding it.

#include <memory>
#include <string>

#include "app/anniversary/screens/THFireAnniversaryController.h"
#include "app/shell/home/THHomeViewController.h"

class THAnniversaryHomeCard : public THHomeViewController::AnniversaryCard,
                              public THFireAnniversaryDelegate,
                              public std::enable_shared_from_this<THAnniversaryHomeCard> {
 public:
  static constexpr const char* kKeyFormat = "FireCtrlPushDate{}{}";

  // The user defaults key of the couple of the current home info.
  static std::string pushDateKey();
  static std::string badgeImageNameForType(int32_t type);

  void pushAnniversaryRecommendView(THHomeViewController& home) override;
  // The first stored love anniversary's date.
  std::optional<platform::Date> loveAnniversaryDate() override;
  void fireCtrlDidGoToWriteLoveRecord(THFireAnniversaryController& card) override;
  void fireCtrlDidGoReturn(THFireAnniversaryController& card) override;

  const std::string& badgeImageName() const { return badgeImageName_; }

 private:
  void dropCard(THFireAnniversaryController& card);

  std::weak_ptr<THHomeViewController> home_;
  std::string badgeImageName_;
};
