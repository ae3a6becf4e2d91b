#pragma once
// THPairRelationService: the pairing requests between two accounts (invite, accept, reject,
// cancel, dissolve, the pending inviters and the friends that can be invited), all under
// "twyn.cgireq.relation". A confirmed change moves the user's pairing state in the current home
// info at once: 2 after inviting, 3 after accepting, 1 after dissolving, rejecting or cancelling.
// Each request keeps its own block and its own owner (account, couple, store): every caller is
// answered once, by the answer to its own request, and an answer that comes after its owner
// changed sets no state. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Value.h"

class THPairRelationService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;
  // The invite answer's fields ("pairuin", "pairnick", "type"), as the response's userInfo.
  using InviteInfo = std::map<std::string, std::string>;
  // The inviters list ("uin", "nick" of each inviter), as the response's userInfo.
  using Inviters = std::vector<std::map<std::string, std::string>>;

  static constexpr const char* kCommand = "twyn.cgireq.relation";
  static constexpr const char* kInviteCgi = "twyn_pair_invite";
  static constexpr const char* kAcceptCgi = "twyn_pair_accept";
  static constexpr const char* kInvitersCgi = "twyn_get_inviters_list";
  static constexpr const char* kFriendsCgi = "twyn_lumofriends_list";
  static constexpr const char* kByebyeCgi = "twyn_pair_byebye";
  // A failed or refused request reaches the block with this code; a withdrawn one (a relogin)
  // with THBaseServiceResponse::kCancelledCode.
  static constexpr int32_t kRequestFailedCode = -404;
  // Inviters of this platform are left out of the list.
  static constexpr int32_t kHiddenInviterPlat = 2;

  static std::shared_ptr<THPairRelationService> sharedService();
  static void resetForTesting();

  void invitePersonWithBlock(const std::optional<std::string>& uin, Block block);
  void acceptPersonWithBlock(const std::optional<std::string>& uin, int32_t from, Block block);
  void getInviteListWithBlock(Block block);
  void getLumoFriendsListWithBlock(Block block);
  void twynByebyeWithBlock(const std::optional<std::string>& uin, int32_t from, Block block);
  void rejectPersonWithBlock(const std::optional<std::string>& uin, int32_t from, Block block);
  void cancelInviteWithBlock(const std::optional<std::string>& uin, int32_t from, Block block);

  // The answer to a request of `owner`; sets the user's state when it is a confirmed change.
  static std::shared_ptr<THBaseServiceResponse> responseFor(SNSResponseProtocol& protocol, const THRequestOwner& owner);

 private:
  // One request in flight: its block and whose it is.
  class Request;

  void send(const char* cgi, const std::string& method, platform::Value params, Block block);
  static void setUserState(int32_t state);
};
