/*
 * Builds the devserver's login server and long-connection server from one set of Options,
 * registers every configured account with the login server, and links the two through the login
 * server's tickets-issued callback. Each ST goes into the long-connection server's shared account
 * book, and each non-empty TGT goes into a bounded A2 book that a2() and checkA2() read. The
 * callback holds both books weakly, so once a book is gone it skips that book. start() brings the
 * login server up before the long-connection server and stops both on any failure, and the
 * destructor stops both and clears every handler it installed.
 */
#include "devserver/world/DevWorld.h"

#include <algorithm>
#include <mutex>

#include "Brio/PackUvo.h"
#include "Brio/hxp/PUSHAPI.h"
#include "devserver/DevServerRegistry.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "platform/foundation/Clock.h"

std::vector<DevWorld::Account> DevWorld::defaultAccounts() {
  return {
      {OrvoLoginServer::kTestUin, OrvoLoginServer::kTestName, OrvoLoginServer::kTestPassword,
       OrvoLoginServer::kTestNick},
      {10002, "twynbeloved", "twyn-pass-5678", "小葵"},
      // Two accounts without a partner, for the pairing demo.
      {10003, "twynseeker", "twyn-pass-2468", "阿林"},
      {10004, "twyndreamer", "twyn-pass-1357", "小雨"},
  };
}

DevWorld::DevWorld() : DevWorld(Options()) {}

DevWorld::DevWorld(Options options) : options_(std::move(options)) {
  login_ = std::make_shared<OrvoLoginServer>("orvologin", options_.host, options_.loginPort, options_.loginHttpPort);
  KynDevServer::Options kyn;
  kyn.host = options_.host;
  kyn.tcpPorts = options_.kynTcpPorts;
  kyn.httpPorts = options_.kynHttpPorts;
  kyn_ = std::make_shared<KynDevServer>("kyn", kyn);
  for (const auto& account : options_.accounts)
    login_->addAccount(account.uin, account.password, account.name, account.nick);
  // The long-connection server accepts every ST the login server hands out. The ticket book is
  // shared and thread-safe.
  // The A2 tickets go to the world's own book, for the servers that check them.
  std::weak_ptr<KynDevAccounts> book = kyn_->sharedAccounts();
  std::weak_ptr<A2Book> a2Book = a2Book_;
  login_->setTicketsIssuedHandler([book, a2Book](const OrvoLoginServer::IssuedTickets& tickets) {
    if (auto accounts = book.lock()) accounts->addST(tickets.st, tickets.stKey, tickets.uin);
    auto a2s = a2Book.lock();
    if (!a2s || tickets.tgt.empty()) return;
    std::lock_guard lock(a2s->mutex);
    // emplace succeeds only for a TGT not already in the book, so a reissued ticket keeps its
    // first entry and is not queued twice; order therefore holds each key once, oldest first.
    if (a2s->tickets.emplace(tickets.tgt, A2Ticket{tickets.uin, tickets.appid, tickets.tgtKey}).second)
      a2s->order.push_back(tickets.tgt);
    // Eviction drops the oldest queued tickets until kMaxA2Tickets remain; with the book full at
    // 10000, the 10001st new ticket evicts the first one queued.
    while (a2s->order.size() > kMaxA2Tickets) {
      a2s->tickets.erase(a2s->order.front());
      a2s->order.pop_front();
    }
  });
  installHandlers();
}

void DevWorld::installHandlers() {
  kyn_->setHandler("kyn.logoff", [](const KynDevRequest&) { return KynDevReply::with({}); });
  // An acknowledgement is kept only when it came under an account (nonzero uin) and its body
  // unpacks fully as a PushRsp; anything else is noted as an error, and neither case gets a reply.
  kyn_->setHandler("kyn.pushrsp", [this](const KynDevRequest& request) {
    PUSHAPI::PushRsp rsp;
    if (request.accountUin != 0 && UnpackUvo(reinterpret_cast<const char*>(request.body.data()),
                                             static_cast<int32_t>(request.body.size()), rsp) == 0) {
      std::lock_guard lock(pushMutex_);
      acknowledgements_.push_back({request.accountUin, std::string(rsp.Uid.begin(), rsp.Uid.end()), rsp.PushTime});
    } else {
      kyn_->noteError("push acknowledgement not read");
    }
    return KynDevReply::none();
  });
}

// The pushrsp handler captures this; clearing the handlers keeps the servers, which a registry may
// still hold through addTo, from calling into a destroyed world.
DevWorld::~DevWorld() {
  stop();
  kyn_->setHandler("kyn.logoff", nullptr);
  kyn_->setHandler("kyn.pushrsp", nullptr);
  login_->setTicketsIssuedHandler(nullptr);
}

std::optional<DevWorld::A2Ticket> DevWorld::a2(const platform::Data& ticket) const {
  std::lock_guard lock(a2Book_->mutex);
  auto it = a2Book_->tickets.find(ticket);
  if (it == a2Book_->tickets.end()) return std::nullopt;
  return it->second;
}

// Both an unknown ticket and a ticket issued to another account answer false.
bool DevWorld::checkA2(uint64_t uin, const platform::Data& ticket) const {
  auto known = a2(ticket);
  return known && known->uin == uin;
}

bool DevWorld::start() {
  // The isRunning checks leave an already running server alone, so calling start() again is
  // harmless.
  if (!login_->isRunning() && !login_->start()) {
    stop();
    return false;
  }
  if (!kyn_->isRunning() && !kyn_->start()) {
    stop();
    return false;
  }
  return true;
}

void DevWorld::stop() {
  kyn_->stop();
  login_->stop();
}

bool DevWorld::isRunning() const {
  return login_->isRunning() && kyn_->isRunning();
}

void DevWorld::addTo(DevServerRegistry& registry) const {
  registry.add(login_);
  registry.add(login_->httpFront());
  registry.add(kyn_);
}

// Linear search in the configured accounts; the first with this uin is returned as a copy.
std::optional<DevWorld::Account> DevWorld::account(uint32_t uin) const {
  for (const auto& account : options_.accounts) {
    if (account.uin == uin) return account;
  }
  return std::nullopt;
}

void DevWorld::addAccount(const Account& account) {
  auto it = std::find_if(options_.accounts.begin(), options_.accounts.end(),
                         [&](const Account& a) { return a.uin == account.uin; });
  // Replacing keeps the account's position in the list, and the login server is told of the
  // account either way.
  if (it != options_.accounts.end()) {
    *it = account;
  } else {
    options_.accounts.push_back(account);
  }
  login_->addAccount(account.uin, account.password, account.name, account.nick);
}

void DevWorld::setBusinessHandler(KynDevServer::Handler handler) {
  kyn_->setBusinessHandler(std::move(handler));
}

size_t DevWorld::push(uint64_t uin, const std::vector<platform::Data>& messages) {
  return kyn_->pushMessages(uin, messages);
}

std::vector<DevWorld::Acknowledgement> DevWorld::acknowledgements() const {
  // The lock is held while the list is copied, so callers get a snapshot that later
  // acknowledgements do not change.
  std::lock_guard lock(pushMutex_);
  return acknowledgements_;
}
