/*
 * Plays one round of the client against an in-process devserver world. A DemoRound starts the
 * world, points the client at its ports, logs in, checks the long connection, sends one
 * Brio-encoded request, receives and acknowledges a push, logs out and shuts everything down. Each
 * step prints what it saw and returns false with a one-line reason, and the steps are chained with
 * && so the first failure skips the rest. Waiting is done by pumping the main run loop, which is
 * where the SDK's delegates are called. TwynDemo owns the scratch sandbox and removes it if no
 * round took it over.
 */
#include "sim/TwynDemo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "devserver/kyn/KynDevServer.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "sim/ClientSetup.h"
#include "sim/SimLoginDelegate.h"
#include "sim/TemporaryFolder.h"
#include "sim/paths/PrintablePath.h"

using platform::Data;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The only command the world's business handler answers with code 0; any other command gets code
// -1.
constexpr const char* kMainPageCommand = "twyn.cgireq.mainpage";

// Brio attribute sets as business bodies.
Data encodeAttributes(const uvo::UniAttribute<>& attributes) {
  std::vector<char> bytes;
  attributes.encode(bytes);
  return Data(bytes.begin(), bytes.end());
}

std::optional<uvo::UniAttribute<>> decodeAttributes(const Data& bytes) {
  uvo::UniAttribute<> attributes;
  // A malformed or truncated body makes decode throw; callers get nullopt instead, which the
  // world's handler and the reply check both treat as a bad body.
  try {
    attributes.decode(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return attributes;
}

// Records the single outcome of one sendData: the reply bytes and whether they came on the main
// thread, or the error dictionary as text. ended is set in both cases so the wait can stop.
class DemoTransferDelegate : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& received) override {
    // mainPage accepts the reply only if it was delivered on the main run loop's thread.
    onMain = platform::RunLoop::isMainThread();
    reply = received->data();
    ended = true;
  }
  void didSendDataFail(const platform::Value& errorDict, int32_t) override {
    failure = errorDict.description();
    ended = true;
  }

  bool ended = false;
  bool onMain = false;
  std::optional<Data> reply;
  std::string failure;
};

// The app's push receiver: collects the messages handed to it on the main queue.
class DemoPushReceiver : public KynPushDelegate {
 public:
  void didPushArrived(const Data& message) override {
    onMain = platform::RunLoop::isMainThread();
    // Each message is appended as a string; push() compares only the first one.
    messages.push_back(platform::stringFromData(message));
  }
  bool onMain = false;
  std::vector<std::string> messages;
};

// One pass through the seven steps. It keeps a reference to the options, so the TwynDemo that
// holds them must outlive it, as run() ensures by making the round a local.
class DemoRound {
 public:
  DemoRound(const TwynDemo::Options& options, std::string sandbox) : options_(options), home_(std::move(sandbox)) {}

  int run() {
    start_ = SteadyClock::now();
    // A failed step leaves failure_ set and skips every later step, while shutDown still undoes
    // whatever was reached.
    bool ok = startWorld() && configureClient() && logIn() && sessionIsOpen() && mainPage() && push() && logOut();
    // The lunar line is informational and cannot fail the round; it is skipped on an interrupt so
    // an interrupted run stops printing.
    if (!interrupted()) lunarToday();
    shutDown();
    // An interrupt after the last wait still ends the round as interrupted.
    if (ok && interrupted()) ok = fail("interrupted");
    if (!ok) return 1;
    say("done");
    return 0;
  }
  const std::string& failure() const { return failure_; }

 private:
  void say(const std::string& text) const {
    // A caller can take the lines through print; otherwise they go to stdout, flushed so they stay
    // in order with lines written to stderr.
    if (options_.print) {
      options_.print(text);
    } else {
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
    }
  }

  // With no callback the round is never interrupted.
  bool interrupted() const { return options_.interrupted && options_.interrupted(); }

  // Runs the main loop until the condition holds; fails the round when the overall time is up or
  // an interrupt came.
  bool waitFor(const std::string& what, const std::function<bool()>& done) {
    auto loop = platform::RunLoop::main();
    while (!done()) {
      if (interrupted()) return fail("interrupted");
      // start_ is set once in run(), so the limit covers the whole round: a slow early step leaves
      // less time for the later ones.
      if (SteadyClock::now() - start_ > options_.limit) return fail("timed out waiting for " + what);
      // Each pass runs queued work, SDK callbacks included, for up to 10 ms, so the condition, the
      // interrupt and the limit are checked at least that often.
      loop->runOnce(std::chrono::milliseconds(10));
    }
    return true;
  }
  bool fail(std::string why) {
    failure_ = std::move(why);
    return false;
  }

