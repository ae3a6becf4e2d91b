// twyn_devserver: runs the devserver's stand-in servers on loopback until killed, printing the
// port of each ("<name> 127.0.0.1:<port>") so that a client or a person can find them.
//
//   twyn_devserver [--port <name>=<port>]... [--fixtures <folder>] [--control] [--clock manual|real]
//
// A port of 0 (the default) is chosen at start. The resource server ("resources") serves the
// files of the fixtures folder (by default the devserver's own fixtures) under "/fixtures/".
// With --control the process is driven over its standard input and output
// (devserver/control/DevControl.h) after the port lines and a "ready" line, and leaves at "quit"
// or the end of input, or at once on SIGINT or SIGTERM (run alone, those stop the servers and it
// exits 0); --clock manual gives it a manual clock that the "advance" command moves.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "SNSLib/Request/THWA_Req_t.h"
#include "devserver/DevServerRegistry.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/HttpServer.h"
#include "devserver/KynLogUploadServer.h"
#include "devserver/KynStatServer.h"
#include "devserver/MStatServer.h"
#include "devserver/OrvoLogServer.h"
#include "devserver/TcpScriptServer.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/cgi/CgiPortrait.h"
#include "devserver/control/ControlChannel.h"
#include "devserver/control/DevControl.h"
#include "devserver/crashreport/CrashReportServer.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/NetworkEnd.h"
// Paths are printed as every tool of the system prints them (sim/paths).
#include "sim/paths/PrintablePath.h"

