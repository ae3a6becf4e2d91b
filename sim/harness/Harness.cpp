/*
 * Drives a devserver and app-host child processes through one JSON line per command and answer
 * over ChildProcess. DrivenProcess tags each command with a fresh request number, waits for the
 * matching answer under a real-time deadline, and records whether the process is gone and whether
 * it ended by a fault. Harness owns the scratch folder where every log and host folder lives, and
 * starts the devserver first, reading the ports it prints. It then starts hosts with those ports
 * as arguments. Across kills and restarts it remembers the processes' manual clocks and moves each
 * successor's clock forward to them, holding the devserver's ports while it is down.
 */
#include "sim/harness/Harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Json.h"
#include "sim/TemporaryFolder.h"
#include "sim/paths/PrintablePath.h"

using platform::Value;

namespace {

// Real-time bound both for the devserver's port lines plus its ready line and for a host's ready
// answer.
constexpr auto kStartLimit = std::chrono::seconds(30);

std::string joinLines(const std::vector<std::string>& lines) {
  // Each log line is indented and marked with "| " so it stands apart inside a multi-line report.
  if (lines.empty()) return "    (its log is empty)\n";
  std::string out;
  for (const auto& line : lines) out += "    | " + line + "\n";
  return out;
}

HarnessAnswer failed(std::string why) {
  HarnessAnswer answer;
  answer.error = std::move(why);
  return answer;
}

}  // namespace

Value makeCommand(std::initializer_list<std::pair<const char*, Value>> fields) {
  Value out = Value::emptyDictionary();
  for (const auto& [key, value] : fields) out.set(key, value);
  return out;
}

// ---- DrivenProcess

DrivenProcess::DrivenProcess(std::string name, std::unique_ptr<ChildProcess> child,
                             std::chrono::milliseconds commandLimit)
    : name_(std::move(name)), child_(std::move(child)), commandLimit_(commandLimit) {}

std::string DrivenProcess::report(const std::string& what) {
  return name_ + " " + what + " (" + child_->endDescription() + "); its last log lines:\n" +
         joinLines(child_->lastLogLines(kLogLinesInReport));
}

// The 2 s stop reaps the child. Any end other than a clean exit counts as a fault, and the wording
// depends on whether the child reports a crash.
std::string DrivenProcess::noteEnded() {
  child_->stop(std::chrono::seconds(2));
  gone_ = true;
  fault_ = !child_->exitedCleanly();
  return report(child_->crashed() ? "crashed" : "ended");
}

// Reads lines until one is an answer to `id`, or to any command when `id` is nullopt. The
// remaining time is clamped at zero, so a deadline already passed still asks readLine once with no
// wait. A timeout kills the process and counts as a fault. End of output goes through noteEnded.
HarnessAnswer DrivenProcess::readAnswer(std::optional<int64_t> id, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::string line;
    switch (child_->readLine(std::max(left, std::chrono::milliseconds(0)), &line)) {
      case ChildProcess::ReadStatus::TimedOut:
        child_->kill();
        gone_ = true;
        fault_ = true;
        return failed(report("hung: no answer within " + std::to_string(limit.count()) + " ms; killed"));
      case ChildProcess::ReadStatus::Ended:
        return failed(noteEnded());
      case ChildProcess::ReadStatus::Line:
        break;
    }
    auto value = platform::Json::parse(line);
    if (!value || !value->isDictionary() || !value->contains("ok")) continue;  // not an answer (port lines)
    // Another command's answer is skipped; one without a request number is the refusal of a line
    // that could not be read, which can only be the command just sent.
    if (id && value->contains(ControlChannel::kRequestKey) && (*value)[ControlChannel::kRequestKey].int64Value() != *id)
      continue;
    HarnessAnswer answer;
    answer.answered = true;
    // Only a boolean true "ok" counts as success; a missing or non-boolean "ok" value reads as a
    // failure.
    answer.ok = (*value)["ok"].isBool() && (*value)["ok"].boolValue();
    if (const auto* result = value->find("result")) answer.result = *result;
    if (const auto* error = value->find("error")) answer.error = error->isString() ? error->string() : "";
    // A failure names its process, e.g. "A: " followed by the process's own error text.
    if (!answer.ok) answer.error = name_ + ": " + answer.error;
    return answer;
  }
}

HarnessAnswer DrivenProcess::waitForReady(std::chrono::milliseconds limit) {
  return readAnswer(std::nullopt, limit);
}

