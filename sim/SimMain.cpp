// twyn_sim: Twynhome's host program. By default it plays the app's first session against the
// devserver on loopback (sim/scripts/first-session.twyn): the app starts on the login screen, the
// paired demo account logs in and lands on the home screen; each step is printed with each
// screen's tree, and the login and home screens are kept as PNGs in the run's picture folder.
// --help prints the options, the exit codes and every command of a script.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/net/NetworkEnd.h"
#include "sim/ClientSetup.h"
#include "sim/TwynDemo.h"
#include "sim/harness/RunInterrupt.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/paths/PrintablePath.h"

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

constexpr const char* kSimUsage =
    "usage: twyn_sim [--pictures DIR] [--keep]                the app's first session\n"
    "       twyn_sim --script FILE [--pictures DIR] [--keep]  a session of app hosts played from a script\n"
    "       twyn_sim --prompt [--pictures DIR] [--keep]       one app host driven from the terminal\n"
    "       twyn_sim --round [--verbose]                      the first round of the network layers alone\n"
    "       twyn_sim --help\n";

void printSimHelp() {
  std::printf(
      "twyn_sim: plays sessions of Twynhome app hosts (twyn_host) against one devserver (twyn_devserver).\n\n"
      "%s\n"
      "  --pictures DIR  the run's picture folder (default <build>/pictures/<script name>/<date-time>/):\n"
      "                  each render kept as <host>-<step>-<name>.png, failures' screens, contact.png;\n"
      "                  DIR is used when the run makes it, otherwise the run keeps its pictures in a new\n"
      "                  folder inside it (<script name>-<date-time>) and says so: no file of DIR is\n"
      "                  replaced or followed. The prompt makes its folder when it first keeps a picture.\n"
      "  --keep          keep the run's scratch folder (logs, sandboxes) and print its path\n"
      "  --verbose       (--round) the system's log lines too\n"
      "  TWYN_RESOURCES  names the app's resources folder (default: the source tree's resources/)\n\n"
      "exit codes: 0 every step worked; 1 a step failed (the step, every host's and the devserver's last\n"
      "log lines, with each host's last line before them that tells of an error; a picture that could\n"
      "not be kept fails its step), the prompt refused a line, a host or the devserver left with a\n"
      "status other than 0 or by a signal (its last log lines; the scratch folder is then kept), or the\n"
      "round's sandbox did not keep the client's files (a full temporary folder); 2 nothing was run (a\n"
      "bad option or one given twice, a script not read or refused, no resources folder, a temporary\n"
      "folder (TMPDIR; an empty one is unset) or a pictures folder that cannot be made or written: one\n"
      "line, in every mode); 130 interrupted (Ctrl-C, Ctrl-\\, SIGTERM or SIGHUP, or the reader of the\n"
      "output left, as `| head` does), in every mode: the run removes its scratch folder or sandbox and\n"
      "says \"twyn_sim: interrupted\". Error lines go to standard error. A path holding a line break or\n"
      "another control character is printed quoted, with those escaped.\n\n"
      "A file a step reads (photo, camera, microphone, chat_send) given relatively is found from the\n"
      "script's folder, or at the prompt from the current folder. A render waits for the pictures its\n"
      "screen is loading (render wait=false draws it as it is).\n\n%s",
      kSimUsage, ScriptRunner::help().c_str());
}

