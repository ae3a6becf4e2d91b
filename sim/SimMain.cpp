// twyn_sim: Twynhome's host program. Today it runs the first real round of the system against
// the devserver on loopback (TwynDemo) and prints each step. Exit status 0 when every step
// worked; 1 with the reason otherwise, or when the whole round takes longer than 30 seconds.
// The system's own diagnostic lines stay in its log files unless --verbose is given.
//
//   twyn_sim [--verbose]
//   twyn_sim --script FILE    plays a session of app hosts from a script (sim/scripts/)
//   twyn_sim --prompt         one app host driven from the terminal

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--verbose") {
      verbose = true;
    } else if (std::string(argv[i]) == "--script" && i + 1 < argc) {
      return runScriptFile(argv[i + 1], std::cout);
    } else if (std::string(argv[i]) == "--prompt") {
      return runPrompt(std::cin, std::cout, ::isatty(STDIN_FILENO) != 0);
    } else {
      std::fprintf(stderr, "usage: twyn_sim [--verbose] | --script FILE | --prompt\n");
      return 2;
    }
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
