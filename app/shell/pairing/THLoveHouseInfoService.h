#pragma once
// THLoveHouseInfoService: the couple's house settings on the app's CGI server: the home picture
// ("twyn_app_picwall_set"), the push-detail switch ("twyn_house_set"), the app settings
// ("twyn_app_setting", whose "house"/"push" the notification settings read) under
// "twyn.cgireq.setting", and whether the user accepts invitations ("twyn_user_invite_set" under
// "twyn.cgireq.relation"). Every reply with code 0 also goes to the house parser (mLoveHouse).
// Each request answers its own block, once. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "app/shell/home/THHomeInfoService.h"

class THLoveHouseInfoService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THLoveHouseInfoResponse>&)>;
  static constexpr const char* kCommand = "twyn.cgireq.relation";
  static constexpr const char* kSettingCommand = "twyn.cgireq.setting";
  static constexpr const char* kInviteSetCgi = "twyn_user_invite_set";
  static constexpr const char* kPicwallSetCgi = "twyn_app_picwall_set";
  static constexpr const char* kHouseSetCgi = "twyn_house_set";
  static constexpr const char* kAppSettingCgi = "twyn_app_setting";
  static constexpr int32_t kRequestFailedCode = -404;

  static std::shared_ptr<THLoveHouseInfoService> sharedService();
  static void resetForTesting();

  // Adding: "cmd" "0" and the picture's URL as "picurl" when one is given; deleting: "cmd" "1".
  void setLoveHouseHeadImageWithBlock(const std::optional<std::string>& pictureUrl, bool isAdd, Block block);
  // "push" "0" shows the message text in pushes, "1" hides it; "subcmd" "4".
  void setPushDetailWithBlock(bool showDetail, Block block);
  void getAppSettingWithBlock(Block block);
  // POSTs "status" "1" (accepts invitations) or "0"; the block gets the answer's code.
  void setCanAcceptInviteWithBlock(bool canAccept, Block block);

 private:
  void send(const char* cgi, const char* command, const platform::Value& params, Block block);
};
