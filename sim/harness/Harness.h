#pragma once
// The driver of a devserver process and app-host processes, for tests and the script runner:
//
//   Harness harness;
//   harness.startDevServer();
//   auto& a = harness.startHost("A");
//   a.send({{"cmd", "launch"}});  ...  harness.server({"cmd":"push", ...});
//
// Every process runs on its own manual clock (unless asked for the real one); advanceClocks()
// moves all of them by the same amount. Every command waits for its answer with a real-time
// bound: a process that does not answer in time is killed and reported as hung, one whose
// output ends is reported as crashed (by a fault) or ended (it quit, or a signal such as the
// user's interrupt stopped it), each with its last log lines; a process that answered "quit" is
// gone once it left, and one that then leaves with a status other than 0 (a sanitizer's report at
// exit), by a signal or not in time fails its quit with its last log lines. The harness's folder
// (the hosts' folders and every process's log) is private to the user; it is removed when the
// harness goes unless keepFolder() was called (after a failure, with its logs and PNGs). The
// destructor stops and reaps every child.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sim/harness/ChildProcess.h"

struct HarnessAnswer {
  bool ok = false;
  // The process answered (ok or not); false when the harness failed the command itself (the
  // process is gone, crashed or did not answer in time).
  bool answered = false;
  platform::Value result;
  std::string error;
  explicit operator bool() const { return ok; }
};

// One driven process: the devserver or an app host.
class DrivenProcess {
 public:
  // Lines of its log quoted in a failure.
  static constexpr size_t kLogLinesInReport = 20;

  DrivenProcess(std::string name, std::unique_ptr<ChildProcess> child, std::chrono::milliseconds commandLimit);

  const std::string& name() const { return name_; }
  pid_t pid() const { return child_->pid(); }
  ChildProcess& child() { return *child_; }
  // Gone: crashed, hung (and killed) or stopped.
  bool gone() const { return gone_; }
  // It ended by a fault: with a status other than 0, by a signal the harness did not send, hung,
  // or still there when the grace after its quit ran out. A kill() is the driver's own doing.
  bool endedByFault() const { return fault_; }
  // SIGKILL, at once (a fault made on purpose: nothing is shut down or flushed); reaped.
  void kill();

  // Sends a command (a JSON object) and waits for its answer; commands with "limit_ms" get that
  // long and the usual bound on top.
  HarnessAnswer send(platform::Value command);
  // The same with a bound of its own in place of the usual one.
  HarnessAnswer send(platform::Value command, std::chrono::milliseconds bound);
  // The first line, written by the process when it is ready.
  HarnessAnswer waitForReady(std::chrono::milliseconds limit);
  // Why the process failed, with its last log lines.
  std::string report(const std::string& what);
  // Takes note that it ended by itself (found not running outside a command): gone from here on;
  // how it ended, with its last log lines.
  std::string noteEnded();
  // Tells it to quit and waits for it to leave (killed after a grace). When it ended by a fault
  // now, why, with its last log lines; nothing when it left with status 0 or was gone already.
  std::optional<std::string> stop();

  // What a process gets to leave after its quit (its exit runs a sanitizer's leak check).
  static constexpr std::chrono::seconds kQuitGrace{20};

 private:
  HarnessAnswer readAnswer(std::optional<int64_t> id, std::chrono::milliseconds limit);
  // After its quit: waits for it to leave; the fault, if it did not leave with status 0.
  std::optional<std::string> awaitQuit();

  std::string name_;
  std::unique_ptr<ChildProcess> child_;
  std::chrono::milliseconds commandLimit_;
  int64_t nextId_ = 1;
  bool gone_ = false;
  bool fault_ = false;
};

class Harness {
 public:
  struct Options {
    bool manualClock = true;
    // What an answer may take beyond the command's own limit_ms (real time).
    std::chrono::milliseconds commandLimit{std::chrono::seconds(30)};
    // Hosts accept the "crash" and "hang" commands (tests of the harness itself).
    bool testCommands = false;
    // The hosts' app: "shell" (the app through THAppDelegate) or "demo" (the demo round's
    // placeholder screen).
    std::string app = "shell";
  };

