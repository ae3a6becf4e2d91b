#include "devserver/control/DevControl.h"

#include "devserver/cgi/CgiAlbum.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/control/ControlChannel.h"
#include "devserver/kyn/KynDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"

using platform::Value;

namespace {

// One advance moves the clock at most this far (a day).
constexpr double kMaxAdvanceSeconds = 86400;

}  // namespace

DevControl::DevControl(DevWorld& world, platform::ManualClock* clock) : world_(world), clock_(clock) {}

Value DevControl::handle(const Value& command) {
  const std::string cmd = control::text(command, "cmd");
  auto& kyn = *world_.kynServer();
  auto& held = kyn.heldReplies();
  if (cmd == "push") {
    const auto uin = control::integer(command, "uin");
    if (uin <= 0 || !control::has(command, "text")) return ControlChannel::error(command, "push needs uin and text");
    const size_t sent =
        world_.push(static_cast<uint64_t>(uin), {platform::dataFromString(control::text(command, "text"))});
    Value result = Value::emptyDictionary();
    result.set("connections", static_cast<int64_t>(sent));
    return ControlChannel::ok(command, result);
  }
  if (cmd == "hold") {
    const std::string which = control::text(command, "command");
    if (which.empty()) return ControlChannel::error(command, "hold needs a command");
    held.hold(which, static_cast<int>(control::integer(command, "count", -1)));
    return ControlChannel::ok(command);
  }
  if (cmd == "unhold") {
    held.stopHolding();
    return ControlChannel::ok(command);
  }
  if (cmd == "held") {
    Value list = Value::emptyArray();
    for (const auto& h : held.held()) {
      Value item = Value::emptyDictionary();
      item.set("id", static_cast<int64_t>(h.id));
      item.set("command", h.command);
      item.set("seqNo", static_cast<int64_t>(h.seqNo));
      item.set("uin", static_cast<int64_t>(h.uin));
      list.push(std::move(item));
    }
    return ControlChannel::ok(command, list);
  }
  if (cmd == "release" || cmd == "drop") {
    const auto id = control::integer(command, "id", -1);
    if (id <= 0) return ControlChannel::error(command, cmd + " needs an id");
    const bool done = cmd == "release" ? held.release(static_cast<uint64_t>(id)) : held.drop(static_cast<uint64_t>(id));
    if (!done) return ControlChannel::error(command, "no held reply " + std::to_string(id) + " (or its connection is gone)");
    return ControlChannel::ok(command);
  }
  if (cmd == "advance") {
    if (!clock_) return ControlChannel::error(command, "the devserver runs on the real clock");
    const double s = control::number(command, "seconds", -1);
    if (!(s >= 0 && s <= kMaxAdvanceSeconds))
      return ControlChannel::error(command, "seconds must be between 0 and " + std::to_string(kMaxAdvanceSeconds));
    clock_->advanceSeconds(s);
    Value result = Value::emptyDictionary();
    result.set("wallTime", platform::Clock::wallTime());
    return ControlChannel::ok(command, result);
  }
  if (cmd == "state") {
    Value state = Value::emptyDictionary();
    Value accounts = Value::emptyArray();
    for (const auto& account : world_.accounts()) {
      Value item = Value::emptyDictionary();
      item.set("uin", static_cast<int64_t>(account.uin));
      item.set("nick", account.nick);
      item.set("connections", static_cast<int64_t>(kyn.openSessions(account.uin)));
      accounts.push(std::move(item));
    }
    state.set("accounts", accounts);
    state.set("requests", static_cast<int64_t>(kyn.requests().size()));
    state.set("acknowledgements", static_cast<int64_t>(world_.acknowledgements().size()));
    state.set("held", static_cast<int64_t>(held.held().size()));
    state.set("wallTime", platform::Clock::wallTime());
    state.set("manualClock", clock_ != nullptr);
    return ControlChannel::ok(command, state);
  }
  if (cmd == "cgi") {
    if (!cgi_) return ControlChannel::error(command, "this devserver has no CGI backend");
    const auto uin = control::integer(command, "uin");
    const std::string name = control::text(command, "cgi");
    if (uin <= 0 || name.empty()) return ControlChannel::error(command, "cgi needs uin and cgi");
    CgiRequest request;
    request.command = "control";
    request.cgi = name;
    request.method = "POST";
    request.uin = static_cast<uint64_t>(uin);
    if (const Value* params = command.find("params")) {
      if (!params->isDictionary()) return ControlChannel::error(command, "params is an object of strings");
      if (params->size() > CgiBackend::kMaxParams) return ControlChannel::error(command, "too many params");
      for (const auto& [key, value] : params->dictionary()) {
        if (!key.isString() || !value.isString())
          return ControlChannel::error(command, "params is an object of strings");
        request.params[key.string()] = value.string();
      }
    }
    CgiReply reply = cgi_->act(request);
    return ControlChannel::ok(command, reply.json);
  }
  if (cmd == "album") {
    if (!cgi_ || !resources_) return ControlChannel::error(command, "this devserver serves no album");
    const auto uin = control::integer(command, "uin");
    const auto count = control::integer(command, "count", 1);
    if (uin <= 0 || count < 1 || count > static_cast<int64_t>(CgiAlbumSeed::kMaxPhotos))
      return ControlChannel::error(command, "album needs uin and a count of 1 to " +
                                                std::to_string(CgiAlbumSeed::kMaxPhotos));
    const auto large = platform::FileManager::contentsAtPath(fixtures_ + "/album/large.png");
    const auto small = platform::FileManager::contentsAtPath(fixtures_ + "/album/small.png");
    const auto head = platform::FileManager::contentsAtPath(fixtures_ + "/album/head.png");
    if (!large || !small || !head) return ControlChannel::error(command, "the album pictures are missing");
    const size_t added = CgiAlbumSeed::seed(*cgi_, *resources_, static_cast<uint64_t>(uin), static_cast<size_t>(count),
                                            static_cast<int64_t>(platform::Clock::wallTime()), *large, *small, *head);
    if (!added) return ControlChannel::error(command, "the account is not paired");
    Value result = Value::emptyDictionary();
    result.set("added", static_cast<int64_t>(added));
    return ControlChannel::ok(command, result);
  }
  if (cmd == "quit") {
    quit_ = true;
    return ControlChannel::ok(command);
  }
  return ControlChannel::error(command, "unknown command \"" + cmd + "\"");
}

void DevControl::serve(ControlChannel& channel) {
  while (!quit_ && !channel.closed()) {
    auto line = channel.next(std::chrono::milliseconds(200));
    if (!line) continue;
    if (!line->command) {
      channel.send(ControlChannel::error(Value(), line->error));
      continue;
    }
    channel.send(handle(*line->command));
  }
}
