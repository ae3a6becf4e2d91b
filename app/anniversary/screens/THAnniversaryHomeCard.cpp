/*
 * Shows the anniversary of the day on the home screen. pushAnniversaryRecommendView sets the
 * entry's badge from the first shown anniversary due today and, unless the home already has a card
 * or this couple's key already holds today's date, lays a THFireAnniversaryController over the
 * home and stores today under that key. The card reports back through fireCtrlDidGoReturn or
 * fireCtrlDidGoToWriteLoveRecord, and both end in dropCard, which removes the card's view and
 * clears the home's card. home_ is held weakly, so this object does not keep the home alive.
 */
#include "app/anniversary/screens/THAnniversaryHomeCard.h"

#include <fmt/format.h>

#include <algorithm>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/screens/THAnniversaryWriteRecord.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

std::string THAnniversaryHomeCard::pushDateKey() {
  auto center = THDataCenter::defaultDataCenter();
  auto owner = center->ownerInfo();
  auto lover = center->loverInfo();
  // An absent account or uin adds an empty part: with owner uin "100" and no partner, the key is
  // "FireCtrlPushDate100".
  return fmt::format(kKeyFormat, owner && owner->uin() ? *owner->uin() : std::string(),
                     lover && lover->uin() ? *lover->uin() : std::string());
}

std::string THAnniversaryHomeCard::badgeImageNameForType(int32_t type) {
  // Both love types share one picture; any type not listed gets the normal picture.
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      return "anniversaryHomeLove.png";
    case kTHAnniversaryBirthday:
      return "anniversaryHomeBirthday.png";
    case kTHAnniversaryWedding:
      return "anniversaryHomeMerry.png";
    default:
      return "anniversaryHomeNormal.png";
  }
}

void THAnniversaryHomeCard::pushAnniversaryRecommendView(THHomeViewController& home) {
  auto badge = home.anniversaryBadge();
  auto shown = THAnniversaryDataBase::sharedDataBase()->allShowAnniversary();
  // The day's anniversary: the first in the list's order that falls today (the list keeps the
  // server's order, which need not put the one due today first: a lunar day after the love day).
  const auto due =
      std::find_if(shown.begin(), shown.end(), [](const auto& a) { return a && a->numDaysToFire() == 0; });
  // A card already on the home also hides the badge, so a second card is never stacked on the
  // first.
  if (due == shown.end() || home.fireCtrl()) {
    if (badge) badge->setHidden(true);
    return;
  }
  const auto ann = *due;
  badgeImageName_ = badgeImageNameForType(ann->type());
  if (badge) {
    badge->setImage(platform::Image::imageNamed(badgeImageName_));
    badge->setHidden(false);
  }
  const std::string key = pushDateKey();
  const std::string today = SLDateUtil::defaultDateStringWithDate(platform::Date::now());
  // Once today is stored under the key, later calls on the same day only set the badge.
  if (SNSUserDefaultsUtil::stringValueForKey(key) == std::optional<std::string>(today)) return;
  auto card = std::make_shared<THFireAnniversaryController>();
  card->setDelegate(std::static_pointer_cast<THFireAnniversaryDelegate>(shared_from_this()));
  card->setAnn(ann);
  auto view = card->view();
  view->setFrame(home.view()->bounds());
  home.view()->addSubview(view);
  home.setFireCtrl(card);
  // Remembered so that dropCard can later clear the home's card.
  home_ = std::static_pointer_cast<THHomeViewController>(home.shared_from_this());
  // Stored only after the card is up, then flushed so that it persists.
  SNSUserDefaultsUtil::setStringValue(today, key);
  SNSUserDefaultsUtil::flush();
}

std::optional<platform::Date> THAnniversaryHomeCard::loveAnniversaryDate() {
  auto loves = THAnniversaryDataBase::sharedDataBase()->loveAnniversary();
  // A missing list, an empty list or a null first entry gives no date.
  if (!loves || loves->empty() || !loves->front()) return std::nullopt;
  return loves->front()->date();
}

void THAnniversaryHomeCard::dropCard(THFireAnniversaryController& card) {
  if (card.isViewLoaded() && card.view()->superview()) card.view()->removeFromSuperview();
  // The home's card is cleared only while it is still this card, so a newer card stays.
  if (auto home = home_.lock(); home && home->fireCtrl().get() == &card) home->setFireCtrl(nullptr);
}

void THAnniversaryHomeCard::fireCtrlDidGoReturn(THFireAnniversaryController& card) { dropCard(card); }

void THAnniversaryHomeCard::fireCtrlDidGoToWriteLoveRecord(THFireAnniversaryController& card) {
  auto ann = card.ann();
  // Without a record, the hint is built from type 0 and an empty name.
  const std::string hint = ann ? THAnniversaryWriteRecord::hintForAnniversary(ann->type(), ann->name().value_or(""))
                               : THAnniversaryWriteRecord::hintForAnniversary(0, "");
  // Without the love-record screens the card stays up, so that nothing the user chose is lost.
  if (!THAnniversaryWriteRecord::open(hint)) return;
  dropCard(card);
}