  bool startWorld() {
    say("1. devserver: the account world on loopback");
    world_ = std::make_unique<DevWorld>();
    // The app's main page: the account asking, its partner and a greeting, as a Brio set.
    auto& world = *world_;
    // The handler captures the world by reference, which holds while world_ lives, that is, until
    // the round is destroyed.
    world.setBusinessHandler([&world](const KynDevRequest& request) {
      uvo::UniAttribute<> reply;
      auto asked = decodeAttributes(request.body);
      if (request.command() != kMainPageCommand || !asked) {
        reply.put<int32_t>("code", -1);
        reply.put<std::string>("message", "unknown request");
        return KynDevReply::with(encodeAttributes(reply));
      }
      // The couple: the world's first two accounts (10001 and 10002); the others have no partner.
      std::string partner;
      const auto accounts = world.accounts();
      // The first two accounts are each other's partners, so a request from the second gets the
      // first one's nick. A third account, or a world with fewer than two, gets an empty partner.
      if (accounts.size() >= 2 && accounts[0].uin == request.accountUin) partner = accounts[1].nick;
      if (accounts.size() >= 2 && accounts[1].uin == request.accountUin) partner = accounts[0].nick;
      reply.put<int32_t>("code", 0);
      reply.put<int64_t>("uin", static_cast<int64_t>(request.accountUin));
      reply.put<std::string>("partner", partner);
      reply.put<std::string>("greeting", "早安，今天也要好好爱你");
      return KynDevReply::with(encodeAttributes(reply));
    });
    // Called after the handler is set and before start, so a caller can add accounts or replace
    // the handler before any server listens.
    if (options_.prepareWorld) options_.prepareWorld(world);
    if (!world.start()) return fail("the devserver's servers did not start");
    say(fmt::format("   login server     127.0.0.1:{} (HTTP front {})", world.loginServer()->port(),
                    world.loginServer()->httpPort()));
    say(fmt::format("   long connection  127.0.0.1:{} (HTTP {})", world.kynServer()->tcpPorts().front(),
                    world.kynServer()->httpPorts().front()));
    for (const auto& account : world.accounts())
      say(fmt::format("   account {} \"{}\" ({})", account.uin, account.name, account.nick));
    return true;
  }

  bool configureClient() {
    say("2. client: sandbox, app, device and server addresses");
    say("   sandbox " + printablePath(home_));
    ClientEndpoints endpoints;
    endpoints.loginPort = world_->loginServer()->port();
    endpoints.loginHttpPort = world_->loginServer()->httpPort();
    endpoints.kynTcpPorts = world_->kynServer()->tcpPorts();
    endpoints.kynHttpPorts = world_->kynServer()->httpPorts();
    std::string summary, error;
    // The global ::configureClient is meant here, not this member of the same name.
    if (!::configureClient(home_, endpoints, &summary, &error)) return fail(withPrintablePath(error, home_));
    // Taken only once configuration succeeded; shutDown uses a set helper_ as the sign that the
    // client must be shut down.
    helper_ = KynSdkHelper::sharedInstance();
    say("   " + summary);
    // The client keeps its files in the sandbox (its settings, the account's login file, tickets and
    // keychain items): a sandbox that does not keep them (a full temporary folder) ends the round
    // here with the reason, where the round would otherwise play on with them in memory and pass.
    // The settings are saved now, where and as the app saves them, with the error the save meets.
    const std::filesystem::path settings = std::filesystem::path(platform::Sandbox::libraryPath()) / "Preferences" /
                                           platform::UserDefaults::kStandardFileName;
    std::error_code ec;
    // With an error code this does not throw, and an existing folder is not an error.
    std::filesystem::create_directories(settings.parent_path(), ec);
    if (ec) {
      error = "cannot make " + printablePath(settings.parent_path()) + ": " + ec.message();
    } else if (!platform::PropertyList::writeToFile(
                   platform::UserDefaults::standardUserDefaults().dictionaryRepresentation(), settings.string(),
                   platform::PropertyList::Format::Binary, true, &error)) {
      error = withPrintablePath(error, settings);
    } else {
      return true;
    }
    // Reached only when one of the two branches above has filled error.
    return fail("the sandbox does not keep the client's files: its settings were not saved (" + error + ")");
  }

