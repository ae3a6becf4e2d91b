/*
 * Runs the devserver's control commands, which a driving test or script sends one JSON object at a
 * time. Each command is an Entry: the CommandSpec that help lists and the table checks, plus a
 * handler lambda that gets the DevControl and the command. table() builds its CommandTable once
 * from entries(), so the two always list the same commands in the same order. handle() checks a
 * command against the table, then finds the entry by name and runs its handler. serve() feeds
 * handle() from a ControlChannel until a handler sets quit_ or input ends. The handlers keep two
 * fields across calls: lastPushTs_ and quit_.
 */
#include "devserver/control/DevControl.h"

#include <algorithm>
#include <cstdio>

#include "devserver/cgi/CgiAlbum.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/cgi/CgiGame.h"
#include "devserver/control/ControlChannel.h"
#include "devserver/kyn/KynDevServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

using platform::Value;

namespace {

// One advance moves the clock at most this far (a day).
constexpr double kDevControlMaxAdvanceSeconds = 86400;
// The longest a control command waits for replies to be held.
constexpr int64_t kDevControlHeldWaitMs = 20000;
// A logged command line is cut there (on a character boundary).
constexpr size_t kDevControlLogBytes = 300;

// Every refusal goes through ControlChannel::error, so a refused command still gets back its
// request number, just like a successful one.
Value devControlFail(const Value& command, const std::string& why) {
  return ControlChannel::error(command, why);
}

}  // namespace