// A mistake on the command line: named on one line, then the usage; nothing runs.
int simRefuse(const std::string& why) {
  std::fprintf(stderr, "twyn_sim: %s\n%s(twyn_sim --help tells more)\n", why.c_str(), kSimUsage);
  return kScriptNotRun;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) reached while the run writes (a picture, a log) fails that write
  // instead of killing the run half-way: the run removes the file it began and ends as after any
  // failed step, cleaning up. The hosts and the devserver inherit this.
  std::signal(SIGXFSZ, SIG_IGN);
  bool verbose = false;
  bool round = false;
  bool prompt = false;
  std::string script = std::string(TWYN_SOURCE_DIR) + "/sim/scripts/first-session.twyn";
  ScriptRunner::Options options;
  bool firstSession = true;
  bool help = false;
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A second value would silently replace the first (one script and one picture folder a run),
    // and a second switch says nothing the first did not: every option is given once.
    if (!given.insert(arg == "-h" ? "--help" : arg).second) return simRefuse(arg + " is given twice (a run takes one)");
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--round") {
      round = true;
    } else if ((arg == "--script" || arg == "--pictures") && i + 1 < argc &&
               std::string_view(argv[i + 1]).substr(0, 2) == "--") {
      // "--pictures --keep": the option's value was left out, not a folder named "--keep".
      return simRefuse("a value is missing after \"" + arg + "\" (" + argv[i + 1] + " is an option)");
    } else if (arg == "--script" && i + 1 < argc) {
      script = argv[++i];
      firstSession = false;
    } else if (arg == "--pictures" && i + 1 < argc) {
      options.pictures = std::filesystem::path(argv[++i]);
    } else if (arg == "--prompt") {
      prompt = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      const bool valued = arg == "--script" || arg == "--pictures";
      return simRefuse((valued ? "a value is missing after \"" : "unknown option \"") + arg + "\"");
    }
  }
  // --help answers once every other option was read: a mistake beside it is still refused.
  if (help) {
    printSimHelp();
    return 0;
  }
  // Options that belong to another form of the command are refused rather than passed over.
  const bool scriptGiven = !firstSession;
  if (round && (scriptGiven || prompt || options.pictures || options.keep))
    return simRefuse("--round plays the network round alone: it takes only --verbose");
  if (verbose && !round) return simRefuse("--verbose belongs to --round (a script's steps print their answers)");
  if (prompt && scriptGiven) return simRefuse("--prompt drives one host from the terminal: it takes no --script");
  std::string error;
  if (!resourcesFolder(&error)) {
    std::fprintf(stderr, "twyn_sim: %s\n", error.c_str());
    return kScriptNotRun;
  }
  if (prompt || !round) {
    // A file-system error the runner did not foresee is told on one line, not an abort (the run's
    // processes and scratch folder are cleaned up on the way out).
    options.errors = &std::cerr;
    try {
      if (prompt) return runPrompt(std::cin, std::cout, ::isatty(STDIN_FILENO) != 0, options);
      if (firstSession) {
        std::printf("Twynhome: the app's first session on loopback\n");
        std::fflush(stdout);
      }
      return runScriptFile(script, std::cout, options);
    } catch (const std::filesystem::filesystem_error& e) {
      std::cout << std::flush;
      std::fprintf(stderr, "twyn_sim: FAILED: %s\n", printableFilesystemError(e).c_str());
      return kScriptFailed;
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
    // An interrupt, or the reader of the output leaving, ends the round as it ends every run: the
    // round stops at its next wait and removes its sandbox (the account's login file, tickets and
    // keychain items).
    RunInterrupt interrupt;
    TwynDemo::Options options;
    options.limit = kOverallLimit;
    options.interrupted = [] { return RunInterrupt::interrupted(); };
    TwynDemo demo(options);
    // The round's sandbox goes in the temporary folder: one that is missing or takes no folder ends
    // the round before anything runs or prints.
    if (std::string why; !demo.makeSandbox(&why)) {
      std::fprintf(stderr, "twyn_sim: %s; nothing was run\n", why.c_str());
      return kScriptNotRun;
    }
    // The round watches its own limit at every wait; the watchdog catches a hang anywhere else.
    Watchdog watchdog(kOverallLimit + std::chrono::seconds(5));
    platform::RunLoop::main();
    platform::Thread::setCurrentName("main");
    std::printf("Twynhome: the first round on loopback\n");
    std::fflush(stdout);
    try {
      result = demo.run();
    } catch (const std::filesystem::filesystem_error& e) {
      // A file-system error the round did not foresee is told on one line, not an abort.
      std::fflush(stdout);
      std::fprintf(stderr, "twyn_sim: FAILED: %s\n", printableFilesystemError(e).c_str());
      result = kScriptFailed;
    }
    // Nothing of the network layer runs on while the process's static objects go.
    platform::stopNetworkForExit();
    if (RunInterrupt::interrupted()) {
      std::fprintf(stderr, "twyn_sim: interrupted\n");
      return kScriptInterrupted;
    }
    if (result != 0 && !demo.failure().empty()) std::fprintf(stderr, "twyn_sim: FAILED: %s\n", demo.failure().c_str());
  }
  return result;
}
