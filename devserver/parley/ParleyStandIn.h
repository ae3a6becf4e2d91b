#pragma once
// A stand-in for the messaging app Parley: it answers the "parley" scheme, reads the exchange
// records apps leave on the pasteboards (with its own reader of the record format, not the
// SDK's), and answers through the apps' URL schemes the way the messaging app does: a share gets
// a 2020 record and the app's URL, an authorisation its "oauth" callback, a payment its "pay/"
// callback. It can also start exchanges of its own (ask for a message, launch the app, show an
// app message). A library (parley_standin) so that the share SDK's tests and the app's tests both
// use it; it decides pasteboards by the system version the share SDK was given, as the SDK does.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class ParleyStandIn {
 public:
  static constexpr const char* kApplication = "com.parley.messenger";

  // One URL Parley was opened with, and what it found on the pasteboard for it.
  struct Received {
    std::string url;
    std::string sourceApplication;
    std::string appId;
    std::string action;  // "sendreq", "sendresp", "auth", "pay" or "" (just opened)
    std::map<std::string, std::string> params;
    // The record of the app (null when none was found) and the payload of a record before iOS 7.
    platform::Value record;
    platform::Data filePayload;
  };

  // Registers Parley's scheme; unregisters when destroyed.
  ParleyStandIn();
  ~ParleyStandIn();
  ParleyStandIn(const ParleyStandIn&) = delete;
  ParleyStandIn& operator=(const ParleyStandIn&) = delete;

  const std::vector<Received>& received() const { return received_; }

  // How Parley answers: the result of a share (0 success), whether it answers shares at all, the
  // code of an authorisation (empty: no code; "authdeny": the user refused), the "ret" of a
  // payment, and the conversation account it writes into its records.
  void setShareResult(int32_t result) { shareResult_ = result; }
  void setAnswerShares(bool answer) { answerShares_ = answer; }
  void setAuthCode(std::string code) { authCode_ = std::move(code); }
  void setPayRet(int32_t ret) { payRet_ = ret; }
  void setConversationAccount(std::string account) { account_ = std::move(account); }
  // The command number of the answer to a share (2020 unless told otherwise).
  void setShareAnswerCommand(uint32_t command) { shareAnswerCommand_ = command; }

  // Parley starting an exchange: writes a record for the app and opens its URL.
  bool sendRecordToApp(const std::string& appId, const platform::Value& record, const platform::Data& payload = {});
  // The record Parley writes, with the common keys.
  platform::Value makeRecord(uint32_t command) const;

  // Parley's own reading and writing of the pasteboards (the system version decides which).
  static platform::Value takeRecord(const std::string& appId, platform::Data* payload);
  static void putRecord(const std::string& appId, platform::Value record, const platform::Data& payload);

 private:
  bool handle(const std::string& url, const std::string& sourceApplication);
  void answerShare(const std::string& appId);

  std::vector<Received> received_;
  int32_t shareResult_ = 0;
  bool answerShares_ = true;
  std::string authCode_ = "parley-code-1";
  int32_t payRet_ = 0;
  std::string account_ = "conv-account-7";
  uint32_t shareAnswerCommand_ = 2020;
};