// The table is built once, on the first call, and lives for the rest of the process. Its order is
// the order help prints and the order handle() searches. Each lambda is wrapped in Handler so that
// the brace list has a single element type.
const std::vector<DevControl::Entry>& DevControl::entries() {
  using Handler = std::function<Value(DevControl&, const Value&)>;
  static const std::vector<Entry> kEntries = {
      {{"help", "", "these commands, one a line"},
       Handler([](DevControl&, const Value& command) { return ControlChannel::ok(command, table().help()); })},
      {{"push", "uin=N (text=TEXT | type=N [alert=TEXT] [data=OBJECT])",
        "push to the account's long connections: a text message, or an app push of the type (89-92: reminders)"},
       Handler([](DevControl& self, const Value& command) {
         // A non-positive or absent uin is refused. The check typed == has(text) refuses both
         // "both" and "neither": {uin:5,text:"hi"} gives false against true and goes on, while
         // {uin:5} gives false against false and is refused with the usage line.
         const auto uin = control::integer(command, "uin");
         const bool typed = control::has(command, "type");
         if (uin <= 0 || typed == control::has(command, "text"))
           return devControlFail(command, "push needs uin and either text or type; usage: " +
                                              CommandTable::usage(*table().find("push")));
         // Holds the framed app push or the raw UTF-8 text, whichever was chosen. It is sent as
         // one message.
         platform::Data message;
         if (typed) {
           // The app's own push: the attribute set its push channel reads, framed as the CGI
           // backend frames the pushes its answers cause.
           CgiCoupleWorld::OutgoingPush push;
           push.to = static_cast<uint64_t>(uin);
           push.type = static_cast<int32_t>(control::integer(command, "type"));
           push.alert = control::text(command, "alert");
           // Without a data key the push still carries an empty object, never a missing field.
           push.data = control::has(command, "data") ? command["data"] : Value::emptyDictionary();
           // Seconds since 1970, one apart at least, so that equal pushes stay distinct.
           self.lastPushTs_ = std::max(static_cast<int64_t>(platform::Clock::wallTime()), self.lastPushTs_ + 1);
           message = CgiBackend::pushMessage(push, self.lastPushTs_);
         } else {
           message = platform::dataFromString(control::text(command, "text"));
         }
         // Reaching zero connections is not a failure. The answer reports the count, so a driver
         // can tell whether the account was online.
         const size_t sent = self.world_.push(static_cast<uint64_t>(uin), {message});
         std::fprintf(stderr, "devserver: push %s to %lld reached %zu connections\n",
                      typed ? ("of type " + std::to_string(control::integer(command, "type"))).c_str() : "(text)",
                      static_cast<long long>(uin), sent);
         Value result = Value::emptyDictionary();
         result.set("connections", static_cast<int64_t>(sent));
         return ControlChannel::ok(command, result);
       })},
      {{"hold", "command=TEXT [count=N] [uin=N]",
        "hold the next replies to a business command (\"*\": any; count -1: until unhold; uin: that account's only)"},
       Handler([](DevControl& self, const Value& command) {
         // Per the usage text, "*" here means replies to any business command.
         const std::string which = control::text(command, "command");
         if (which.empty()) return devControlFail(command, "hold needs a command");
         // An absent uin reaches hold() as 0. An explicit uin of 0 (or a negative one) is refused,
         // so that it cannot be mistaken for the absent case.
         const int64_t uin = control::integer(command, "uin", 0);
         if (uin < 0 || (control::has(command, "uin") && uin == 0))
           return devControlFail(command, "uin must be an account number");
         // count defaults to -1, which the usage text describes as holding until unhold.
         self.world_.kynServer()->heldReplies().hold(which, static_cast<int>(control::integer(command, "count", -1)),
                                                     static_cast<uint64_t>(uin));
         return ControlChannel::ok(command);
       })},
      {{"unhold", "", "stop holding new replies"},
       Handler([](DevControl& self, const Value& command) {
         self.world_.kynServer()->heldReplies().stopHolding();
         return ControlChannel::ok(command);
       })},
      {{"held", "[count=N] [limit_ms=N]",
        "the held replies: id, command, seqNo, uin (count: first wait until that many are held; limit_ms: 20000 at most)"},
       Handler([](DevControl& self, const Value& command) {
         // Without count, the list is returned at once. With count, this first waits for that many
         // held replies.
         if (control::has(command, "count")) {
           const int64_t count = control::integer(command, "count", -1);
           const int64_t limit = control::integer(command, "limit_ms", kDevControlHeldWaitMs);
           // count must lie between 1 and the holder's capacity. Asking for more than can ever be
           // held would only run into the time limit.
           if (count < 1 || count > static_cast<int64_t>(KynDevHeldReplies::kMaxHeld))
             return devControlFail(command, "count is 1 to " + std::to_string(KynDevHeldReplies::kMaxHeld));
           if (limit < 0 || limit > kDevControlHeldWaitMs)
             return devControlFail(command, "limit_ms is 0 to " + std::to_string(kDevControlHeldWaitMs));
           // This blocks serve() for up to limit ms (20 s at most). No other control line is read
           // while it waits, so a release cannot arrive over this channel during the wait.
           if (!self.world_.kynServer()->heldReplies().waitForHeld(static_cast<size_t>(count),
                                                                  std::chrono::milliseconds(limit)))
             return devControlFail(command, "fewer than " + std::to_string(count) + " replies held after " +
                                                std::to_string(limit) + " ms");
         }
         // Each held reply is reported with the id that release and drop take.
         Value list = Value::emptyArray();
         for (const auto& h : self.world_.kynServer()->heldReplies().held()) {
           Value item = Value::emptyDictionary();
           item.set("id", static_cast<int64_t>(h.id));
           item.set("command", h.command);
           item.set("seqNo", static_cast<int64_t>(h.seqNo));
           item.set("uin", static_cast<int64_t>(h.uin));
           list.push(std::move(item));
         }
         return ControlChannel::ok(command, list);
       })},
      {{"release", "id=N", "send a held reply"},
       Handler([](DevControl& self, const Value& command) {
         // The fallback -1, 0 and negative ids are all refused before the holder is asked.
         const auto id = control::integer(command, "id", -1);
         if (id <= 0) return devControlFail(command, "release needs an id");
         // A false from release covers both an unknown id and a held reply whose connection has
         // closed.
         if (!self.world_.kynServer()->heldReplies().release(static_cast<uint64_t>(id)))
           return devControlFail(command, "no held reply " + std::to_string(id) + " (or its connection is gone)");
         return ControlChannel::ok(command);
       })},
      {{"drop", "id=N", "never send a held reply"},
       Handler([](DevControl& self, const Value& command) {
         const auto id = control::integer(command, "id", -1);
         if (id <= 0) return devControlFail(command, "drop needs an id");
         if (!self.world_.kynServer()->heldReplies().drop(static_cast<uint64_t>(id)))
           return devControlFail(command, "no held reply " + std::to_string(id) + " (or its connection is gone)");
         return ControlChannel::ok(command);
       })},
      {{"advance", "seconds=NUMBER", "move the devserver's manual clock (at most a day)"},
       Handler([](DevControl& self, const Value& command) {
         // Only a devserver built on a ManualClock can be moved. On the real clock this command is
         // always refused.
         if (!self.clock_) return devControlFail(command, "the devserver runs on the real clock");
         // A missing seconds value falls back to -1, which the range check refuses.
         const double s = control::number(command, "seconds", -1);
         // Written as a negation so that a NaN also fails: every comparison with NaN is false.
         // Zero is allowed and moves nothing.
         if (!(s >= 0 && s <= kDevControlMaxAdvanceSeconds))
           return devControlFail(command, "seconds must be between 0 and 86400");
         self.clock_->advanceSeconds(s);
         Value result = Value::emptyDictionary();
         // The time is read after the advance, so the driver sees the clock it now runs against.
         result.set("wallTime", platform::Clock::wallTime());
         return ControlChannel::ok(command, result);
       })},
      {{"state", "", "accounts (with open connections), requests, push acknowledgements, held replies, the clock"},
       Handler([](DevControl& self, const Value& command) {
         // Builds a snapshot: one entry per account with its open session count, then plain counts
         // of requests, acknowledgements and held replies, not their contents.
         auto& kyn = *self.world_.kynServer();
         Value state = Value::emptyDictionary();
         Value accounts = Value::emptyArray();
         for (const auto& account : self.world_.accounts()) {
           Value item = Value::emptyDictionary();
           item.set("uin", static_cast<int64_t>(account.uin));
           item.set("nick", account.nick);
           item.set("connections", static_cast<int64_t>(kyn.openSessions(account.uin)));
           accounts.push(std::move(item));
         }
         state.set("accounts", accounts);
         state.set("requests", static_cast<int64_t>(kyn.requests().size()));
         state.set("acknowledgements", static_cast<int64_t>(self.world_.acknowledgements().size()));
         state.set("held", static_cast<int64_t>(kyn.heldReplies().held().size()));
         state.set("wallTime", platform::Clock::wallTime());
         // Tells the driver whether advance will be accepted.
         state.set("manualClock", self.clock_ != nullptr);
         return ControlChannel::ok(command, state);
       })},
      {{"cgi", "uin=N cgi=TEXT [params=OBJECT]",
        "a CGI request as the account's app makes it (text parameters), with the pushes it causes"},
       Handler([](DevControl& self, const Value& command) {
         // Like the other CGI-backed commands, this is refused when setCgiBackend was never called
         // or was given null.
         if (!self.cgi_) return devControlFail(command, "this devserver has no CGI backend");
         const auto uin = control::integer(command, "uin");
         const std::string name = control::text(command, "cgi");
         if (uin <= 0 || name.empty()) return devControlFail(command, "cgi needs uin and cgi");
         // Builds a POST request for the named CGI, on behalf of the account, the way the
         // account's app would.
         CgiRequest request;
         request.command = "control";
         request.cgi = name;
         request.method = "POST";
         request.uin = static_cast<uint64_t>(uin);
         if (const Value* params = command.find("params")) {
           // The parameter count is checked before any parameter is copied.
           if (params->size() > CgiBackend::kMaxParams) return devControlFail(command, "too many params");
           for (const auto& [key, value] : params->dictionary()) {
             // One non-text key or value refuses the whole command. Nothing is sent to the
             // backend.
             if (!key.isString() || !value.isString()) return devControlFail(command, "params is an object of text");
             request.params[key.string()] = value.string();
           }
         }
         // Only reply.json is passed back, and ok is true whatever that JSON holds. A refusal from
         // the backend shows up inside result.
         CgiReply reply = self.cgi_->act(request);
         return ControlChannel::ok(command, reply.json);
       })},
      {{"album", "uin=N [count=N]",
        "photos into the couple's shared album, their pictures and the couple's portraits served by the resource server"},
       Handler([](DevControl& self, const Value& command) {
         // Needs both the CGI backend and the resource server that setResourceServer supplied.
         if (!self.cgi_ || !self.resources_) return devControlFail(command, "this devserver serves no album");
         const auto uin = control::integer(command, "uin");
         const auto count = control::integer(command, "count", 1);
         if (uin <= 0 || count < 1 || count > static_cast<int64_t>(CgiAlbumSeed::kMaxPhotos))
           return devControlFail(command, "album needs uin and a count of 1 to " +
                                              std::to_string(CgiAlbumSeed::kMaxPhotos));
         // The three fixture pictures are read from disk on every call. If any one is missing, the
         // command is refused before anything is seeded.
         const auto large = platform::FileManager::contentsAtPath(self.fixtures_ + "/album/large.png");
         const auto small = platform::FileManager::contentsAtPath(self.fixtures_ + "/album/small.png");
         const auto head = platform::FileManager::contentsAtPath(self.fixtures_ + "/album/head.png");
         if (!large || !small || !head) return devControlFail(command, "the album pictures are missing");
         const size_t added =
             CgiAlbumSeed::seed(*self.cgi_, *self.resources_, static_cast<uint64_t>(uin), static_cast<size_t>(count),
                                static_cast<int64_t>(platform::Clock::wallTime()), *large, *small, *head);
         // A count of zero added photos is reported as an unpaired account.
         if (!added) return devControlFail(command, "the account is not paired");
         Value result = Value::emptyDictionary();
         result.set("added", static_cast<int64_t>(added));
         return ControlChannel::ok(command, result);
       })},
      {{"together_version", "appid=N version=N",
        "the listed package version of an offline play-together app (one the resource server has a package of)"},
       Handler([](DevControl& self, const Value& command) {
         if (!self.cgi_) return devControlFail(command, "this devserver has no CGI backend");
         const auto appId = control::integer(command, "appid");
         const auto version = control::integer(command, "version");
         // withWorld passes the lambda's result back, so the setVersion answer becomes this
         // command's verdict.
         const bool moved = self.cgi_->withWorld(
             [&](CgiCoupleWorld& world) { return world.playTogether.setVersion(appId, version); });
         if (!moved) return devControlFail(command, "no offline app with a package of that version");
         return ControlChannel::ok(command);
       })},
      {{"game", "uin=N [power=N] [week=N] [history=N] [reset=N]",
        "the mini game: set the account's power (0-5), week and all-time best (-1 none), the seconds to the weekly reset"},
       Handler([](DevControl& self, const Value& command) {
         // Without a CGI backend the game server is never looked up. CgiGameServer::of may also
         // find none.
         auto games = self.cgi_ ? CgiGameServer::of(*self.cgi_) : nullptr;
         if (!games) return devControlFail(command, "this devserver has no game");
         const auto uin = control::integer(command, "uin");
         if (uin <= 0) return devControlFail(command, "game needs a uin");
         CgiGameServer::Settings settings;
         // Each field is checked only when it is present, and all fields are checked before
         // anything is applied. A bad week therefore leaves power unchanged too.
         if (control::has(command, "power")) {
           const auto power = control::integer(command, "power", -1);
           if (power < 0 || power > CgiGameServer::kMaxPower) return devControlFail(command, "power is 0 to 5");
           settings.power = static_cast<int32_t>(power);
         }
         for (const char* key : {"week", "history"}) {
           if (!control::has(command, key)) continue;
           // Should integer() give back the fallback, -2 lies below the accepted -1..kMaxScore
           // range and is refused.
           const auto best = control::integer(command, key, -2);
           if (best < -1 || best > CgiGameServer::kMaxScore) return devControlFail(command, std::string(key) + " is -1 to 1000000");
           (std::string(key) == "week" ? settings.weekBest : settings.historyBest) = best;
         }
         // The reset time is game-wide, not per account. It is applied here, before the player's
         // settings.
         if (control::has(command, "reset")) {
           const auto reset = control::integer(command, "reset", 0);
           if (reset < 1 || reset > CgiGameServer::kWeekSeconds) return devControlFail(command, "reset is 1 to 604800 seconds");
           games->setResetIn(reset);
         }
         // The answer is read back from the game after set(), so it shows the stored values rather
         // than echoing the request.
         games->set(static_cast<uint64_t>(uin), settings);
         const CgiGameServer::Player p = games->player(static_cast<uint64_t>(uin));
         Value result = Value::emptyDictionary();
         result.set("power", p.power);
         result.set("week", p.weekBest);
         result.set("history", p.historyBest);
         result.set("reset", games->secondsToReset());
         return ControlChannel::ok(command, result);
       })},
      {{"refuse", "what=chat|favourites|records [count=N] [code=N]",
        "refuse the next chat sends (or favourites-box requests, or love-record writes) with a code"},
       Handler([](DevControl& self, const Value& command) {
         if (!self.cgi_) return devControlFail(command, "this devserver has no CGI backend");
         const std::string what = control::text(command, "what");
         const auto count = control::integer(command, "count", 1);
         const auto code = control::integer(command, "code", 0);
         // A count of 0 is accepted, and it sets the pending refusals to zero. Values above 1000
         // or a code above 99999 are refused together with an unknown what.
         if ((what != "chat" && what != "favourites" && what != "records") || count < 0 || count > 1000 || code < 0 ||
             code > 99999)
           return devControlFail(command, "refuse needs what=chat|favourites|records, a count of 0 to 1000 and a code");
         // Exactly one of the three refusal counters changes. A code of 0 sets the count but keeps
         // the code the world already had.
         self.cgi_->withWorld([&](CgiCoupleWorld& world) {
           if (what == "chat") {
             world.chatRefusalsNext = static_cast<int>(count);
             if (code) world.chatRefusalCode = static_cast<int32_t>(code);
           } else if (what == "records") {
             world.shareWriteRefusalsNext = static_cast<int>(count);
             if (code) world.shareRefusalCode = static_cast<int32_t>(code);
           } else {
             world.favouriteRefusalsNext = static_cast<int>(count);
             if (code) world.favouriteRefusalCode = static_cast<int32_t>(code);
           }
           // withWorld returns the lambda's result. The value is ignored here.
           return 0;
         });
         return ControlChannel::ok(command);
       })},
      {{"remote", "uin=N [flags=N] [param=TEXT] [clear=BOOL]",
        "the remote-control order the account's main page carries (\"controlflags\", \"controlparam\"); clear drops the parameter"},
       Handler([](DevControl& self, const Value& command) {
         if (!self.cgi_) return devControlFail(command, "this devserver has no CGI backend");
         const auto uin = control::integer(command, "uin");
         const auto flags = control::integer(command, "flags", 0);
         // flags defaults to 0 only so that the range check passes. It is written to the user only
         // when the key is present.
         if (uin <= 0 || flags < 0 || flags > 0xffff) return devControlFail(command, "remote needs a uin and flags of 0 to 65535");
         // The flags, param and clear changes apply to the user together inside one withWorld
         // call. An unknown uin changes nothing and is refused.
         const bool known = self.cgi_->withWorld([&](CgiCoupleWorld& world) {
           auto* user = world.user(static_cast<uint64_t>(uin));
           if (!user) return false;
           if (control::has(command, "flags")) user->controlFlags = static_cast<int32_t>(flags);
           if (control::has(command, "param")) user->controlParam = control::text(command, "param");
           // clear runs after param, so {param:"x", clear:true} leaves no parameter. Only a JSON
           // true counts: "clear":1 does nothing.
           if (command["clear"] == Value(true)) user->controlParam.reset();
           return true;
         });
         if (!known) return devControlFail(command, "no such account");
         return ControlChannel::ok(command);
       })},
      {{"logs", "uin=N", "the log texts the account's app uploaded on a remote-control order, the latest last"},
       Handler([](DevControl& self, const Value& command) {
         if (!self.cgi_) return devControlFail(command, "this devserver has no CGI backend");
         // uin is not range-checked here. An account the world does not find gives "no such
         // account".
         const auto uin = control::integer(command, "uin");
         Value list = Value::emptyArray();
         const bool known = self.cgi_->withWorld([&](CgiCoupleWorld& world) {
           auto* user = world.user(static_cast<uint64_t>(uin));
           if (!user) return false;
           // The texts are copied in stored order, which the usage text describes as latest last.
           for (const auto& text : user->uploadedLogs) list.push(Value(text));
           return true;
         });
         if (!known) return devControlFail(command, "no such account");
         return ControlChannel::ok(command, list);
       })},
      {{"upload", "[stall=N]",
        "the upload server: the next stall data requests are read whole and never answered; answers the stalled so far"},
       Handler([](DevControl& self, const Value& command) {
         if (!self.upload_) return devControlFail(command, "no upload server");
         // Without stall, this only reports how many requests have been stalled so far.
         if (control::has(command, "stall")) {
           const int64_t stall = control::integer(command, "stall");
           // A stall value of 0 is accepted and passed to stallNextData like any other count.
           if (stall < 0 || stall > 1000) return devControlFail(command, "stall is 0 to 1000");
           self.upload_->stallNextData(static_cast<int>(stall));
         }
         Value result = Value::emptyDictionary();
         result.set("stalled", static_cast<int64_t>(self.upload_->stalledCount()));
         return ControlChannel::ok(command, result);
       })},
      {{"quit", "", "stop the servers and leave"},
       Handler([](DevControl& self, const Value& command) {
         // The answer is still sent. serve() tests quit_ only after sending it, so the driver gets
         // its ok before the loop ends.
         self.quit_ = true;
         return ControlChannel::ok(command);
       })},
  };
  return kEntries;
}

