// twyn_host: one Twynhome app in one process, driven over its control channel (JSON lines on
// standard input and output; the commands are HostCommands::table(), printed by --help). Its log
// lines go to standard error.
//
//   twyn_host --folder DIR --login-port N --kyn-port N [--kyn-port N]... [--login-http-port N]
//             [--kyn-http-port N]... [--upload-port N] [--stat-port N] [--resources-port N]
//             [--server-host IP] [--clock manual|real] [--app shell|demo] [--test-commands]
//
// The app is the app shell (THAppDelegate), or with --app demo the demo round's placeholder.
// DIR is left as it is: the host keeps its sandbox and renders in DIR/twynhome, a folder it makes
// private to the user (HostFolder.h). The first answer line is
// {"ok":true,"result":{"ready":true,"pid":...}}.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/net/NetworkEnd.h"
#include "sim/host/HostApp.h"
#include "sim/host/HostCommands.h"
#include "sim/host/HostFolder.h"
#include "sim/host/HostShellApp.h"
#include "sim/paths/PrintablePath.h"

namespace {

constexpr const char* kHostUsage =
    "usage: twyn_host --folder DIR --login-port N --kyn-port N [--kyn-port N]... [--login-http-port N]\n"
    "                 [--kyn-http-port N]... [--upload-port N] [--stat-port N] [--resources-port N]\n"
    "                 [--server-host IP] [--clock manual|real] [--app shell|demo] [--test-commands]\n";

// What the host does with DIR, in the usage and --help.
constexpr const char* kHostFolderNote =
    "DIR is the user's and stays as it is: the host keeps its sandbox (the account's tickets) and its\n"
    "renders in DIR/twynhome, which it makes with mode 0700, or takes again on a later start if it is\n"
    "this user's folder and open to no one else (otherwise the host refuses it and exits 1).\n";

void usage() {
  std::fputs(kHostUsage, stderr);
  std::fputs(kHostFolderNote, stderr);
  std::fputs("(twyn_host --help lists the commands)\n", stderr);
}

// An answer line in the log is cut there (on a character boundary).
constexpr size_t kHostLogAnswerBytes = 300;

// A port is written in digits only (no sign, blank or other base), from 1 to 65535.
bool port(const std::string& text, uint16_t* out) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n <= 0 || n > 65535) return false;
  *out = static_cast<uint16_t>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HostApp::Options options;
  bool testCommands = false;
  bool shellApp = true;
  bool help = false;
  std::set<std::string> given;
  // A mistake is named with its reason on one line, then the usage.
  auto refuse = [](const std::string& why) {
    std::fprintf(stderr, "twyn_host: %s\n", why.c_str());
    usage();
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A switch given twice is refused as a valued option is: every option once, but the lists.
    if (arg == "--help" || arg == "-h" || arg == "--test-commands") {
      if (!given.insert(arg == "-h" ? "--help" : arg).second) return refuse(arg + " is given twice");
      (arg == "--test-commands" ? testCommands : help) = true;
      continue;
    }
    static const char* const kValued[] = {"--app",         "--folder",          "--server-host",   "--clock",
                                          "--login-port",  "--login-http-port", "--kyn-port",      "--kyn-http-port",
                                          "--upload-port", "--stat-port",       "--resources-port"};
    if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued)) {
      return refuse("unknown option \"" + arg + "\"");
    }
    if (i + 1 >= argc) return refuse("a value is missing after \"" + arg + "\"");
    // A second value would silently replace the first; only the long-connection ports are a list.
    if (!given.insert(arg).second && arg != "--kyn-port" && arg != "--kyn-http-port")
      return refuse(arg + " is given twice");
    const std::string value = argv[++i];
    uint16_t p = 0;
    const bool isPort = arg.size() > 5 && arg.compare(arg.size() - 5, 5, "-port") == 0;
    if (isPort && !port(value, &p)) {
      return refuse(arg + " \"" + value + "\" is not a port (a number from 1 to 65535)");
    }
    if (arg == "--app") {
      if (value != "shell" && value != "demo") return refuse("--app \"" + value + "\" is neither shell nor demo");
      shellApp = value == "shell";
    } else if (arg == "--clock") {
      if (value != "manual" && value != "real") return refuse("--clock \"" + value + "\" is neither manual nor real");
      options.manualClock = value == "manual";
    } else if (arg == "--folder") {
      options.folder = value;
    } else if (arg == "--server-host") {
      options.endpoints.host = value;
    } else if (arg == "--login-port") {
      options.endpoints.loginPort = p;
    } else if (arg == "--login-http-port") {
      options.endpoints.loginHttpPort = p;
    } else if (arg == "--kyn-port") {
      options.endpoints.kynTcpPorts.push_back(p);
    } else if (arg == "--kyn-http-port") {
      options.endpoints.kynHttpPorts.push_back(p);
    } else if (arg == "--upload-port") {
      options.endpoints.uploadPort = p;
    } else if (arg == "--stat-port") {
      options.endpoints.statPort = p;
    } else if (arg == "--resources-port") {
      options.endpoints.resourcesPort = p;
    }
  }
  // --help answers once every option was read: a mistake beside it is still refused.
  if (help) {
    std::printf(
        "twyn_host: one Twynhome app in one process, driven over its control channel: one JSON object a\n"
        "line on standard input ({\"cmd\":\"tap\",\"tag\":103}), one answer a line on standard output.\n\n"
        "%s%s\n%s:\n%s",
        kHostUsage, kHostFolderNote, HostCommands::table().title().c_str(), HostCommands::table().help().c_str());
    return 0;
  }
  std::error_code ec;
  if (options.folder.empty()) return refuse("--folder is required");
  if (!std::filesystem::is_directory(options.folder, ec)) {
    return refuse("the folder " + printablePath(options.folder) + " given with --folder does not exist or is not a folder");
  }
  if (options.endpoints.loginPort == 0) return refuse("--login-port is required");
  if (options.endpoints.kynTcpPorts.empty()) return refuse("--kyn-port is required (at least one)");
  // The sandbox (tickets included) is the user's alone, in a folder the host makes itself.
  std::string folderError;
  const auto privateFolder = hostPrivateFolder(options.folder, &folderError);
  if (!privateFolder) {
    std::fprintf(stderr, "twyn_host: %s\n", folderError.c_str());
    return 1;
  }
  options.folder = privateFolder->string();

  if (shellApp) HostShellApp::install();
  auto loop = platform::RunLoop::main();
  platform::Thread::setCurrentName("main");
  ControlChannel channel("{\"cmd\":\"tap\",\"tag\":103}");
  channel.setWakeUp([loop] { loop->post([] {}); });
  int status = 0;
  int endSignal = 0;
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
        std::fprintf(stderr, "host: <- %s\n",
                     platform::Json::write(commands.loggable(*line->command)).value_or("?").c_str());
        auto answer = commands.handle(*line->command);
        // After quit the app is shut down; the network stops before the answer, so that nothing is
        // sent, received or written after it.
        if (commands.quit()) platform::stopNetworkForExit();
        std::fprintf(stderr, "host: -> %s\n",
                     control::shortened(platform::Json::write(answer).value_or("?"), kHostLogAnswerBytes).c_str());
        channel.send(answer);
        continue;
      }
      if (loop->runOnce(std::chrono::milliseconds(50)) != 0) app.refresh();
    }
    app.shutDown();
    platform::stopNetworkForExit();
    status = commands.endStatus();
    endSignal = commands.endSignal();
  }
  // The client's threads are stopped and its files closed; the process-wide state outlives them.
  if (endSignal != 0) {
    std::signal(endSignal, SIG_DFL);
    std::raise(endSignal);
  }
  return status;
}
