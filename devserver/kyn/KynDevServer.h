#pragma once
// The devserver's long-connection server: speaks the network service's packets over TCP and over
// HTTP ("POST /api", one packet a request) on several ports at once, like the maker's access
// servers.
//
// Each packet is opened under the key of its encryption mode (the B2 and ST tickets of its head
// are looked up in the ticket book, KynDevAccounts) and handed to the handler of its command. A
// reply goes back in the request's mode under the same key. Built in:
//   "kyn.handshake"  the handshake reply, with a redirect when one is set and the client asks
//   "kyn.heartbeat"  the heartbeat reply, with the configuration when one is set, and a push
//                    queued for the account riding in its body
//   "kyn.login"      a fresh B2 ticket and key for the account of the ST ticket (mode 3 only)
//   anything else    the business handler: an echo of the body until one is set
// A packet that leaves out its long identifier under a session id the connection has not seen is
// answered with code 1053 (send it again with the identifier). Tests replace any handler, push to
// an account's open TCP connections, and make the server misbehave on a command.
//
// Later needs plug in here: handlers per command (setHandler), the ticket book shared with the
// login server (constructor), per-port faults (tcpListener/httpListener give the TcpServer).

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
#include <vector>

#include "Brio/hxp/PUSHAPI.h"
#include "devserver/DevServer.h"
#include "devserver/kyn/KynDevAccounts.h"
#include "devserver/kyn/KynDevHeldReplies.h"
#include "devserver/kyn/KynDevMisbehaviour.h"
#include "devserver/kyn/KynDevReply.h"
#include "devserver/kyn/KynDevRequest.h"
#include "devserver/kyn/KynDevSession.h"
#include "platform/foundation/Data.h"

class HttpServer;
class KynDevTcpListener;
class TcpServer;

class KynDevServer : public DevServer {
 public:
  using Handler = std::function<KynDevReply(const KynDevRequest&)>;

  static constexpr const char* kHttpPath = "/api";
  static constexpr short kCodeResendWithIdentifier = 1053;
  // The answer to a packet under a B2 or ST ticket this server does not know (issued before a
  // restart, or never): in the clear, since there is no key to answer under, and with the code
  // that sends the client back to its login.
  static constexpr short kCodeUnknownTicket = 1052;
  static constexpr size_t kMaxKeptRequests = 1000;

  struct Options {
    std::string host = "127.0.0.1";
    std::vector<uint16_t> tcpPorts{0};  // 0: chosen at start
    std::vector<uint16_t> httpPorts{0};
  };
  // Where the handshake sends the client (only when the client asks for a redirect).
  struct Redirect {
    std::string ip;  // dotted quad
    uint16_t port = 0;
    bool http = false;
    int8_t apn = 0;
  };
  // The configuration a heartbeat reply carries: typed (the older form), bare bytes, or bare
  // bytes compressed ("conf_info_rsp_len" the inflated length).
  struct HeartbeatConfig {
    enum class Form { Typed, Bytes, Compressed };
    std::map<std::string, platform::Data> entries;
    std::string cookie;
    Form form = Form::Compressed;
  };
  // What the listeners do with one packet.
  struct Answer {
    std::vector<platform::Data> frames;  // the reply packet, then its units
    KynDevMisbehaviour misbehaviour;
    bool refused = false;          // the packet could not be read (see errors())
    bool closeConnection = false;  // the input cannot be framed any further
    uint64_t heldId = 0;           // the reply is held (heldReplies()); the frames are empty
  };

  // One TCP and one HTTP port, chosen at start.
  explicit KynDevServer(std::string name = "kyn");
  KynDevServer(std::string name, Options options, std::shared_ptr<KynDevAccounts> accounts = nullptr);
  ~KynDevServer() override;

  // ---- DevServer ----
  const std::string& name() const override { return name_; }
  bool start() override;
  void stop() override;
  bool isRunning() const override;
  // The first TCP port (the first HTTP port without TCP).
  uint16_t port() const override;
  std::string host() const override { return options_.host; }
  // The TCP ports as "<name>", "<name>-2"..., the HTTP ports as "<name>http", "<name>http-2"...
  std::vector<ListedPort> listedPorts() const override;
  std::vector<uint16_t> tcpPorts() const;
  std::vector<uint16_t> httpPorts() const;
  // The listeners themselves, for faults and refusing.
  TcpServer& tcpListener(size_t index);
  HttpServer& httpListener(size_t index);