// Built once on the first call, from the same entries handle() dispatches to.
const CommandTable& DevControl::table() {
  static const CommandTable kTable = [] {
    std::vector<CommandSpec> specs;
    for (const auto& entry : entries()) specs.push_back(entry.spec);
    return CommandTable("the devserver's control commands", specs);
  }();
  return kTable;
}

DevControl::DevControl(DevWorld& world, platform::ManualClock* clock) : world_(world), clock_(clock) {}

Value DevControl::handle(const Value& command) {
  // The table's check comes first: an answer refused with a reason never reaches a handler.
  if (auto why = table().check(command)) return ControlChannel::error(command, *why);
  // An entry is found by exact, case-sensitive name, in table order.
  const std::string cmd = control::text(command, "cmd");
  for (const auto& entry : entries())
    if (entry.spec.name == cmd) return entry.handler(*this, command);
  // Reached only when check() lets through a cmd that no entry carries.
  return ControlChannel::error(command, "unknown command \"" + cmd + "\"");
}

void DevControl::serve(ControlChannel& channel) {
  // The 200 ms wait bounds how long the loop takes to notice quit_ or the end of input.
  while (!quit_ && !channel.closed()) {
    auto line = channel.next(std::chrono::milliseconds(200));
    if (!line) continue;
    // A line that is not a JSON object is answered with an error built from an empty Value, so no
    // request number comes back. The loop then keeps serving.
    if (!line->command) {
      std::fprintf(stderr, "devserver: control: %s\n", line->error.c_str());
      channel.send(ControlChannel::error(Value(), line->error));
      continue;
    }
    // The command is echoed to standard error, cut to 300 bytes on a character boundary. "?"
    // stands in if it cannot be written back to JSON.
    const std::string written = platform::Json::write(*line->command).value_or("?");
    std::fprintf(stderr, "devserver: control <- %s\n", control::shortened(written, kDevControlLogBytes).c_str());
    auto answer = handle(*line->command);
    // Only failures are logged on the way out, with their error text cut like the command.
    if (!answer["ok"].boolValue())
      std::fprintf(stderr, "devserver: control -> %s\n",
                   control::shortened(answer["error"].string(), kDevControlLogBytes).c_str());
    channel.send(answer);
  }
}
