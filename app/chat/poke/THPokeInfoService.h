#pragma once
// THPokeInfoService: the signed-in user's poke totals from the server ("twyn_get_pokeinfo", GET
// under "twyn.cgireq.chat"): pokes sent, shakes in all of them and the most shakes in one, kept
// in user defaults under kMsgCountKey, kShakeCountKey and kMaxCountKey. Only the entry of the
// signed-in account is stored. Every request carries its own caller's block, so overlapping
// callers are each answered once (code 0, the server's code, -404 when the transfer failed, or
// THBaseServiceResponse::kCancelledCode when the request was withdrawn). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/Value.h"

class SNSResponseProtocol;

class THPokeInfoService : public THBaseService, public std::enable_shared_from_this<THPokeInfoService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.chat";
  static constexpr const char* kCgi = "twyn_get_pokeinfo";
  static constexpr const char* kShakeCountKey = "__PokeShakeCount";
  static constexpr const char* kMaxCountKey = "__PokeMaxCount";
  static constexpr const char* kMsgCountKey = "__PokeMsgCount";

  // A totals key of the signed-in account: the name followed by "_" and the account (the name
  // alone without one), so that each account sees and adds to its own totals only.
  static std::string accountKey(const std::string& name);
  static constexpr int32_t kTransferFailedCode = -404;
  // The most entries of a reply looked at (a couple has two).
  static constexpr size_t kMaxEntries = 16;

  static std::shared_ptr<THPokeInfoService> sharedService();
  static void resetForTesting();

  void getPokeInfoWithBlock(Block block);
  // One answer, with its request's block.
  void handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, const Block& block);
  // Stores the signed-in account's totals from a successful reply.
  static void storePokeInfo(const platform::Value& json);
};
