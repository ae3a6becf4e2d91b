#pragma once
// The portrait suits: matching pairs of portraits (his and hers) the server offers, and the
// user's choice among them, under "twyn.cgireq.head".
//
// THPortraitService lists the suits with both partners' current heads
// ("twyn_recommend_head_list"), wears one portrait of a suit ("twyn_user_head_set" type 1) or goes
// back to the social-space portrait (type 0). Every request keeps its own completion, called once
// (code -404 when no reply came, THBaseServiceResponse::kCancelledCode when the request was
// withdrawn or answered after the account, couple or store that asked changed; such an answer
// changes nothing). The home info follows the server only: a list answered with
// code 0 sets the user's portrait address from "myhead", and an accepted type-0 choice clears it
// (the default address applies again) and drops the portrait cache; refusals and failures leave
// it as it was. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Service/THBaseService.h"
#include "platform/foundation/Value.h"

// One suit: his portrait and hers.
class THUserPortraitSuit {
 public:
  // The server's id: 64-bit.
  int64_t identifier() const { return identifier_; }
  void setIdentifier(int64_t v) { identifier_ = v; }
  const std::optional<std::string>& boyPortraitURL() const { return boyPortraitURL_; }
  void setBoyPortraitURL(std::optional<std::string> v) { boyPortraitURL_ = std::move(v); }
  const std::optional<std::string>& girlPortraitURL() const { return girlPortraitURL_; }
  void setGirlPortraitURL(std::optional<std::string> v) { girlPortraitURL_ = std::move(v); }

 private:
  int64_t identifier_ = 0;
  std::optional<std::string> boyPortraitURL_;
  std::optional<std::string> girlPortraitURL_;
};

class THPortraitServiceResponse : public THBaseServiceResponse {
 public:
  const std::vector<std::shared_ptr<THUserPortraitSuit>>& portraitSuits() const { return portraitSuits_; }
  void setPortraitSuits(std::vector<std::shared_ptr<THUserPortraitSuit>> v) { portraitSuits_ = std::move(v); }
  const std::optional<std::string>& ownerPortraitURL() const { return ownerPortraitURL_; }
  void setOwnerPortraitURL(std::optional<std::string> v) { ownerPortraitURL_ = std::move(v); }
  const std::optional<std::string>& loverPortraitURL() const { return loverPortraitURL_; }
  void setLoverPortraitURL(std::optional<std::string> v) { loverPortraitURL_ = std::move(v); }

 private:
  std::vector<std::shared_ptr<THUserPortraitSuit>> portraitSuits_;
  std::optional<std::string> ownerPortraitURL_;
  std::optional<std::string> loverPortraitURL_;
};

class THPortraitSuitParser {
 public:
  // The most suits one reply gives, and the longest address kept (a longer one reads as none).
  static constexpr size_t kMaxSuits = 200;
  static constexpr size_t kMaxAddressBytes = 2048;

  // For a reply whose "code" is the number 0: the suits, "myhead" and "loverhead" (as text);
  // otherwise the response keeps none of them.
  static void parserPortraitInfomationToResponse(THPortraitServiceResponse& response, const platform::Value& json);
  // One suit per object of "list" (other elements are skipped), in order: "id" when it is a
  // number (else 0), "url_male" and "url_fmale" as text. Nothing for a reply whose "code" is not
  // the number 0 or without a "list" array.
  static std::optional<std::vector<std::shared_ptr<THUserPortraitSuit>>> recommandPortraitSuitsWithSourceData(
      const platform::Value& json);
};

class THPortraitService : public THBaseService, public std::enable_shared_from_this<THPortraitService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THPortraitServiceResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.head";
  static constexpr const char* kListCgi = "twyn_recommend_head_list";
  static constexpr const char* kSetCgi = "twyn_user_head_set";
  static constexpr int32_t kNoReplyCode = -404;

  void getRecommandPortraitInformationWithBlock(Block block);
  void selectPortraitSuitWithIdentifier(int64_t identifier, const std::string& url, Block block);
  void usingKestrelPortraitWithBlock(Block block);

 private:
  enum class Kind { List, Select, Kestrel };
  class Request;
  void send(Kind kind, const std::string& cgi, const std::string& method, const platform::Value& params, Block block);
};
