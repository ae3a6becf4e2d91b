#pragma once
// The app host's control commands (one JSON object a line; see README "The app host"). The
// commands, their arguments and one-line descriptions are one table (HostCommands::table();
// "help" prints it, as do `twyn_host --help` and `twyn_sim --help`). With test commands on, the
// host also takes crash (aborts) and hang (stops answering), for the harness's tests.
//
// To add a command, add one entry to the table in HostCommands.cpp:
//   {{"camera", "file=TEXT [position=front|back]", "what the camera sees from now on"},
//    Handler([](HostCommands& self, const Value& command) { ...; return self.done(command); })},
// The table checks the keys and value kinds before the handler runs; the handler reaches the app
// through self.app() and answers with self.done(command, result) or self.fail(command, why).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "devserver/control/CommandTable.h"

#include "platform/foundation/Value.h"

class HostApp;

class HostCommands {
 public:
  // A wait never lasts longer than this (real time), whatever limit_ms asks.
  static constexpr std::chrono::milliseconds kMaxWait{60000};
  static constexpr std::chrono::milliseconds kDefaultWait{20000};
  static constexpr double kMaxAdvanceSeconds = 86400;
  // Swings of one fed shake, and the largest sound file the microphone takes.
  static constexpr int64_t kMaxShakes = 20;
  static constexpr uint64_t kMaxSoundFileBytes = 64u << 20;
  static constexpr std::chrono::milliseconds kQuietSpell{50};
  // `idle` also waits (at most this long, real time) for the app's loads and network-service
  // requests in flight, so that a slow reply on a loaded machine lands before the next clock move.
  static constexpr std::chrono::milliseconds kInFlightSpell{3000};
  // The longest drag (points either way) and hold (seconds on the clock) a command makes.
  static constexpr double kMaxDragPoints = 2000, kMaxHoldSeconds = 600;
  // On the real clock a touch waits (at most kTouchSettle) until its view has stood still for
  // kTouchStill.
  static constexpr std::chrono::milliseconds kTouchSettle{3000};
  static constexpr std::chrono::milliseconds kTouchStill{700};
  // A render waits at most this long (real time) for the pictures in flight.
  static constexpr std::chrono::milliseconds kRenderWait{20000};

  HostCommands(HostApp& app, bool testCommands);
  // The commands: their names, arguments and descriptions.
  static const CommandTable& table();
  // The names the state command (and a wait on a state) knows, in the order its help lists them.
  static const std::vector<std::string>& stateNames();
  // Answers one command (refused with its usage when the table refuses it).
  platform::Value handle(const platform::Value& command);
  // The command as it may be logged: a password, and text typed into a secure field, hidden.
  platform::Value loggable(const platform::Value& command);
  bool quit() const { return quit_; }
  // How the process leaves after its quit (the end_with test command; 0: status 0, no signal).
  int endStatus() const { return endStatus_; }
  int endSignal() const { return endSignal_; }

  // For the handlers: the app, and the two answers (done() brings the screen up to date first).
  HostApp& app() { return app_; }
  platform::Value done(const platform::Value& command, platform::Value result = platform::Value());
  platform::Value fail(const platform::Value& command, const std::string& why);

 private:
  using Handler = std::function<platform::Value(HostCommands& self, const platform::Value& command)>;
  struct Entry {
    CommandSpec spec;
    Handler handler;
  };
  static const std::vector<Entry>& entries();
  platform::Value waitForView(const platform::Value& command);
  platform::Value waitForState(const platform::Value& command);
  platform::Value touch(const platform::Value& command);
  platform::Value drag(const platform::Value& command);
  platform::Value hold(const platform::Value& command);
  platform::Value photo(const platform::Value& command);
  platform::Value pick(const platform::Value& command);
  platform::Value microphone(const platform::Value& command);
  platform::Value open(const platform::Value& command);

  HostApp& app_;
  bool testCommands_;
  bool quit_ = false;
  int endStatus_ = 0;
  int endSignal_ = 0;
};