  bool logIn() {
    // The first account, whose partner is the second one in the main page's reply.
    const auto account = world_->accounts().front();
    say(fmt::format("3. login: account {} through the account SDK, then \"kyn.login\" for the service's ticket",
                    account.uin));
    loginDelegate_ = std::make_shared<SimLoginDelegate>();
    helper_->login(std::to_string(account.uin), account.password, false, loginDelegate_);
    // Any of the delegate's three callbacks sets ended, but only success sets info, so a failure
    // or a picture-code request falls to the next check with failure filled.
    if (!waitFor("the login", [&] { return loginDelegate_->ended; })) return false;
    if (!loginDelegate_->info) return fail("the login failed: " + loginDelegate_->failure);
    uin_ = loginDelegate_->info->dwUserUin();
    // The service ticket from kyn.login. The round needs it present, the uin matching the account
    // asked for, and the facade reporting that account as logged in.
    const auto b2 = helper_->getB2();
    say(fmt::format("   logged in: uin {}, nick \"{}\"; service ticket of {} bytes", loginDelegate_->info->dwUserUin(),
                    loginDelegate_->info->sNickName(), b2 ? b2->size() : 0));
    if (uin_ != account.uin || !b2 || !helper_->isUserLogin(std::to_string(account.uin)))
      return fail("the login ended without the account's service ticket");
    return true;
  }

  bool sessionIsOpen() {
    say("4. session: the long connection");
    // The sessions live on the request thread: ask there which one carries the packets.
    struct Answer {
      std::mutex mutex;
      bool answered = false;
      std::optional<std::string> session;
    };
    auto answer = std::make_shared<Answer>();
    auto ask = [answer] {
      Request::performOnRequestThread([answer] {
        std::optional<std::string> text;
        auto mgr = KynSessionMgr::instance();
        // No valid session, or one without an IP model yet, answers nullopt, meaning "not open
        // yet".
        auto session = mgr->hasValidSession() ? mgr->currentSession() : nullptr;
        if (session && session->ipModel()) {
          const auto& model = *session->ipModel();
          text = fmt::format("{} {}:{}", model.protocol() == IPInfoModel::kProtocolTCP ? "TCP" : "HTTP", model.ip(),
                             model.port());
        }
        std::lock_guard lock(answer->mutex);
        answer->session = std::move(text);
        answer->answered = true;
      });
    };
    ask();
    const bool open = waitFor("an open long connection", [&] {
      std::lock_guard lock(answer->mutex);
      // Three cases: with no answer yet, keep waiting; an answer naming a session ends the wait; a
      // nullopt answer clears the flag and posts a new question. The request thread is therefore
      // asked again on each pass until a session appears.
      if (!answer->answered || answer->session) return answer->answered;
      answer->answered = false;  // none yet: ask again
      ask();
      return false;
    });
    if (!open) return false;
    std::lock_guard lock(answer->mutex);
    // open is true only when waitFor saw an answer holding a session, so session is set here.
    say("   open: " + *answer->session);
    return true;
  }

  bool mainPage() {
    say(fmt::format("5. request: \"{}\" with a Brio body", kMainPageCommand));
    uvo::UniAttribute<> asked;
    asked.put<int64_t>("uin", static_cast<int64_t>(uin_));
    asked.put<std::string>("page", "main");
    const Data body = encodeAttributes(asked);
    auto delegate = std::make_shared<DemoTransferDelegate>();
    const int32_t seqNo = helper_->sendData(body, kMainPageCommand, 10, delegate);
    // A sequence number of 0 is taken as the facade refusing the request.
    if (seqNo == 0) return fail("the request was not admitted");
    say(fmt::format("   sent seqNo {}, {} body bytes", seqNo, body.size()));
    if (!waitFor("the main page's reply", [&] { return delegate->ended; })) return false;
    if (!delegate->reply) return fail("the request failed: " + delegate->failure);
    auto reply = decodeAttributes(*delegate->reply);
    if (!reply) return fail("the reply is not a Brio attribute set");
    // Fallbacks that fail the check below if get leaves them unchanged; a missing field throws
    // instead and is caught.
    int32_t code = -1;
    int64_t uin = 0;
    try {
      reply->get("code", code);
      reply->get("uin", uin);
      say(fmt::format("   reply on the {} queue: code {}, uin {}, partner \"{}\", greeting \"{}\"",
                      delegate->onMain ? "main" : "wrong", code, uin, reply->getString("partner"),
                      reply->getString("greeting")));
    } catch (const std::exception& e) {
      return fail(std::string("the reply lacks a field: ") + e.what());
    }
    // The reply must carry code 0, echo the logged-in uin and arrive on the main thread.
    if (code != 0 || static_cast<uint64_t>(uin) != uin_ || !delegate->onMain) return fail("unexpected reply");
    return true;
  }

