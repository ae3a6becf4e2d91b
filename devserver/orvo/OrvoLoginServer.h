#pragma once
// The login SDK's login server: reads login frames on TCP and as HTTP POSTs to
// "/cgi-bin/orvo_proxy_login" at once (on two ports; a client's retries alternate between them),
// deciphers each with the key the frame carries, parses the sub-command and its TLVs or the
// transfer channel's body, records every request for tests, and answers.
//
// What it answers by itself:
//   - ping (0x811): TLV 0x17 (server time, the client's address) and, when set, 0x140;
//   - password login (0x810/9): the A1 block of TLV 0x106 is opened with the account's password
//     key and checked (uin and password); then reply code 0 with the tickets (TGT, ST, D2 with
//     their keys, priority, profile, ksid) in TLV 0x119 under the A1 key the block carries; 1 for
//     a wrong password, 5 for an unknown account; an account with required verification steps
//     (requireSteps, OrvoLoginStep) is first asked for each step in turn;
//   - name to uin (0x810/4): TLV 0x113 for a known name;
//   - ticket exchanges (0x810/10 by TGT, 11 by D2): new tickets under the TGT's key or the MD5
//     of the D2's key;
//   - picture, SMS and challenge steps carrying a session ticket 0x104 (which the server adds to
//     any step reply code 2, 3 or 0xa0 it answers): the answer checked against the session's
//     pending step (a wrong one asks again, 0xa3 or 6), then the next step or the tickets under
//     the session's A1 key;
//   - transfer channel (0x812): the caller's data echoed back (or what the role's handler makes),
//     under the ST key for types 1 and 2.
// Scripts (OrvoLoginScript) change the next answers: reply codes, extra TLVs, malformed frames,
// delays, drops, RST and FIN, HTTP statuses. Faults of TcpServer apply to the TCP front as well.
//
// One account is there from the start: kTestUin / kTestName with kTestPassword.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devserver/HttpServer.h"
#include "devserver/TcpServer.h"
#include "devserver/orvo/OrvoLoginRequest.h"
#include "devserver/orvo/OrvoLoginScript.h"
#include "devserver/orvo/OrvoLoginStep.h"
#include "platform/foundation/Data.h"

class OrvoLoginServer : public TcpServer {
 public:
  static constexpr const char* kPath = "/cgi-bin/orvo_proxy_login";
  static constexpr uint32_t kTestUin = 10001;
  static constexpr const char* kTestName = "twynlover";
  static constexpr const char* kTestPassword = "twyn-pass-1234";
  static constexpr const char* kTestNick = "阿远";
  static constexpr uint32_t kTicketValidity = 2592000;
  static constexpr uint16_t kCmdLogin = 0x810;
  static constexpr uint16_t kCmdPing = 0x811;
  static constexpr uint16_t kCmdTran = 0x812;

  // Both ports are chosen at start unless given.
  explicit OrvoLoginServer(std::string name = "orvologin", std::string host = "127.0.0.1", uint16_t port = 0,
                           uint16_t httpPort = 0);
  ~OrvoLoginServer() override;

  // Starts (stops) the TCP front and the HTTP front.
  bool start() override;
  void stop() override;
  // The HTTP front (a server of its own for the registry), and its port.
  const std::shared_ptr<HttpServer>& httpFront() const { return http_; }
  uint16_t httpPort() const { return http_->port(); }

  // Accounts: uin, password (kept as its MD5), name account (optional) and nick name.
  void addAccount(uint32_t uin, const std::string& password, const std::string& name = "",
                  const std::string& nick = "");

  // Verification steps that every later password login of the account goes through, in order,
  // before its tickets are issued (none: the tickets come at once).
  void requireSteps(uint32_t uin, std::vector<OrvoLoginStep> steps);

  void script(OrvoLoginScript script);
  void clearScripts();
  // The next server a ping reply names (TLV 0x140); none by default.
  void setNextServer(std::optional<std::pair<std::string, uint16_t>> next);
  // The server time of TLV 0x17 (seconds since 1970); the real time by default.
  void setServerTime(std::optional<uint32_t> time);
  // Every block is sealed with fixed random bytes (the head's pad and salt) instead of drawn ones,
  // so equal plaintexts under one key (the same tickets, the same transfer answer) come out byte
  // for byte alike, as a server's seals now and then do (a test setting).
  void setFixedSeal(bool on);
  // What the transfer channel answers for a role (the payload before enciphering); the request's
  // data by default.
  using TranHandler = std::function<platform::Data(const OrvoLoginRequest&)>;
  void setTranHandler(uint32_t role, TranHandler handler);