  // A host's name is at most this long (letters, digits, "_" and "-"; not "devserver").
  static constexpr size_t kMaxHostNameBytes = 32;
  // Whether `name` can name a host (its form only; not whether one has it already).
  static bool hostNameForm(const std::string& name);

  Harness();
  explicit Harness(Options options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The harness's private folder, in the system's temporary folder; empty when it could not be
  // made (folderError() says why, naming TMPDIR when that setting is the cause).
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& folderError() const { return folderError_; }
  // The hosts' app for hosts started from now on.
  void setApp(std::string app) { options_.app = std::move(app); }
  // Starts the devserver and reads its ports; false with the reason.
  bool startDevServer(std::string* error);
  const std::map<std::string, uint16_t>& ports() const { return ports_; }
  // Starts an app host against the devserver; nullptr with the reason.
  DrivenProcess* startHost(const std::string& name, std::string* error);
  DrivenProcess* host(const std::string& name);
  // The hosts' names, in the order they were started.
  std::vector<std::string> hostNames() const;
  DrivenProcess* devServer() { return devServer_.get(); }

  HarnessAnswer server(platform::Value command);
  // Moves the clocks of every process (devserver first) by the same amount.
  HarnessAnswer advanceClocks(double seconds);

  // Faults. A host killed (SIGKILL) and started again on its own folder, with its account's
  // sandbox as the kill left it and its clock where the killed one's was (or the devserver's, when
  // later); its log goes on in "<name>.<n>.log". Restarting a live host kills it first.
  bool killHost(const std::string& name, std::string* error);
  DrivenProcess* restartHost(const std::string& name, std::string* error);
  // The devserver killed (SIGKILL) and started again on the same ports, its manual clock moved on
  // to where the killed one's was. Its state (accounts' sessions, messages, uploads) is new, as
  // after a real server's restart; the hosts' connections to the old one are gone.
  bool killDevServer(std::string* error);
  bool restartDevServer(std::string* error);
  // Every child's pid, started so far.
  std::vector<pid_t> pids() const { return pids_; }

  // After a failure: renders each live host's screen into its folder, keeps the folder, and
  // answers a report naming the folder and each process's last log lines.
  std::string collectFailure();
  void keepFolder(bool keep = true) { keep_ = keep; }
  bool keepsFolder() const { return keep_; }
  // Stops every process (quit, then kill after a grace) and reaps it; each that ended by a fault
  // now is told (its report, with its last log lines).
  std::vector<std::string> stopAll();
  // A process of this harness (one running now, or one a restart replaced) ended by a fault.
  bool anyEndedByFault() const;

 private:
  std::unique_ptr<ChildProcess> spawn(const std::string& executable, std::vector<std::string> args,
                                      const std::string& name, std::string* error,
                                      const std::string& logName = std::string());
  std::vector<std::string> hostArguments(const std::string& name) const;
  bool launchDevServer(std::vector<std::string> args, std::string* error);
  // Advances the process's manual clock to the wall time (nothing when it is there already).
  HarnessAnswer moveClockTo(DrivenProcess& process, double wallTime, bool devserver);

  Options options_;
  std::filesystem::path folder_;
  std::string folderError_;
  bool keep_ = false;
  std::unique_ptr<DrivenProcess> devServer_;
  std::map<std::string, uint16_t> ports_;
  std::vector<std::pair<std::string, std::unique_ptr<DrivenProcess>>> hosts_;
  std::vector<pid_t> pids_;
  // Processes started under each name so far (the log of a restarted one is "<name>.<n>.log").
  std::map<std::string, int> starts_;
  // The killed devserver's clock and the killed hosts' clocks, for their successors.
  double devServerWallTime_ = 0;
  // While the devserver is down, its ports stay bound here (not listening): no other process's
  // connection and no host's own reconnection (a loopback connect can land on its own port) takes
  // them before the successor binds them again.
  std::vector<int> heldPorts_;
  void holdDevServerPorts();
  void releaseDevServerPorts();
  std::map<std::string, double> hostWallTimes_;
  // A process replaced by a restart had ended by a fault.
  bool replacedAfterFault_ = false;
};

// A command from pairs: makeCommand({{"cmd","tap"},{"text","登录"}}).
platform::Value makeCommand(std::initializer_list<std::pair<const char*, platform::Value>> fields);
