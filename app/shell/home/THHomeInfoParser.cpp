/*
 * Turns the main page's JSON into a THHomeInfo with its two users and its house key, and turns the
 * house answer into a THLoveHouseInfo. Reading the whole page also switches SNSCoreData to the
 * couple's SQLite file before the anniversaries go to the installed handler, so they land in that
 * couple's store. The helpers give a null value for entries of the wrong kind, so optional fields
 * are simply skipped.
 */
#include "app/shell/home/THHomeInfoParser.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THLoveHouseInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::Value;

// Process-wide handler slot: empty until setAnniversaryHandler, and emptied again by
// resetForTesting.
platform::Immortal<THHomeInfoParser::AnniversaryHandler> gHomeParserAnniversaryHandler;

// Gives the shared null value for anything that is not a dictionary, so nested lookups under a
// missing or mistyped entry find nothing.
const Value& homeParserDict(const Value& v, const char* key) {
  const Value& x = v[key];
  return x.isDictionary() ? x : Value::null();
}

std::optional<std::string> homeParserText(const Value& v, const char* key) {
  return SNSConvertUtil::stringWithObject(v[key]);
}

}  // namespace

void THHomeInfoParser::setAnniversaryHandler(AnniversaryHandler handler) {
  *gHomeParserAnniversaryHandler = std::move(handler);
}

void THHomeInfoParser::resetForTesting() { *gHomeParserAnniversaryHandler = nullptr; }

std::shared_ptr<THHomeInfo> THHomeInfoParser::homeInfoWithSourceData(const Value& json) {
  if (!json.isDictionary()) return nullptr;
  const Value code = SNSConvertUtil::numberWithObject(json["code"]);
  // The code must be numeric and zero both as an integer and as a double, so 0.5 (integer part 0)
  // is refused, as are 2 and a missing code.
  if (!code.isNumber() || code.int64Value() != 0 || code.doubleValue() != 0) return nullptr;

  auto home = std::make_shared<THHomeInfo>();
  if (auto url = homeParserText(homeParserDict(json, "photowall"), "url"); url && !url->empty()) {
    // Only a non-empty url is kept, with "400" appended to it.
    home->photoUrl = *url + "400";
  }
  if (Value v = SNSConvertUtil::numberWithObject(json["festivalremind"]); v.isNumber()) {
    home->festivalRemindEnable = v.boolValue();
  }
  if (Value v = SNSConvertUtil::numberWithObject(json["appauthflag"]); v.isNumber()) home->appauthflag = v.boolValue();

  const Value& head = homeParserDict(json, "head");
  if (const Value& profile = json["profile"]; profile.isDictionary()) {
    home->pairInfo = THUserInfoParser::pairUserInfoWithSourceData(profile);
    // The partner's portrait is set only when the head dictionary names one.
    if (auto url = homeParserText(homeParserDict(head, "loverhead"), "url")) home->pairInfo->setPortraitUrl(*url);
  }
  if (const Value& user = json["user"]; user.isDictionary()) {
    home->userInfo = THUserInfoParser::userInfoWithSourceData(user);
    // The user's portrait is passed as found, absent included, unlike the partner's.
    home->userInfo->setPortraitUrl(homeParserText(homeParserDict(head, "myhead"), "url"));
  }
  if (const Value& unread = json["unread"]; unread.isDictionary()) {
    if (Value v = SNSConvertUtil::numberWithObject(unread["share"]); v.isNumber()) {
      home->unreadSharedFeedsNum = v.intValue();
    }
    if (Value v = SNSConvertUtil::numberWithObject(unread["whisper"]); v.isNumber()) home->unreadMessageNum = v.intValue();
    if (Value v = SNSConvertUtil::numberWithObject(unread["game"]); v.isNumber()) home->unreadGameMsgNum = v.intValue();
  }

  // Always set, so the store name below can dereference it.
  home->houseKey = houseKeyWithSourceData(json);

  // Everything stored after login goes into the current couple's store. The store refuses (and
  // logs) a name that is not made of account numbers; then nothing of this page reaches any store
  // (the store open now belongs to another couple).
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  // The store is selected before the anniversary handler runs. A refusal returns before that
  // handler runs and before the control fields are read.
  if (!SNSCoreData::sharedCoreData()->setSQLiteFileName(std::string(SNSCoreData::kFilePrefix) + *home->houseKey +
                                                        SNSCoreData::kFileExtension)) {
    return nullptr;
  }

  if (const Value& memorial = json["memoralday"]; memorial.isDictionary()) {
    auto navigator = THViewControllerNavigator::sharedNavigator();
    // The handler is skipped while a screen named anniversaryList is on the navigator, or when no
    // handler is installed.
    const bool listOpen = navigator && navigator->hasViewControllerWithIdentifier("anniversaryList");
    if (!listOpen && *gHomeParserAnniversaryHandler) (*gHomeParserAnniversaryHandler)(memorial);
  }

  if (Value v = SNSConvertUtil::numberWithObject(json["controlflags"]); v.isNumber()) home->controlFlags = v.intValue();
  if (auto param = homeParserText(json, "controlparam")) home->controlParam = *param;
  return home;
}