HarnessAnswer DrivenProcess::send(Value commandValue) {
  auto limit = commandLimit_;
  // Example: a 30000 ms command limit and "limit_ms": 5000 give 35000 ms. A negative limit_ms adds
  // nothing, and a non-number is ignored.
  if (const auto* own = commandValue.isDictionary() ? commandValue.find("limit_ms") : nullptr; own && own->isNumber())
    limit += std::chrono::milliseconds(std::max<int64_t>(0, own->int64Value()));
  return send(std::move(commandValue), limit);
}

HarnessAnswer DrivenProcess::send(Value commandValue, std::chrono::milliseconds bound) {
  if (gone_) return failed(name_ + " is gone (" + child_->endDescription() + ")");
  if (!commandValue.isDictionary()) return failed("a command is a JSON object");
  // Numbers start at 1 and are used up even when the command is never written.
  const int64_t id = nextId_++;
  // The command's own keys stay as they are: the number goes under the channel's own key.
  commandValue.set(ControlChannel::kRequestKey, id);
  auto text = platform::Json::write(commandValue);
  if (!text) return failed("the command cannot be written as JSON");
  // A failed write means the child no longer reads its input, so it is treated as having ended.
  if (!child_->writeLine(*text)) return failed(noteEnded());
  auto answer = readAnswer(id, bound);
  // A process told to quit leaves after its answer: it is gone, not crashed, from here on. How it
  // left is part of the answer: a sanitizer's report at exit ends it with status 1.
  if (answer && commandValue["cmd"] == Value("quit")) {
    if (auto fault = awaitQuit()) return failed(*fault);
  }
  return answer;
}

std::optional<std::string> DrivenProcess::awaitQuit() {
  // Waits up to kQuitGrace; whether the child had to be killed decides which fault wording is
  // used.
  child_->stop(kQuitGrace);
  gone_ = true;
  if (child_->exitedCleanly()) return std::nullopt;
  fault_ = true;
  return report(child_->killedByDriver()
                    ? "did not leave within " + std::to_string(kQuitGrace.count()) + " s of its quit; killed"
                    : "ended by a fault after its quit");
}

// Marks the process gone and clears the fault mark, since a deliberate kill is not counted as a
// fault.
void DrivenProcess::kill() {
  child_->kill();
  gone_ = true;
  fault_ = false;
}

// Three cases: already gone (the kill is a no-op end for a reaped child), found ended since its
// last answer (reported only on a fault), or still running (sent "quit" without a request number,
// then awaited). The write's result is not checked, because awaitQuit's stop bounds the wait
// either way.
std::optional<std::string> DrivenProcess::stop() {
  if (gone_) {
    child_->kill();
    return std::nullopt;
  }
  if (!child_->running()) {
    // It ended by itself since its last answer.
    auto why = noteEnded();
    if (fault_) return why;
    return std::nullopt;
  }
  auto text = platform::Json::write(makeCommand({{"cmd", "quit"}}));
  child_->writeLine(*text);
  return awaitQuit();
}

// ---- Harness

Harness::Harness() : Harness(Options()) {}

bool Harness::hostNameForm(const std::string& name) {
  // "devserver" is refused because the devserver's log and reports already use that name.
  return !name.empty() && name.size() <= kMaxHostNameBytes &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
             std::string::npos &&
         name != "devserver";
}

Harness::Harness(Options options) : options_(options) {
  // The system's temporary folder: TMPDIR's when set (and not empty). One that is missing, or takes
  // no new folder, is named.
  if (auto folder = makeScratchFolder("twynhome-harness-", "the run's scratch folder", &folderError_))
    folder_ = *folder;
}

