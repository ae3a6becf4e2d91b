#pragma once
// THRightInfoService: the two visibility rights of a partner on the app's CGI server, under
// "twyn.cgireq.setting": "twyn_authority_get" reads both, "twyn_authority_set" changes one
// ("cmd" the right's type, "level" its level). The service parses nothing: the screens read the
// reply's source data. Each request answers its own block, once. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"

// The value sent as "cmd" when a right is set.
enum class THRightType : int32_t { LoveState = 1, HouseVisit = 2 };

// Who may see that the user is in a couple (there is no level 3).
enum THLoveStateLevel : int32_t { kLoveStateEveryone = 1, kLoveStateFriends = 2, kLoveStatePartners = 4 };
// Who may visit the couple's house.
enum THHouseVisitLevel : int32_t {
  kHouseVisitEveryone = 1,
  kHouseVisitFriends = 2,
  kHouseVisitQuestion = 3,
  kHouseVisitPartners = 4,
};

class THRightInfoService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;
  static constexpr const char* kCommand = "twyn.cgireq.setting";
  static constexpr const char* kGetCgi = "twyn_authority_get";
  static constexpr const char* kSetCgi = "twyn_authority_set";
  // After a set, the server's answer that the level was already in place; taken as accepted.
  static constexpr int32_t kAlreadySetCode = -61201;

  static std::shared_ptr<THRightInfoService> sharedService();

  void getOpenRightInfoWithBlock(Block block);
  void setOpenRightInfoWithType(THRightType type, int32_t level, Block block);

  // The texts of the levels; none for a level that is not one.
  static std::optional<std::string> loveStateText(int32_t level);
  static std::optional<std::string> partnerLoveStateText(int32_t level);
  static std::optional<std::string> houseVisitText(int32_t level);
};