  bool push() {
    say("6. push: the server pushes a message to the account");
    auto receiver = std::make_shared<DemoPushReceiver>();
    helper_->registerPushReceiver(receiver, false);
    const std::string text = "想你了，晚上一起吃饭吧";
    // The count of the account's connections the message was written to; zero means the client
    // holds no open connection for this uin.
    const size_t connections = world_->push(uin_, {platform::dataFromString(text)});
    say(fmt::format("   pushed to {} connection(s)", connections));
    if (connections == 0) return fail("the server had no connection to push to");
    if (!waitFor("the pushed message", [&] { return !receiver->messages.empty(); })) return false;
    say(fmt::format("   received on the {} queue: \"{}\"", receiver->onMain ? "main" : "wrong",
                    receiver->messages.front()));
    if (receiver->messages.front() != text || !receiver->onMain) return fail("the push arrived changed");
    // The world records each kyn.pushrsp it receives; the round waits for the client's
    // acknowledgement before going on.
    if (!waitFor("the push's acknowledgement", [&] { return !world_->acknowledgements().empty(); })) return false;
    say(fmt::format("   acknowledged with \"kyn.pushrsp\" (push {})", world_->acknowledgements().front().uid));
    helper_->registerPushReceiver(receiver, true);
    return true;
  }

  bool logOut() {
    say("7. logout: \"kyn.logoff\"");
    const std::string account = std::to_string(uin_);
    helper_->logout();
    // logout does not wait for the logoff, so the wait polls until the facade no longer reports
    // the account as logged in.
    if (!waitFor("the logoff", [&] { return !helper_->isUserLogin(account); })) return false;
    say(fmt::format("   logged out; current account {}", helper_->getCurrentAccount().value_or("(none)")));
    return true;
  }

  void lunarToday() {
    // Fixes the time zone so "today" is the Shanghai calendar day, whatever the host's own zone.
    platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
    const auto today = platform::Date::now();
    // An empty result means the date lies outside the lunar table; a missing solar term just
    // leaves that clause out of the line.
    if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(today)) {
      const std::string term = SLLunarCalendarUtil::solarTermWithSolarDateYear(today).value_or("");
      say(fmt::format("today (Asia/Shanghai): lunar {}, year of the {}{}",
                      SLLunarCalendarUtil::descriptionForLunarDate(*lunar),
                      SLLunarCalendarUtil::animateNameOfDate(today), term.empty() ? "" : ", solar term " + term));
    } else {
      say("today is outside the lunar table");
    }
  }

  // The service's sessions live on the request thread: close them there, then stop the thread
  // before the servers go; the sandbox (tickets included) is removed.
  void shutDown() {
    // The facade reference is dropped before shutDownClient resets the service's singletons.
    if (helper_) {
      helper_.reset();
      shutDownClient();
    }
    if (world_) world_->stop();
    platform::RunLoop::main()->drain();
    std::error_code ignored;
    // Errors are ignored. run() clears TwynDemo's path afterwards, so its destructor does not try
    // again.
    std::filesystem::remove_all(home_, ignored);
  }

  // A reference to TwynDemo's options_.
  const TwynDemo::Options& options_;
  SteadyClock::time_point start_;
  std::string failure_;
  std::unique_ptr<DevWorld> world_;
  std::string home_;
  std::shared_ptr<KynSdkHelper> helper_;
  std::shared_ptr<SimLoginDelegate> loginDelegate_;
  // Set by logIn and used by the request, push and logout steps.
  uint64_t uin_ = 0;
};

}  // namespace

TwynDemo::TwynDemo() : TwynDemo(Options()) {}

TwynDemo::TwynDemo(Options options) : options_(std::move(options)) {}

TwynDemo::~TwynDemo() {
  // Empty when makeSandbox never succeeded, or when run() handed the folder to a round that
  // removed it.
  if (sandbox_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(sandbox_, ignored);
}

bool TwynDemo::makeSandbox(std::string* error) {
  // Calling it twice reuses the same folder: main calls it first to fail before printing, then
  // run() calls it again.
  if (!sandbox_.empty()) return true;
  auto folder = makeScratchFolder("twynhome-sim-", "the round's sandbox", error);
  if (!folder) return false;
  sandbox_ = folder->string();
  return true;
}

int TwynDemo::run() {
  // failure_ gets the reason, so failure() tells why no round ran.
  if (!makeSandbox(&failure_)) return 1;
  DemoRound round(options_, sandbox_);
  const int result = round.run();
  // The round removed it.
  sandbox_.clear();
  // Copied now, since the round's own failure_ goes with it at the end of this scope.
  failure_ = round.failure();
  return result;
}