namespace {

constexpr const char* kDevServerUsage =
    "usage: twyn_devserver [--port <name>=<port>]... [--fixtures <folder>] [--control] [--clock manual|real]\n";

void usage() {
  std::fputs(kDevServerUsage, stderr);
  std::fputs("(twyn_devserver --help lists the servers and the control commands)\n", stderr);
}

// The servers, by the names their port lines (and --port) use.
struct DevServerMainServer {
  const char* name;
  const char* what;
};
constexpr DevServerMainServer kDevServerMainServers[] = {
    {"echo", "TCP echo"},
    {"http", "HTTP: the port listing at /"},
    {"orvolog", "the account SDK's log service"},
    {"orvologin", "the account SDK's login server (binary frames)"},
    {"orvologin-http", "the login server's HTTP front (the same frames posted)"},
    {"kyn", "the long-connection server (TCP): business requests, the app's CGI requests, pushes"},
    {"kynhttp", "the long-connection server's HTTP front"},
    {"mstat", "the analytics endpoint"},
    {"kynstat", "the network service's statistics endpoint"},
    {"kynlog", "the network service's log-upload endpoint"},
    {"crashreport", "the crash-report server"},
    {"upload", "the upload server (checks A2 and B2 tickets against the world)"},
    {"resources",
     "files of the fixtures folder under /fixtures/; the demo accounts' portraits at /head/<uin>.png\n"
     "                  (and /face<n>/kestrel/<uin>/<uin>/100), the first couple's home cover at\n"
     "                  /home/10001_10002.jpg"},
};

void printDevServerHelp() {
  std::printf("twyn_devserver: the stand-in servers on loopback; prints \"<name> 127.0.0.1:<port>\" for each.\n\n%s\n",
              kDevServerUsage);
  std::printf("servers:\n");
  for (const auto& server : kDevServerMainServers) std::printf("  %-15s %s\n", server.name, server.what);
  std::printf("\nRun alone it serves until SIGINT (Ctrl-C) or SIGTERM, then stops the servers and exits 0.\n"
              "With --control, one JSON command a line on standard input ({\"cmd\":\"state\"}) until quit, the end\n"
              "of input, or SIGINT or SIGTERM, which end it at once; %s:\n%s",
              DevControl::table().title().c_str(), DevControl::table().help().c_str());
}

// One line of the devserver's log, cut on a character boundary.
constexpr size_t kDevServerMainLogBytes = 300;
void devServerLog(const std::string& line) {
  std::fprintf(stderr, "devserver: %s\n", control::shortened(line, kDevServerMainLogBytes).c_str());
}

// The accounts' portraits and the couple's home cover are served by the resource server, at the
// addresses the world hands out ("/head/<uin>.png"; the cover at "/home/<uin>_<uin>.jpg", to which
// the app adds its size, "400"): the demo accounts wear the portrait suits' first pictures, and the
// first couple's cover is the album's large picture as a JPEG, as its name says.
void devServerMainServePictures(CgiBackend& cgi, HttpResourceServer& resources, const std::filesystem::path& fixtures) {
  auto file = [&fixtures](const char* relative) {
    return platform::FileManager::contentsAtPath((fixtures / relative).string());
  };
  const std::pair<uint64_t, const char*> kPortraits[] = {{10001, "portrait/1_male.png"},
                                                         {10002, "portrait/1_female.png"},
                                                         {10003, "portrait/2_male.png"},
                                                         {10004, "portrait/2_female.png"}};
  const auto cover = file("album/large.jpg");
  cgi.withWorld([&](CgiCoupleWorld& world) {
    for (const auto& [uin, picture] : kPortraits) {
      CgiCoupleWorld::User* user = world.user(uin);
      const auto bytes = file(picture);
      if (!user || !bytes) continue;
      const std::string path = "/head/" + std::to_string(uin) + ".png";
      resources.put(path, *bytes, "image/png");
      user->headUrl = resources.urlFor(path);
      // The same portrait at the account's default portrait address, which an app told of this
      // server builds itself (the friend picker, the inviters): the host numbered by the account
      // (uin % 4 + 1) becomes a folder, "/face<n>/kestrel/<uin>/<uin>/100".
      const std::string number = std::to_string(uin);
      resources.put("/face" + std::to_string(uin % 4 + 1) + "/kestrel/" + number + "/" + number + "/100", *bytes,
                    "image/png");
    }
    CgiCoupleWorld::Couple* couple = world.coupleOf(10001);
    if (couple && cover) {
      const std::string path = "/home/10001_10002.jpg";
      for (const char* size : {"", "400"}) resources.put(path + size, *cover, "image/jpeg");
      couple->homePicture = resources.urlFor(path);
    }
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, uint16_t> ports;
  std::string fixtures = TWYN_DEVSERVER_FIXTURES;
  bool controlled = false;
  std::shared_ptr<platform::ManualClock> manualClock;
  // A mistake is named with its reason on one line, then the usage.
  auto refuse = [](const std::string& why) {
    std::fprintf(stderr, "twyn_devserver: %s\n", why.c_str());
    usage();
    return 2;
  };
  bool help = false;
  // Every option is given once (--port once for each server): a second value would silently
  // replace the first.
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--control") {
      if (!given.insert(arg == "-h" ? "--help" : arg).second) return refuse(arg + " is given twice");
      (arg == "--control" ? controlled : help) = true;
      continue;
    }
    if (arg != "--clock" && arg != "--port" && arg != "--fixtures") return refuse("unknown option \"" + arg + "\"");
    if (i + 1 >= argc) return refuse("a value is missing after \"" + arg + "\"");
    if (arg != "--port" && !given.insert(arg).second) return refuse(arg + " is given twice");
    const std::string value = argv[++i];
    if (arg == "--clock") {
      if (value != "manual" && value != "real") return refuse("--clock \"" + value + "\" is neither manual nor real");
      if (value == "manual") manualClock = std::make_shared<platform::ManualClock>();
    } else if (arg == "--port") {
      const auto eq = value.find('=');
      if (eq == std::string::npos) return refuse("--port \"" + value + "\" is not <name>=<port>");
      const std::string name = value.substr(0, eq);
      const bool known = std::any_of(std::begin(kDevServerMainServers), std::end(kDevServerMainServers),
                                     [&name](const DevServerMainServer& server) { return name == server.name; });
      if (!known) return refuse("--port: no server is named \"" + name + "\" (--help lists them)");
      if (!given.insert("--port " + name).second) return refuse("--port " + name + " is given twice");
      // Digits only: no sign, blank or other base.
      const std::string digits = value.substr(eq + 1);
      const bool isPort = !digits.empty() && digits.size() <= 5 &&
                          digits.find_first_not_of("0123456789") == std::string::npos &&
                          std::strtol(digits.c_str(), nullptr, 10) <= 65535;
      if (!isPort) return refuse("--port " + name + ": \"" + digits + "\" is not a port (0 to 65535; 0 picks one)");
      ports[name] = static_cast<uint16_t>(std::strtol(digits.c_str(), nullptr, 10));
    } else {
      std::error_code ec;
      if (!std::filesystem::is_directory(value, ec))
        return refuse("--fixtures: " + printablePath(value) + " does not exist or is not a folder");
      fixtures = value;
    }
  }

  // --help answers once every option was read: a mistake beside it is still refused.
  if (help) {
    printDevServerHelp();
    return 0;
  }
  if (manualClock) platform::Clock::install(manualClock);

  // Run alone, the stop signals are blocked before any server thread starts and waited for: the
  // servers stop and the process leaves with 0. With --control the commands are served on this
  // thread, so SIGINT and SIGTERM keep their own action and end the process at once, as they end
  // an app host (a driver's run, interrupted, has its clean-up kill it anyway).
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (!controlled) {
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  } else {
    // Their own action even when the process was started with them ignored (a shell's background
    // job ignores SIGINT), as run alone the wait takes them whatever their action.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }

  auto& registry = DevServerRegistry::shared();
  registry.add(std::make_shared<TcpScriptServer>("echo", "127.0.0.1", ports["echo"]));
  auto http = std::make_shared<HttpServer>("http", "127.0.0.1", ports["http"]);
  http->route("GET", "/", [&registry](const HttpRequest&) { return HttpResponse::text(200, registry.portListing()); });
  registry.add(http);
  registry.add(std::make_shared<OrvoLogServer>("orvolog", "127.0.0.1", ports["orvolog"]));
  // The account world: the login server (binary frames on its port, the same frames posted to
  // its HTTP front) and the long-connection server, which accepts the ST tickets the login
  // server issues.
  DevWorld::Options worldOptions;
  worldOptions.loginPort = ports["orvologin"];
  worldOptions.loginHttpPort = ports["orvologin-http"];
  worldOptions.kynTcpPorts = {ports["kyn"]};
  worldOptions.kynHttpPorts = {ports["kynhttp"]};
  DevWorld world(worldOptions);
  world.addTo(registry);
  // The app's CGI requests (a THWA_Req_t record) are answered by the CGI backend over its couple
  // world; any other business body is echoed.
  CgiBackend cgi;
  // Each request and each push is one line of the devserver's log (standard error).
  world.setBusinessHandler([&cgi](const KynDevRequest& request) {
    // Only the CGI commands ("twyn.cgireq" and its area words) carry a CGI record; other bodies
    // (acknowledgements, registrations) are not decoded as one.
    const std::string& command = request.command();
    const bool isCgi = (command == "twyn.cgireq" || command.rfind("twyn.cgireq.", 0) == 0) &&
                       THWA_Req_t::objectFromData(request.body) != nullptr;
    devServerLog("request " + request.command() + " from " + std::to_string(request.accountUin) + " (" +
                 std::to_string(request.body.size()) + " bytes" + (isCgi ? ", CGI" : "") + ")");
    if (isCgi) return cgi.handle(request);
    return KynDevReply::with(request.body);
  });
  // Pairing answers push to the other account over its long connection.
  cgi.setPusher([&world](uint64_t uin, const platform::Data& message) {
    const size_t reached = world.push(uin, {message});
    devServerLog("push of " + std::to_string(message.size()) + " bytes to " + std::to_string(uin) + " reached " +
                 std::to_string(reached) + " connections");
    return reached;
  });
  registry.add(std::make_shared<MStatServer>("mstat", "127.0.0.1", ports["mstat"]));
  auto kynstat = std::make_shared<KynStatServer>("kynstat", "127.0.0.1", ports["kynstat"]);
  kynstat->setPostObserver([](const KynStatServer::Post& post) {
    devServerLog("statistics post of " + std::to_string(post.count()) + " records");
  });
  registry.add(kynstat);
  registry.add(std::make_shared<KynLogUploadServer>("kynlog", "127.0.0.1", ports["kynlog"]));
  registry.add(std::make_shared<CrashReportServer>("crashreport", "127.0.0.1", ports["crashreport"]));
  // The upload server checks A2 against the login server's book and B2 against the long
  // connection's.
  auto upload = std::make_shared<UploadDevServer>("127.0.0.1", ports["upload"]);
  upload->useWorld(world);
  upload->addVoiceClipsTo(cgi);
  upload->addRecordPicturesToAlbums(cgi);
  registry.add(upload);
  auto resources = std::make_shared<HttpResourceServer>("resources", "127.0.0.1", ports["resources"]);
  resources->mount("/fixtures/", fixtures);
  // The app's web pages (the recommended apps).
  resources->mount("/homepage/", std::filesystem::path(fixtures) / "homepage");
  // The feedback form of the mobile portal ("/g/s", the page the feedback screen opens with its ticket).
  resources->mount("/g/", std::filesystem::path(fixtures) / "feedback");
  registry.add(resources);
  upload->publishTo(resources.get());

  if (!registry.startAll()) {
    // Usually a port given with --port that another program holds (the server's own log line says
    // which): the options were right, so this is not a usage error.
    std::fprintf(stderr, "twyn_devserver: a server could not start (a port taken?); exit 1\n");
    registry.stopAll();
    return 1;
  }
  // The emoji store's pictures and archives are the fixtures under "emoji/".
  cgi.withWorld([&resources](CgiCoupleWorld& w) {
    w.emojiStore = CgiEmojiStore::standard(resources->urlFor("/fixtures/emoji/"));
    w.playTogether = CgiPlayTogether::standard(resources->urlFor("/fixtures/together/"));
    w.portraitSuits = CgiPortrait::standardSuits(resources->urlFor("/fixtures/portrait/"));
    return 0;
  });
  devServerMainServePictures(cgi, *resources, fixtures);
  std::fputs(registry.portListing().c_str(), stdout);
  std::fflush(stdout);

  if (controlled) {
    ControlChannel channel("{\"cmd\":\"push\",\"uin\":10001,\"text\":\"hi\"}");
    DevControl control(world, manualClock.get());
    control.setCgiBackend(&cgi);
    control.setResourceServer(resources.get(), fixtures);
    control.setUploadServer(upload.get());
    channel.send(ControlChannel::ok(platform::Value(), "ready"));
    control.serve(channel);
  } else {
    int received = 0;
    sigwait(&signals, &received);
  }
  registry.stopAll();
  // Nothing of the network layer runs on while the process's static objects go.
  platform::stopNetworkForExit();
  return 0;
}
