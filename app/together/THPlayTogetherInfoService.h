#pragma once
// THPlayTogetherInfoService: the play-together CGIs under "twyn.cgireq.game0": the list
// ("twyn_game_list", GET), the unread counts of an app ("twyn_app_game_info", POST, "addunread" or
// "clearunread") and the package of an offline app ("twyn_game_update", GET, "appid" and
// "sc_version"). Every request carries "plat" = "1" and, when logged in, "uin" and "opuin".
//
// Each request carries its own caller's block to its own answer, so one instance may have several
// requests outstanding and every caller is answered once (a failed transport answers code -404, a
// request withdrawn before its answer THBaseServiceResponse::kCancelledCode).
//
// A list reply with code 0 replaces the stored entries by its "list"; any other answer leaves the
// store as it was. A reply acts only for the account, couple and store that asked: one that comes
// after they changed stores nothing and is answered with THBaseServiceResponse::kCancelledCode.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/together/THPlayTogetherDataBase.h"
#include "platform/foundation/Value.h"

class SNSResponseProtocol;

// One entry of a list reply, before it is stored.
struct THPlayTogetherListEntry {
  int64_t index = 0;
  std::optional<int64_t> type;
  std::string playID = "0";
  std::optional<std::string> name;
  std::optional<std::string> iconUrl;
  std::string updateInfo;
  std::optional<int64_t> unreadNum;
  std::optional<std::string> localUpdateTs;
  std::optional<std::string> launchUrl;
  std::optional<std::string> param;
};

class THPlayTogetherInfoService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.game0";
  static constexpr const char* kListCgi = "twyn_game_list";
  static constexpr const char* kInfoCgi = "twyn_app_game_info";
  static constexpr const char* kUpdateCgi = "twyn_game_update";
  static constexpr const char* kZipUrlKey = "PlayTogetherZipUrl";
  static constexpr const char* kBakZipUrlKey = "PlayTogetherBakZipUrl";
  static constexpr int32_t kTransportFailureCode = -404;
  // The most entries a list reply is read for, and the most links of one entry.
  static constexpr size_t kMaxEntries = 200;
  static constexpr size_t kMaxLinks = 16;
  // Link texts and fields longer than this are left out.
  static constexpr size_t kMaxFieldBytes = 4096;

  static std::shared_ptr<THPlayTogetherInfoService> sharedService();
  static void resetForTesting();

  // userInfo: THPlayTogetherDataBase::Entries, the new stored entries in list order (code 0 only).
  void getPlayTogetherListInfoWithBlock(Block block);
  // type 1: "addunread", else "clearunread".
  void updateUnreadMsgInfoWithBlockWithUpdateType(bool type, const std::optional<std::string>& appID, Block block);
  // userInfo: platform::Value, a dictionary with kZipUrlKey and kBakZipUrlKey when the reply has them.
  void getPlayTogetherResourceUrlWithAppID(const std::optional<std::string>& appID,
                                           const std::optional<std::string>& tsID, Block block);

  // The entries of a list reply's "list" (at most kMaxEntries).
  static std::vector<THPlayTogetherListEntry> entriesWithSourceData(const platform::Value& json);
  // The package URLs of an update reply.
  static platform::Value packageUrlsWithSourceData(const platform::Value& json);

  enum class Kind { kList, kInfo, kUpdate };
  // The answer of one request with its caller's block.
  static void handleResponse(Kind kind, SNSResponseProtocol* protocol, const Block& block);

 private:
  void send(Kind kind, const char* cgi, const char* method, platform::Value params, Block block);
};