  // ---- the world ----
  KynDevAccounts& accounts() { return *accounts_; }
  std::shared_ptr<KynDevAccounts> sharedAccounts() const { return accounts_; }
  // Replaces the handler of a command (built-in ones included); nullptr restores the default.
  void setHandler(const std::string& command, Handler handler);
  // What the built-in handling answers a request (for a handler that only adds to it).
  KynDevReply builtInReply(const KynDevRequest& request);
  // Commands without a handler of their own; nullptr: echo.
  void setBusinessHandler(Handler handler);
  void setRedirect(std::optional<Redirect> redirect);
  // The "/"-separated client information of the handshake reply (the fifth part is the carrier).
  void setClientInfo(std::string text);
  void setHeartbeatConfig(std::optional<HeartbeatConfig> config);
  // Every reply carries head flag 0x20 (the server takes packer-built requests).
  void setSessionPacking(bool on);
  // Units are sealed with fixed random bytes (the head's pad and salt) instead of drawn ones, so
  // equal payloads under one key come out byte for byte alike, as a server's seals now and then
  // do (a test setting).
  void setFixedSeal(bool on);

  // ---- pushes ----
  // Sends "kyn.push" with the push to every open TCP connection of the account, under the B2 key
  // it last used; answers how many connections it went to.
  size_t push(uint64_t uin, const PUSHAPI::Push& push);
  // Frames the messages as one push and sends it: the one framing of every push the stand-ins
  // send. Times rise across all pushes of this server (the push after the previous one's last
  // message, each message a second after the one before), so the client, which drops a message
  // not later than its last, takes every one, however many come in a second.
  size_t pushMessages(uint64_t uin, const std::vector<platform::Data>& messages);
  // The same with any command and body, under the given mode (mode 1: the account's B2 key; modes
  // 0 and 2 need none, which lets tests forge a push).
  size_t pushRaw(uint64_t uin, const std::string& command, const platform::Data& body, uint8_t enc = 1);
  // The next heartbeat reply to the account carries the push in its body.
  void queueHeartbeatPush(uint64_t uin, const PUSHAPI::Push& push);
  // Open TCP connections that speak for the account.
  size_t openSessions(uint64_t uin) const;

  // ---- misbehaviour ----
  // The next `times` answers to the command (every answer when times is negative) misbehave.
  void misbehaveOn(const std::string& command, KynDevMisbehaviour misbehaviour, int times = 1);
  void clearMisbehaviour();
  // Replies held back and released (or dropped) later, in any order.
  KynDevHeldReplies& heldReplies() { return held_; }

  // ---- what happened ----
  std::vector<KynDevRequest> requests() const;
  std::vector<std::string> errors() const;
  bool waitForRequests(size_t count, std::chrono::milliseconds limit) const;

  // ---- for the listeners ----
  std::shared_ptr<KynDevSession> openSession(KynDevRequest::Transport transport, uint16_t localPort,
                                             DevConnection* connection);
  void closeSession(const std::shared_ptr<KynDevSession>& session);
  Answer handlePacket(KynDevSession& session, platform::ByteView packet);
  void noteError(std::string text);
  // Builds the frames of a reply to the request (public for tests that craft answers).
  std::vector<platform::Data> encodeReply(const KynDevRequest& request, const KynDevReply& reply,
                                          platform::ByteView requestKey) const;

 private:
  struct Misbehaving {
    KynDevMisbehaviour misbehaviour;
    int times;
  };

  KynDevReply handshake(const KynDevRequest& request);
  KynDevReply heartbeat(const KynDevRequest& request);
  KynDevReply login(const KynDevRequest& request);
  KynDevReply business(const KynDevRequest& request);
  KynDevMisbehaviour takeMisbehaviour(const std::string& command);
  std::optional<platform::Data> pushFrame(const KynDevSession::Account& account, const std::string& command,
                                          const platform::Data& body, uint8_t enc) const;
  static void spoil(std::vector<platform::Data>& frames, const KynDevMisbehaviour& misbehaviour);

  std::string name_;
  Options options_;
  std::shared_ptr<KynDevAccounts> accounts_;
  std::vector<std::unique_ptr<KynDevTcpListener>> tcp_;
  std::vector<std::unique_ptr<HttpServer>> http_;

  uint32_t lastPushTime_ = 0;  // the last push's last message time (under mutex_)
  uint64_t pushCount_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Handler> handlers_;
  Handler business_;
  std::optional<Redirect> redirect_;
  std::string clientInfo_ = "127.0.0.1/0/devserver/kyn/0";
  std::optional<HeartbeatConfig> heartbeatConfig_;
  bool sessionPacking_ = false;
  bool fixedSeal_ = false;
  std::map<uint64_t, std::vector<platform::Data>> heartbeatPushes_;
  std::map<std::string, std::vector<Misbehaving>> misbehaviour_;
  std::map<uint64_t, std::shared_ptr<KynDevSession>> sessions_;
  uint64_t nextSessionId_ = 1;
  // The last kMaxKeptRequests of each, oldest first (dropping the oldest shifts nothing).
  std::deque<KynDevRequest> requests_;
  std::deque<std::string> errors_;
  KynDevHeldReplies held_;
};
