#pragma once
// THUserInfo: one partner of the couple as the main page tells it: uin, nickname, VIP flag,
// pairing state (0 not registered, 1 free to invite, 2 invitation sent, 3 paired, 4 rejected,
// 5-7 other unpaired states), whether the user may invite, sex and portrait URL.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class THUserInfo : public platform::ValueObject {
 public:
  // The default portraits' host, numbered 1 to 4 by the account ("%d").
  static constexpr const char* kDefaultPortraitHostFormat = "http://face{}.lumo.com";
  static constexpr const char* kDefaultPortraitPathFormat = "/kestrel/{}/{}/100";

  std::string className() const override { return "THUserInfo"; }

  const std::optional<std::string>& uin() const { return uin_; }
  void setUin(std::optional<std::string> v) { uin_ = std::move(v); }
  const std::optional<std::string>& nickname() const { return nickname_; }
  void setNickname(std::optional<std::string> v) { nickname_ = std::move(v); }
  bool isVip() const { return isVip_; }
  void setIsVip(bool v) { isVip_ = v; }
  int32_t state() const { return state_; }
  void setState(int32_t v) { state_ = v; }
  bool canInvite() const { return canInvite_; }
  void setCanInvite(bool v) { canInvite_ = v; }
  int32_t sex() const { return sex_; }
  void setSex(int32_t v) { sex_ = v; }
  // Without a URL of its own the user gets the default portrait of the account, built once and
  // kept, so every read answers the same URL.
  const std::optional<std::string>& portraitUrl();
  void setPortraitUrl(std::optional<std::string> v) { portraitUrl_ = std::move(v); }

  // The default portrait URL of an account.
  static std::string defaultPortraitUrl(const std::optional<std::string>& uin);
  // The default portraits' host, as kDefaultPortraitHostFormat (deployment data: "{}" takes the
  // host's number 1 to 4); the path stays kDefaultPortraitPathFormat.
  static void setDefaultPortraitHostFormat(std::string format);

  std::string description() const;

 private:
  std::optional<std::string> uin_;
  std::optional<std::string> nickname_;
  bool isVip_ = false;
  int32_t state_ = 0;
  bool canInvite_ = false;
  int32_t sex_ = 0;
  std::optional<std::string> portraitUrl_;
};