  // The latest requests, at most kMaxKeptRequests of them holding at most kMaxKeptRequestBytes
  // (beyond the newest, which is always kept).
  static constexpr size_t kMaxKeptRequests = 1000;
  static constexpr size_t kMaxKeptRequestBytes = 16 * 1024 * 1024;
  std::vector<OrvoLoginRequest> requests() const;
  // Requests recorded since the last clear, including those no longer kept.
  size_t requestCount() const;
  // Waits until `count` requests have been recorded, at most `limit` of real time.
  bool waitForRequests(size_t count, std::chrono::milliseconds limit) const;
  void clearRequests();

  // The session key of a ticket the server issued (ST, TGT, D2), e.g. for the log service.
  std::optional<platform::Data> ticketKey(const platform::Data& ticket) const;

  // Told of every set of tickets the server issues (logins and exchanges), e.g. so that another
  // server can accept the ST or check the A2 (TGT). Runs on a server thread under the server's lock: it must not call
  // back into this server.
  struct IssuedTickets {
    uint32_t uin = 0;
    uint32_t appid = 0;
    platform::Data st;
    platform::Data stKey;
    platform::Data tgt;  // the A2 ticket
    platform::Data tgtKey;
  };
  void setTicketsIssuedHandler(std::function<void(const IssuedTickets&)> handler);

 protected:
  void serve(DevConnection& connection) override;

 private:
  struct Account {
    uint32_t uin = 0;
    platform::Data passwordMd5;
    std::string name;
    std::string nick;
  };
  struct Session {
    uint32_t uin = 0;
    uint32_t appid = 0;
    platform::Data a1Key;
  };
  struct Answer {
    OrvoLoginScript::Action action = OrvoLoginScript::Action::Answer;
    std::chrono::milliseconds delay{0};
    int httpStatus = 200;
    platform::Data bytes;
    bool close = false;  // end the connection after writing (a request that could not be read)
  };

  Answer handle(platform::ByteView frame, OrvoLoginRequest::Transport transport, uint16_t peerPort);
  HttpResponse handleHttp(const HttpRequest& request);
  std::optional<OrvoLoginScript> takeScript(const OrvoLoginRequest& request);
  // Builds the reply body of a login command (sub-command, code, TLVs); sets req.replyCode.
  platform::Data answerLogin(OrvoLoginRequest& req, const std::optional<OrvoLoginScript>& script, uint16_t peerPort);
  platform::Data answerTran(OrvoLoginRequest& req, platform::ByteView plain,
                            const std::optional<OrvoLoginScript>& script);
  std::vector<platform::Data> issueTickets(uint32_t uin, uint32_t appid);
  platform::Data newSession(uint32_t uin, uint32_t appid, const platform::Data& a1Key);
  platform::Data replyFrame(const OrvoLoginRequest& req, platform::ByteView plainBody, platform::ByteView key,
                            OrvoLoginScript::Form form) const;
  void record(OrvoLoginRequest request);

  std::shared_ptr<HttpServer> http_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<uint32_t, Account> accounts_;
  std::map<std::string, uint32_t> names_;
  std::map<platform::Data, platform::Data> ticketKeys_;
  std::map<platform::Data, Session> ticketOwners_;  // TGT and D2 -> account and app
  std::map<platform::Data, Session> sessions_;      // 0x104 -> the login it continues
  struct PendingSteps {
    std::deque<OrvoLoginStep> steps;
    platform::Data smsRandom;
  };
  std::map<uint32_t, std::vector<OrvoLoginStep>> requiredSteps_;
  std::map<platform::Data, PendingSteps> sessionSteps_;  // 0x104 -> the steps still to answer
  std::deque<OrvoLoginScript> scripts_;
  std::optional<std::pair<std::string, uint16_t>> nextServer_;
  std::optional<uint32_t> serverTime_;
  bool fixedSeal_ = false;
  std::map<uint32_t, TranHandler> tranHandlers_;
  std::function<void(const IssuedTickets&)> ticketsIssued_;
  std::deque<OrvoLoginRequest> requests_;
  size_t keptRequestBytes_ = 0;
  size_t forgottenRequests_ = 0;  // recorded since the last clear but no longer kept
};
