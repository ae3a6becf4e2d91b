#pragma once
// The app host's control commands (one JSON object a line; see README "The app host"):
//   launch                                     run the app's launch (the launch hook, or the
//                                              placeholder screen)
//   login {uin, password}                      the demo app: log in through the facade and wait
//                                              (limit_ms); the app shell logs in on its screen
//   logout                                     log out and wait until the account is gone
//   request {command, body}                    a business request; waits for its outcome
//   tap / long_press {text | tag | class}      touch a shown view
//   type {text | tag | class, value}           type into a text input
//   swipe {text | tag | class, direction}      "left", "right", "up" or "down"
//   alert_button {title} / sheet_button {title}
//   network {status}                           "wifi", "wwan" or "none"
//   notification {userInfo}                    a remote notification delivered to the app
//   background / foreground                    the user leaves the app (home button) / comes back
//   advance {seconds}                          move the host's manual clock
//   wait {state, equals | at_least, limit_ms}  run until a state value holds (real-time bound)
//   wait {text | tag | class, [shows], [gone], limit_ms}
//                                              run until such a view is shown (the view showing
//                                              the text "shows"), or with gone=true until none is
//   idle {limit_ms}                            run until nothing is left to run for a quiet spell
//   state {name}                               read a state value (HostApp::state)
//   tree                                       the screen as a text tree
//   render {file}                              the screen as a PNG in the host's folder
//   quit                                       shut the app down and leave
// With test commands on: crash (aborts) and hang (stops answering), for the harness's tests.

#include <chrono>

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

  HostCommands(HostApp& app, bool testCommands);
  platform::Value handle(const platform::Value& command);
  // The command as it may be logged: a password, and text typed into a secure field, hidden.
  platform::Value loggable(const platform::Value& command);
  bool quit() const { return quit_; }

 private:
  HostApp& app_;
  bool testCommands_;
  bool quit_ = false;
};
