// twyn_host: one Twynhome app in one process, driven over its control channel (JSON lines on
// standard input and output; the commands are HostCommands::table(), printed by --help). Its log
// lines go to standard error.
//
//   twyn_host --folder DIR --login-port N --login-http-port N --kyn-port N [--kyn-port N]...
//             [--kyn-http-port N]... [--upload-port N] [--server-host IP] [--clock manual|real] [--app shell|demo]
//             [--test-commands]
//
// The app is the app shell (THAppDelegate), or with --app demo the demo round's placeholder.
// DIR is the host's own folder (made private to the user); the sandbox lives in it. The first
// answer line is {"ok":true,"result":{"ready":true,"pid":...}}.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "sim/host/HostApp.h"
#include "sim/host/HostCommands.h"
#include "sim/host/HostShellApp.h"

namespace {

constexpr const char* kHostUsage =
    "usage: twyn_host --folder DIR --login-port N --login-http-port N --kyn-port N [--kyn-port N]...\n"
    "                 [--kyn-http-port N]... [--upload-port N] [--server-host IP] [--clock manual|real]\n"
    "                 [--app shell|demo] [--test-commands]\n";

void usage() {
  std::fputs(kHostUsage, stderr);
  std::fputs("(twyn_host --help lists the commands)\n", stderr);
}

// An answer line in the log is cut there (on a character boundary).
constexpr size_t kHostLogAnswerBytes = 300;

bool port(const char* text, uint16_t* out) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || n <= 0 || n > 65535) return false;
  *out = static_cast<uint16_t>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HostApp::Options options;
  bool testCommands = false;
  bool shellApp = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    uint16_t p = 0;
    if (arg == "--help" || arg == "-h") {
      std::printf("twyn_host: one Twynhome app in one process, driven over its control channel: one JSON object a\n"
                  "line on standard input ({\"cmd\":\"tap\",\"tag\":103}), one answer a line on standard output.\n\n"
                  "%s\n%s:\n%s",
                  kHostUsage, HostCommands::table().title().c_str(), HostCommands::table().help().c_str());
      return 0;
    }
    if (arg == "--test-commands") {
      testCommands = true;
    } else if (arg == "--app" && hasValue && (std::string(argv[i + 1]) == "shell" || std::string(argv[i + 1]) == "demo")) {
      shellApp = std::string(argv[++i]) == "shell";
    } else if (arg == "--folder" && hasValue) {
      options.folder = argv[++i];
    } else if (arg == "--server-host" && hasValue) {
      options.endpoints.host = argv[++i];
    } else if (arg == "--clock" && hasValue && (std::string(argv[i + 1]) == "manual" || std::string(argv[i + 1]) == "real")) {
      options.manualClock = std::string(argv[++i]) == "manual";
    } else if (arg == "--login-port" && hasValue && port(argv[i + 1], &p)) {
      options.endpoints.loginPort = p;
      ++i;
    } else if (arg == "--login-http-port" && hasValue && port(argv[i + 1], &p)) {
      options.endpoints.loginHttpPort = p;
      ++i;
    } else if (arg == "--kyn-port" && hasValue && port(argv[i + 1], &p)) {
      options.endpoints.kynTcpPorts.push_back(p);
      ++i;
    } else if (arg == "--kyn-http-port" && hasValue && port(argv[i + 1], &p)) {
      options.endpoints.kynHttpPorts.push_back(p);
      ++i;
    } else if (arg == "--upload-port" && hasValue && port(argv[i + 1], &p)) {
      options.endpoints.uploadPort = p;
      ++i;
    } else {
      usage();
      return 2;
    }
  }
  std::error_code ec;
  if (options.folder.empty() || !std::filesystem::is_directory(options.folder, ec) || options.endpoints.loginPort == 0 ||
      options.endpoints.kynTcpPorts.empty()) {
    usage();
    return 2;
  }
  // The host's folder holds its sandbox (tickets included): the user's alone.
  if (::chmod(options.folder.c_str(), 0700) != 0) {
    std::fprintf(stderr, "twyn_host: cannot make %s private\n", options.folder.c_str());
    return 1;
  }

  if (shellApp) HostShellApp::install();
  auto loop = platform::RunLoop::main();
  platform::Thread::setCurrentName("main");
  ControlChannel channel;
  channel.setWakeUp([loop] { loop->post([] {}); });
  int status = 0;
  {
    HostApp app(options);
    HostCommands commands(app, testCommands);
    platform::Value ready = platform::Value::emptyDictionary();
    ready.set("ready", true);
    ready.set("pid", static_cast<int64_t>(::getpid()));
    ready.set("clock", options.manualClock ? "manual" : "real");
    channel.send(ControlChannel::ok(platform::Value(), ready));
    while (!commands.quit() && !channel.closed()) {
      if (auto line = channel.next(std::chrono::milliseconds(0))) {
        if (!line->command) {
          channel.send(ControlChannel::error(platform::Value(), line->error));
          continue;
        }
        std::fprintf(stderr, "host: <- %s\n", platform::Json::write(commands.loggable(*line->command)).value_or("?").c_str());
        auto answer = commands.handle(*line->command);
        std::fprintf(stderr, "host: -> %s\n", control::shortened(platform::Json::write(answer).value_or("?"), kHostLogAnswerBytes).c_str());
        channel.send(answer);
        continue;
      }
      if (loop->runOnce(std::chrono::milliseconds(50)) != 0) app.refresh();
    }
    app.shutDown();
  }
  // The client's threads are stopped and its files closed; the process-wide state outlives them.
  return status;
}
