// twyn_sim: Twynhome's host program. By default it plays the app's first session against the
// devserver on loopback (sim/scripts/first-session.twyn): the app starts on the login screen, the
// paired demo account logs in and lands on the home screen; each step is printed with each
// screen's tree, and the login and home screens are drawn as PNGs (into --pictures DIR, by default
// "first-session" in the current folder). Exit status 0 when every step worked, 1 otherwise.
//
//   twyn_sim [--pictures DIR]          the first session
//   twyn_sim --round [--verbose]       the first round of the network layers alone (TwynDemo),
//                                      within 30 seconds; --verbose shows the system's log lines
//   twyn_sim --script FILE [--pictures DIR]   plays a session of app hosts from a script
//   twyn_sim --prompt                  one app host driven from the terminal

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "sim/TwynDemo.h"
#include "sim/harness/ScriptRunner.h"

namespace {

constexpr auto kOverallLimit = std::chrono::seconds(30);

// Ends the process when the round has not finished in time, wherever it is stuck (the one way out
// that does not return from main: the stuck thread cannot be made to).
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "twyn_sim: FAILED: the demo did not finish within %lld seconds\n",
                         static_cast<long long>(limit.count()));
            std::fflush(nullptr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  bool round = false;
  bool prompt = false;
  std::string script = std::string(TWYN_SOURCE_DIR) + "/sim/scripts/first-session.twyn";
  std::optional<std::filesystem::path> pictures;
  bool firstSession = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--round") {
      round = true;
    } else if (arg == "--script" && i + 1 < argc) {
      script = argv[++i];
      firstSession = false;
    } else if (arg == "--pictures" && i + 1 < argc) {
      pictures = std::filesystem::path(argv[++i]);
    } else if (arg == "--prompt") {
      prompt = true;
    } else {
      std::fprintf(stderr,
                   "usage: twyn_sim [--pictures DIR] | --round [--verbose] | --script FILE [--pictures DIR] | "
                   "--prompt\n");
      return 2;
    }
  }
  if (prompt) return runPrompt(std::cin, std::cout, ::isatty(STDIN_FILENO) != 0);
  if (!round) {
    if (firstSession) {
      std::printf("Twynhome: the app's first session on loopback\n");
      std::fflush(stdout);
      if (!pictures) pictures = std::filesystem::path("first-session");
    }
    return runScriptFile(script, std::cout, true, pictures);
  }
  // The steps are the story: the system's own diagnostic lines go to its log files in the sandbox
  // unless asked for (errors are always shown).
  if (!verbose) {
    KynLogger::setConsoleEchoEnabled(false);
    platform::setLogLevel(platform::LogLevel::Error);
  }
  int result = 0;
  {
    // The round watches its own limit at every wait; the watchdog catches a hang anywhere else.
    Watchdog watchdog(kOverallLimit + std::chrono::seconds(5));
    platform::RunLoop::main();
    platform::Thread::setCurrentName("main");
    std::printf("Twynhome: the first round on loopback\n");
    TwynDemo::Options options;
    options.limit = kOverallLimit;
    TwynDemo demo(options);
    result = demo.run();
    if (result != 0) std::fprintf(stderr, "twyn_sim: FAILED: %s\n", demo.failure().c_str());
  }
  return result;
}