Harness::~Harness() {
  // Children are stopped before the held ports are released and the folder is removed, since their
  // logs and host folders live in it.
  stopAll();
  releaseDevServerPorts();
  if (!keep_ && !folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::unique_ptr<ChildProcess> Harness::spawn(const std::string& executable, std::vector<std::string> args,
                                             const std::string& name, std::string* error, const std::string& logName) {
  if (folder_.empty()) {
    if (error) *error = "no folder for the harness: " + folderError_;
    return nullptr;
  }
  ChildProcess::Options options;
  options.executable = executable;
  options.arguments = std::move(args);
  // Counts starts per log name: the first "A" logs to A.log, the second to A.1.log, the third to
  // A.2.log. Every child's pid is kept in pids_, even after it is replaced.
  const int started = starts_[logName.empty() ? name : logName]++;
  options.logFile = folder_ / (name + (started == 0 ? std::string() : "." + std::to_string(started)) + ".log");
  auto child = ChildProcess::start(options, error);
  if (child) pids_.push_back(child->pid());
  return child;
}

bool Harness::startDevServer(std::string* error) {
  if (devServer_) {
    if (error) *error = "the devserver runs already";
    return false;
  }
  return launchDevServer({}, error);
}

bool Harness::launchDevServer(std::vector<std::string> extra, std::string* error) {
  // The extra arguments come after the fixed ones; a restart passes "--port name=port" pairs here.
  std::vector<std::string> args{"--control", "--clock", options_.manualClock ? "manual" : "real"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto child = spawn(TWYN_DEVSERVER_EXE, args, "devserver", error);
  if (!child) return false;
  // The port lines ("<name> 127.0.0.1:<port>") come first, then the ready answer.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto status = child->readLine(std::max(left, std::chrono::milliseconds(0)), &line);
    // A start that fails or times out is still wrapped in a DrivenProcess, so the report carries
    // its last log lines and stop() reaps it.
    if (status != ChildProcess::ReadStatus::Line) {
      devServer_ = std::make_unique<DrivenProcess>("devserver", std::move(child), options_.commandLimit);
      if (error) *error = devServer_->report("did not start");
      devServer_->stop();
      return false;
    }
    // The first line starting with "{" is taken as the ready answer; its content is not checked.
    if (!line.empty() && line.front() == '{') break;
    std::istringstream words(line);
    std::string name, address;
    words >> name >> address;
    if (auto colon = address.rfind(':'); colon != std::string::npos)
      ports_[name] = static_cast<uint16_t>(std::strtoul(address.c_str() + colon + 1, nullptr, 10));
  }
  devServer_ = std::make_unique<DrivenProcess>("devserver", std::move(child), options_.commandLimit);
  // These four ports are needed by hostArguments; the others are optional.
  for (const char* needed : {"orvologin", "orvologin-http", "kyn", "kynhttp"}) {
    if (!ports_.count(needed)) {
      if (error) *error = std::string("the devserver did not tell the port of ") + needed;
      return false;
    }
  }
  return true;
}

std::vector<std::string> Harness::hostArguments(const std::string& name) const {
  const auto hostFolder = folder_ / name;
  // A copy, because operator[] cannot be used on the const member. A missing name would insert 0
  // only into the copy.
  auto ports = ports_;
  std::vector<std::string> args{"--folder",          hostFolder.string(),
                                "--login-port",      std::to_string(ports["orvologin"]),
                                "--login-http-port", std::to_string(ports["orvologin-http"]),
                                "--kyn-port",        std::to_string(ports["kyn"]),
                                "--kyn-http-port",   std::to_string(ports["kynhttp"]),
                                "--clock",           options_.manualClock ? "manual" : "real"};
  if (ports.count("upload")) {
    args.push_back("--upload-port");
    args.push_back(std::to_string(ports["upload"]));
  }
  if (ports.count("kynstat")) {
    args.push_back("--stat-port");
    args.push_back(std::to_string(ports["kynstat"]));
  }
  if (ports.count("resources")) {
    args.push_back("--resources-port");
    args.push_back(std::to_string(ports["resources"]));
  }
  args.push_back("--app");
  args.push_back(options_.app);
  if (options_.testCommands) args.push_back("--test-commands");
  return args;
}

DrivenProcess* Harness::startHost(const std::string& name, std::string* error) {
  if (!devServer_) {
    if (error) *error = "start the devserver first";
    return nullptr;
  }
  // Taken names are refused, including those of hosts that never became ready or are gone.
  if (!hostNameForm(name) || host(name)) {
    if (error)
      *error = "a host needs a new name of 1 to " + std::to_string(kMaxHostNameBytes) +
               " letters, digits, _ and - (not devserver): \"" + name + "\"";
    return nullptr;
  }
  const auto hostFolder = folder_ / name;
  std::error_code ec;
  std::filesystem::create_directories(hostFolder, ec);
  if (ec) {
    if (error) *error = "no folder for " + name + ": " + ec.message();
    return nullptr;
  }
  auto child = spawn(TWYN_HOST_EXE, hostArguments(name), name, error);
  if (!child) return nullptr;
  auto driven = std::make_unique<DrivenProcess>(name, std::move(child), options_.commandLimit);
  auto ready = driven->waitForReady(kStartLimit);
  DrivenProcess* out = driven.get();
  // The host is kept even when it never became ready, so its name stays taken and its log and
  // fault are reported later.
  hosts_.emplace_back(name, std::move(driven));
  if (!ready) {
    if (error) *error = ready.error;
    return nullptr;
  }
  return out;
}

bool Harness::killHost(const std::string& name, std::string* error) {
  DrivenProcess* process = host(name);
  if (!process) {
    if (error) *error = "no host " + name;
    return false;
  }
  // Its clock, for its successor (the harness's bookkeeping, not part of the fault).
  if (!process->gone()) {
    // The time is read before the kill, since the host cannot answer afterwards. A failed read
    // leaves the previously recorded time in place.
    if (auto time = process->send(makeCommand({{"cmd", "state"}, {"name", "time"}})); time && time.result.isNumber())
      hostWallTimes_[name] = time.result.doubleValue();
  }
  process->kill();
  return true;
}

HarnessAnswer Harness::moveClockTo(DrivenProcess& process, double wallTime, bool devserver) {
  auto now = devserver ? process.send(makeCommand({{"cmd", "state"}}))
                       : process.send(makeCommand({{"cmd", "state"}, {"name", "time"}}));
  if (!now) return now;
  // The devserver's state answer is a dictionary with "wallTime"; a host's "time" state answer is
  // the number itself.
  double behind = wallTime - (devserver ? now.result["wallTime"].doubleValue() : now.result.doubleValue());
  HarnessAnswer moved;
  moved.ok = true;
  // Moves forward in steps of at most one day: 200000 s behind gives 86400, 86400, then 27200. A
  // clock at or past the target is never moved back, and the answer is ok with no result.
  while (behind > 0 && moved) {
    const double step = std::min(behind, 86400.0);
    moved = process.send(makeCommand({{"cmd", "advance"}, {"seconds", step}}));
    behind -= step;
  }
  return moved;
}

DrivenProcess* Harness::restartHost(const std::string& name, std::string* error) {
  auto entry = std::find_if(hosts_.begin(), hosts_.end(), [&](const auto& e) { return e.first == name; });
  if (entry == hosts_.end()) {
    if (error) *error = "no host " + name + " to restart";
    return nullptr;
  }
  if (!devServer_ || devServer_->gone()) {
    if (error) *error = "the devserver is not running";
    return nullptr;
  }
  if (!entry->second->gone()) entry->second->kill();
  // Noted before the DrivenProcess is replaced, so anyEndedByFault still sees the earlier fault.
  if (entry->second->endedByFault()) replacedAfterFault_ = true;
  auto child = spawn(TWYN_HOST_EXE, hostArguments(name), name, error);
  if (!child) return nullptr;
  entry->second = std::make_unique<DrivenProcess>(name, std::move(child), options_.commandLimit);
  auto ready = entry->second->waitForReady(kStartLimit);
  if (!ready) {
    if (error) *error = ready.error;
    return nullptr;
  }
  // A phone's clock does not go back when its app starts again: the new process's clock starts
  // where the old one's was (or the devserver's, when that is later).
  if (options_.manualClock) {
    // The later of the host's recorded time and the devserver's wall time, so a host never
    // restarts behind the server.
    double target = hostWallTimes_.count(name) ? hostWallTimes_[name] : 0;
    if (auto world = devServer_->send(makeCommand({{"cmd", "state"}})); world && world.result.isDictionary())
      target = std::max(target, world.result["wallTime"].doubleValue());
    if (auto moved = moveClockTo(*entry->second, target, false); !moved) {
      if (error) *error = moved.error;
      return nullptr;
    }
  }
  return entry->second.get();
}

bool Harness::killDevServer(std::string* error) {
  if (!devServer_ || devServer_->gone()) {
    if (error) *error = "the devserver is not running";
    return false;
  }
  // Its clock, for the successor (the harness's own bookkeeping, not part of the fault).
  if (auto state = devServer_->send(makeCommand({{"cmd", "state"}})); state && state.result.isDictionary())
    devServerWallTime_ = state.result["wallTime"].doubleValue();
  devServer_->kill();
  // The ports are bound right after the kill so nothing else takes them before restartDevServer
  // relaunches.
  holdDevServerPorts();
  return true;
}

void Harness::holdDevServerPorts() {
  releaseDevServerPorts();
  for (const auto& entry : ports_) {
    // Each socket is bound but never listened on, so connects to these ports are refused while
    // they are held. Ports that fail to bind are skipped.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // The same option as the devserver's listener, so that its successor may bind beside it.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(entry.second);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      continue;
    }
    heldPorts_.push_back(fd);
  }
}

void Harness::releaseDevServerPorts() {
  for (const int fd : heldPorts_) ::close(fd);
  heldPorts_.clear();
}

bool Harness::restartDevServer(std::string* error) {
  if (!devServer_) {
    if (error) *error = "start the devserver first";
    return false;
  }
  // A live devserver is killed first; its clock is saved and its ports are held as part of the
  // kill.
  if (devServer_ && !devServer_->gone() && !killDevServer(error)) return false;
  std::vector<std::string> fixed;
  // The successor is pinned to every port the last one reported, e.g. "--port kyn=5000".
  for (const auto& [name, port] : ports_) {
    fixed.push_back("--port");
    fixed.push_back(name + "=" + std::to_string(port));
  }
  const auto before = ports_;
  // A devserver that ended on its own has left its ports free since: held now, for the successor.
  if (heldPorts_.empty()) holdDevServerPorts();
  if (devServer_->endedByFault()) replacedAfterFault_ = true;
  // Reset before launching, since launchDevServer installs the new process in devServer_.
  devServer_.reset();
  const bool launched = launchDevServer(fixed, error);
  // Released once the launch is over, whether it succeeded or failed.
  releaseDevServerPorts();
  if (!launched) return false;
  // A successor that reports different or missing ports counts as a failed restart, because hosts
  // were given the old ones.
  if (ports_ != before) {
    if (error) *error = "the devserver came back on other ports";
    return false;
  }
  if (!options_.manualClock) return true;
  if (auto moved = moveClockTo(*devServer_, devServerWallTime_, true); !moved) {
    if (error) *error = moved.error;
    return false;
  }
  return true;
}

DrivenProcess* Harness::host(const std::string& name) {
  for (auto& [n, process] : hosts_)
    if (n == name) return process.get();
  return nullptr;
}

std::vector<std::string> Harness::hostNames() const {
  std::vector<std::string> names;
  for (const auto& entry : hosts_) names.push_back(entry.first);
  return names;
}

HarnessAnswer Harness::server(Value commandValue) {
  if (!devServer_) return failed("the devserver is not started");
  return devServer_->send(std::move(commandValue));
}

HarnessAnswer Harness::advanceClocks(double seconds) {
  const Value advance = makeCommand({{"cmd", "advance"}, {"seconds", seconds}});
  // While the devserver is killed its clock is advanced only on paper; restartDevServer applies
  // the sum.
  if (devServer_ && devServer_->gone()) {
    // A killed devserver comes back with its clock where the others are.
    devServerWallTime_ += seconds;
  } else if (devServer_) {
    if (auto answer = devServer_->send(advance); !answer) return answer;
  }
  // Returns the last host's answer. With no live hosts it returns an ok answer with no result. The
  // first failure stops the remaining processes from advancing.
  HarnessAnswer last;
  last.ok = true;
  for (auto& [name, process] : hosts_) {
    if (process->gone()) continue;
    last = process->send(advance);
    if (!last) return last;
  }
  return last;
}

std::string Harness::collectFailure() {
  // The folder is kept so the report's paths still exist afterwards.
  keep_ = true;
  std::string out = "the harness's folder (logs, screens): " + printablePath(folder_) + "\n";
  for (auto& [name, process] : hosts_) {
    if (!process->gone()) {
      // The screen as it is at the failure, pictures still loading or not.
      auto rendered = process->send(makeCommand({{"cmd", "render"}, {"file", "failure.png"}, {"wait", false}}));
      if (rendered) out += name + "'s screen: " + printablePath(rendered.result.string()) + "\n";
    }
    out += name + " (" + process->child().endDescription() + "), last log lines:\n" +
           joinLines(process->child().lastLogLines(DrivenProcess::kLogLinesInReport));
  }
  if (devServer_) {
    out += "devserver (" + devServer_->child().endDescription() + "), last log lines:\n" +
           joinLines(devServer_->child().lastLogLines(DrivenProcess::kLogLinesInReport));
  }
  return out;
}

std::vector<std::string> Harness::stopAll() {
  // Hosts are stopped before the devserver, in the order they were started.
  std::vector<std::string> faults;
  for (auto& [name, process] : hosts_)
    if (auto fault = process->stop()) faults.push_back(std::move(*fault));
  if (devServer_)
    if (auto fault = devServer_->stop()) faults.push_back(std::move(*fault));
  return faults;
}

bool Harness::anyEndedByFault() const {
  // Covers processes replaced by a restart after a fault, and the current ones.
  if (replacedAfterFault_ || (devServer_ && devServer_->endedByFault())) return true;
  return std::any_of(hosts_.begin(), hosts_.end(), [](const auto& entry) { return entry.second->endedByFault(); });
}
