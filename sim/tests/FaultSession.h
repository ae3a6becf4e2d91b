#pragma once
// A session of app hosts for the fault tests: steps written as script lines, played by a script
// runner (whose harness kills and restarts hosts and the devserver), and questions asked of a
// host or the devserver directly, answered as values.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

class FaultSession {
 public:
  explicit FaultSession(bool testCommands = false) : runner_(out_, options(testCommands)) {}
  // After a failure the logs and sandboxes stay (their folder is printed).
  ~FaultSession() {
    runner_.finish();
    if (::testing::Test::HasFailure()) std::printf("%s", runner_.harness().collectFailure().c_str());
  }

  // Plays script lines ("A tap tag=305\nA advance seconds=1"); fails with the run's output at the
  // first step that fails.
  ::testing::AssertionResult play(const std::string& lines) {
    std::istringstream in(lines);
    int line = 0;
    for (std::string text; std::getline(in, text);) {
      std::string error;
      auto step = ScriptRunner::parse(text, ++line, &error);
      if (!error.empty()) return ::testing::AssertionFailure() << "\"" << text << "\": " << error;
      if (!step) continue;
      step->number = ++steps_;
      if (!runner_.run(*step))
        return ::testing::AssertionFailure() << runner_.failureReport(*step) << "\nthe run so far:\n" << out_.str();
    }
    return ::testing::AssertionSuccess();
  }
  // A command's answer from a host ("server": the devserver); a failure fails the test.
  platform::Value ask(const std::string& who, const std::string& json) {
    auto command = platform::Json::parse(json);
    EXPECT_TRUE(command) << json;
    if (!command) return {};
    auto* process = who == "server" ? runner_.harness().devServer() : runner_.harness().host(who);
    EXPECT_TRUE(process) << who;
    if (!process) return {};
    auto answer = process->send(*command);
    EXPECT_TRUE(answer) << answer.error;
    return answer.result;
  }
  Harness& harness() { return runner_.harness(); }
  std::string output() const { return out_.str(); }

  // The shell app's login of a launched host as a person types it (10001 or 10002), on to home;
  // the first one on a phone also taps the one-time guide away.
  static std::string logIn(const std::string& host, const std::string& uin, bool first = true) {
    const std::string password = uin == "10001" ? "twyn-pass-1234" : "twyn-pass-5678";
    return host + " type tag=101 value=" + uin + "\n" + host + " type tag=102 value=" + password + "\n" + host +
           " advance seconds=1\n" + host + " tap tag=103\n" + host + " wait state=screen equals=home limit_ms=20000\n" +
           (first ? host + " tap tag=313\n" : std::string());
  }
  // From home into the chat, its list loaded.
  static std::string openChat(const std::string& host) {
    return host + " tap tag=305\n" + host + " advance seconds=1\n" + host +
           " wait state=screen equals=message limit_ms=20000\n" + host + " idle\n";
  }

 private:
  static ScriptRunner::Options options(bool testCommands) {
    ScriptRunner::Options options;
    options.harness.testCommands = testCommands;
    options.pictures = platform::testing::tempDir() / "pictures";
    return options;
  }

  std::ostringstream out_;
  ScriptRunner runner_;
  int steps_ = 0;
};

// The sample pictures of the devserver's fixtures, by file name.
inline std::string fixturePicture(const std::string& name) {
  return (platform::testing::sourceDir() / "devserver" / "fixtures" / "album" / name).string();
}
