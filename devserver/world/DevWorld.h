#pragma once
// The devserver's account world: the login server and the long-connection server on loopback
// sharing one set of accounts. Every ST ticket the login server issues is entered in the
// long-connection server's ticket book, so an account that logged in gets its B2 ticket from
// "kyn.login"; every A2 (TGT) ticket it issues is kept in the world's A2 book, so that other
// servers (the upload server) can check the A2 a client presents. Business commands go to a pluggable handler (an echo until one is set) and the
// world pushes messages to an account's open connections on command. "kyn.logoff" is answered
// with an empty body and "kyn.pushrsp" (the client's acknowledgement of a push, under its B2
// ticket) is kept, unanswered.
//
// The servers are wired together at construction; start() and stop() run both (or hand them to
// a DevServerRegistry, which starts them itself).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Data.h"

class DevServerRegistry;
class OrvoLoginServer;

class DevWorld {
 public:
  struct Account {
    uint32_t uin = 0;
    std::string name;  // name account (may be empty)
    std::string password;
    std::string nick;
  };
  struct Options {
    std::string host = "127.0.0.1";
    uint16_t loginPort = 0;  // 0: chosen at start
    uint16_t loginHttpPort = 0;
    std::vector<uint16_t> kynTcpPorts{0};
    std::vector<uint16_t> kynHttpPorts{0};
    std::vector<Account> accounts = defaultAccounts();
  };

  // The two partners of the demo, 10001 (the login server's test account) and 10002, and two
  // accounts without a partner, 10003 and 10004.
  static std::vector<Account> defaultAccounts();

  DevWorld();
  explicit DevWorld(Options options);
  ~DevWorld();
  DevWorld(const DevWorld&) = delete;
  DevWorld& operator=(const DevWorld&) = delete;

  // Starts both servers; answers false (with both stopped) when one cannot start.
  bool start();
  void stop();
  bool isRunning() const;
  // Adds the login server (both fronts) and the long-connection server to a registry.
  void addTo(DevServerRegistry& registry) const;

  const std::shared_ptr<OrvoLoginServer>& loginServer() const { return login_; }
  const std::shared_ptr<KynDevServer>& kynServer() const { return kyn_; }
  const std::string& host() const { return options_.host; }

  const std::vector<Account>& accounts() const { return options_.accounts; }
  std::optional<Account> account(uint32_t uin) const;
  // Adds (or replaces) an account in the world.
  void addAccount(const Account& account);

  // The A2 (TGT) tickets the login server issued, newest kept when more than kMaxA2Tickets.
  static constexpr size_t kMaxA2Tickets = 10000;
  struct A2Ticket {
    uint64_t uin = 0;
    uint32_t appid = 0;
    platform::Data key;  // 16 bytes
  };
  // The issued ticket's account, app and key; absent for a ticket the login server never issued.
  std::optional<A2Ticket> a2(const platform::Data& ticket) const;
  // True when the login server issued this A2 to this account.
  bool checkA2(uint64_t uin, const platform::Data& ticket) const;

  // Business commands without a handler of their own; nullptr: echo.
  void setBusinessHandler(KynDevServer::Handler handler);

  // Pushes the messages, in order, to every open long connection of the account as one
  // "kyn.push": message times rise one by one from the push time, and every push's time is
  // later than the previous push's last message, so a client delivers each message once.
  // Answers how many connections it went to.
  size_t push(uint64_t uin, const std::vector<platform::Data>& messages);

  struct Acknowledgement {
    uint64_t uin = 0;  // the account whose ticket sent it
    std::string uid;   // the push's uid
    uint32_t pushTime = 0;
  };
  // The push acknowledgements received, in order.
  std::vector<Acknowledgement> acknowledgements() const;

 private:
  void installHandlers();

  Options options_;
  std::shared_ptr<OrvoLoginServer> login_;
  std::shared_ptr<KynDevServer> kyn_;
  // Shared with the login server's issue handler (which may outlive nothing: it holds it weakly).
  struct A2Book {
    std::mutex mutex;
    std::map<platform::Data, A2Ticket> tickets;
    std::deque<platform::Data> order;  // oldest first
  };
  std::shared_ptr<A2Book> a2Book_ = std::make_shared<A2Book>();
  mutable std::mutex pushMutex_;
  std::vector<Acknowledgement> acknowledgements_;
};
