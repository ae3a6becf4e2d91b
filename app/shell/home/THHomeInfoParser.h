#pragma once
// The main page's parsers: THHomeInfoParser (the whole page, which also selects the couple's
// store), THUserInfoParser (the user and the partner) and THLoveHouseParser (the house answer).
// Every read goes through SNSConvertUtil: a value of the wrong kind counts as absent.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class THHomeInfo;
class THLoveHouseInfo;
class THUserInfo;

class THHomeInfoParser {
 public:
  // Who stores the couple's anniversaries of the main page (the anniversary feature installs
  // itself); without one they are left alone.
  using AnniversaryHandler = std::function<void(const platform::Value& memorialDays)>;
  static void setAnniversaryHandler(AnniversaryHandler handler);
  static void resetForTesting();

  // Null for a missing dictionary, a "code" that is not the number 0, or a couple whose store
  // name is refused (nothing of such a page is stored).
  static std::shared_ptr<THHomeInfo> homeInfoWithSourceData(const platform::Value& json);
  // The house key the page names ("<own uin>_<partner uin>", either one SNSCoreData::kNoPartner
  // when the page has none), as homeInfoWithSourceData sets it; nothing is selected or stored.
  static std::string houseKeyWithSourceData(const platform::Value& json);
};

class THUserInfoParser {
 public:
  static std::shared_ptr<THUserInfo> userInfoWithSourceData(const platform::Value& json);
  static std::shared_ptr<THUserInfo> pairUserInfoWithSourceData(const platform::Value& json);
};

class THLoveHouseParser {
 public:
  static std::shared_ptr<THLoveHouseInfo> homeInfoWithSourceData(const platform::Value& json);
};