std::string THHomeInfoParser::houseKeyWithSourceData(const Value& json) {
  // The user's number is the account's own; the partner's is the profile's "pairuin".
  std::optional<std::string> own;
  if (json["user"].isDictionary()) own = THAccount::uin();
  std::optional<std::string> partner;
  if (const Value& profile = json["profile"]; profile.isDictionary()) partner = homeParserText(profile, "pairuin");
  // Example: a user dictionary, account uin 123 and pairuin 456 give "123_456". With no profile
  // the right side is kNoPartner, and with no user dictionary the left side is.
  return own.value_or(SNSCoreData::kNoPartner) + "_" + partner.value_or(SNSCoreData::kNoPartner);
}

std::shared_ptr<THUserInfo> THUserInfoParser::userInfoWithSourceData(const Value& json) {
  auto user = std::make_shared<THUserInfo>();
  if (Value v = SNSConvertUtil::numberWithObject(json["available"]); v.isNumber()) user->setCanInvite(v.boolValue());
  if (auto nick = homeParserText(json, "nick")) user->setNickname(*nick);
  Value vip = SNSConvertUtil::numberWithObject(json["twvp"]);
  user->setIsVip(vip.isNumber() && vip.boolValue());
  Value status = SNSConvertUtil::numberWithObject(json["status"]);
  // A missing or non-numeric status counts as 1.
  user->setState(status.isNumber() ? status.intValue() : 1);
  if (Value v = SNSConvertUtil::numberWithObject(json["sex"]); v.isNumber()) user->setSex(v.intValue());
  // The uin always comes from the signed-in account, never from the JSON.
  user->setUin(THAccount::uin());
  return user;
}

std::shared_ptr<THUserInfo> THUserInfoParser::pairUserInfoWithSourceData(const Value& json) {
  auto user = std::make_shared<THUserInfo>();
  if (auto nick = homeParserText(json, "pairnick")) user->setNickname(*nick);
  if (Value v = SNSConvertUtil::numberWithObject(json["pairsex"]); v.isNumber()) user->setSex(v.intValue());
  if (Value v = SNSConvertUtil::numberWithObject(json["pairtwvp"]); v.isNumber()) user->setIsVip(v.boolValue());
  if (auto uin = homeParserText(json, "pairuin")) user->setUin(*uin);
  // The partner always gets state 3, and its uin comes from pairuin when present.
  user->setState(3);
  return user;
}

std::shared_ptr<THLoveHouseInfo> THLoveHouseParser::homeInfoWithSourceData(const Value& json) {
  // Only a null value is refused; any other value yields a house with whichever fields it carries.
  if (json.isNull()) return nullptr;
  auto house = std::make_shared<THLoveHouseInfo>();
  if (auto v = homeParserText(json, "albumid")) house->mAlbumIdStr = *v;
  if (Value v = SNSConvertUtil::numberWithObject(json["exp"]); v.isNumber()) house->mLoveScoreInt = v.int64Value();
  if (auto v = homeParserText(json, "key")) house->mKeyStr = *v;
  if (Value v = SNSConvertUtil::numberWithObject(json["money"]); v.isNumber()) house->mMoneyInt = v.intValue();
  if (auto v = homeParserText(json, "name")) house->mNameStr = *v;
  if (auto v = homeParserText(json, "picurl")) house->mHeadPicUrlStr = *v;
  if (const Value& visitors = json["visitors"]; visitors.isArray()) {
    std::vector<std::string> list;
    // Non-string visitors are dropped. A visitors entry that is not an array leaves the list as
    // the house was made.
    for (const Value& element : visitors.array()) {
      if (auto text = SNSConvertUtil::stringWithObject(element)) list.push_back(*text);
    }
    house->mVisitorsArray = std::move(list);
  }
  return house;
}
