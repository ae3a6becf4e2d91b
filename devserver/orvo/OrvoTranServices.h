#pragma once
// The account services behind the login server's transfer channel: account binding (role 16),
// registration (95), QR-code login (114) and device push registration (118). Installed on an
// OrvoLoginServer, they read each service packet and answer it from a small world:
//   - binding: a search finds kPartnerAccount with the asked attributes ("v<id>" each); a bind
//     first answers 0x23 (SMS code sent, time-out 120, next 60), then 0 for kBindCode and 0x24
//     for any other code; an unbind answers 0;
//   - registration: see OrvoTranServices.cpp (check account, phone number, SMS steps, account);
//   - QR-code login: a verify answers 0 with kQRStTime, kQRAppName and each asked reply TLV
//     ("tlv<tag>"), and remembers the code's key; a confirm answers 0 for a verified key (which it
//     then forgets) and 0x30 with kQRUnverifiedMsg for any other; a scripted failure carries
//     kQRRefusedMsg; a request without a ticket answers 0x10;
//   - device push registration: every command answers 0 with the request's head and GUID, and
//     keeps the registered push tokens (register) and the offline and report values.
// Tests may script the result byte of the next answer of a role, or its raw bytes.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devserver/orvo/OrvoLoginRequest.h"
#include "platform/foundation/Data.h"

class OrvoLoginServer;

class OrvoTranServices : public std::enable_shared_from_this<OrvoTranServices> {
 public:
  static constexpr uint32_t kRoleAccount = 16;
  static constexpr uint32_t kRoleRegister = 95;
  static constexpr uint32_t kRoleQRCode = 114;
  static constexpr uint32_t kRoleDevReg = 118;

  static constexpr const char* kPartnerAccount = "twynpartner";
  static constexpr const char* kBindCode = "135790";
  static constexpr const char* kRegSmsCode = "246801";
  static constexpr uint64_t kNewUin = 20002;
  // Registration picture step: reply code 1 (scripted) to a step sends kRegPicture with kRegPicSig;
  // the picture step accepts kRegPicCode and answers any other characters with a new picture.
  static constexpr const char* kRegPicture = "PNG-picture";
  static constexpr const char* kRegPicSig = "picsig";
  static constexpr const char* kRegPicCode = "w7kq";
  static constexpr const char* kQRAppName = "暖窝网页版";
  static constexpr uint32_t kQRStTime = 1700000000;
  static constexpr const char* kQRRefusedMsg = "扫码登录被拒绝";
  static constexpr const char* kQRUnverifiedMsg = "二维码未认证";

  // Installs the handlers of the four roles on the server.
  static std::shared_ptr<OrvoTranServices> install(OrvoLoginServer& server);

  // The result byte (reply code) of the next answer of a role, with the body that goes with it
  // in the world's answers; a failure code carries no body.
  void scriptResult(uint32_t role, uint8_t result);
  // The next answer of a role, as raw bytes.
  void scriptRaw(uint32_t role, platform::Data bytes);
  // The service packets received for a role, in order.
  std::vector<platform::Data> received(uint32_t role) const;

  // Registration: the key the server expects for account requests without an SMS token.
  void setRegisterKey(const std::string& key);
  // Registration: the digits of the SMS that the user sent up.
  void deliverUpSms(const std::string& digits);

  // Device push registration: the token registered last (empty before any), the last offline
  // type and the last report's flag and count.
  platform::Data pushToken() const;
  uint16_t lastOffLineType() const;
  std::pair<uint8_t, uint16_t> lastReport() const;

 private:
  struct Script {
    std::optional<uint8_t> result;
    std::optional<platform::Data> raw;
  };
  platform::Data answer(const OrvoLoginRequest& request);
  std::optional<Script> takeScript(uint32_t role);
  platform::Data answerAccount(const platform::Data& packet, std::optional<uint8_t> result);
  platform::Data answerRegister(const platform::Data& packet, std::optional<uint8_t> result);
  platform::Data answerQRCode(const platform::Data& packet, std::optional<uint8_t> result);
  platform::Data answerDevReg(const platform::Data& packet, std::optional<uint8_t> result);

  mutable std::mutex mutex_;
  std::map<uint32_t, std::deque<Script>> scripts_;
  std::map<uint32_t, std::vector<platform::Data>> received_;
  // Registration world.
  std::string registerKey_ = "3c1f08ba6e92d4a7";
  std::string upSmsDigits_;
  std::string checkedAccount_;
  platform::Data token_;
  // QR-code world: keys verified and not yet confirmed.
  std::vector<platform::Data> verifiedKeys_;
  // Device push registration world.
  platform::Data pushToken_;
  uint16_t offLineType_ = 0;
  std::pair<uint8_t, uint16_t> report_{0, 0};
};
