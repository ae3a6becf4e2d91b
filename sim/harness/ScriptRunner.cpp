#include "sim/harness/ScriptRunner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "devserver/control/ControlChannel.h"
#include "devserver/control/DevControl.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"
#include "sim/harness/CommandNeeds.h"
#include "sim/harness/ContactSheet.h"
#include "sim/harness/RunInterrupt.h"
#include "sim/harness/UploadProgressBar.h"
#include "sim/host/HostCommands.h"

using platform::Value;

namespace {

// Splits on blanks, keeping "double-quoted parts" (with \" inside) in one word.
bool words(const std::string& text, std::vector<std::string>* out, std::string* error) {
  std::string word;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      word.push_back(c);
      if (c == '\\' && i + 1 < text.size()) {
        word.push_back(text[++i]);
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (any) out->push_back(std::move(word));
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
      if (c == '"') quoted = true;
    }
  }
  if (quoted) {
    *error = "a quote is not closed";
    return false;
  }
  if (any) out->push_back(std::move(word));
  return true;
}

std::string describe(const Value& value) {
  if (value.isString()) return value.string();
  return platform::Json::write(value).value_or("(unwritable)");
}

std::string joinLogLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return "    (its log is empty)\n";
  std::string out;
  for (const auto& line : lines) out += "    | " + control::shortened(line, 400) + "\n";
  return out;
}

// A host's name: letters, digits, "_" and "-", and none of the runner's own words.
bool scriptRunnerHostName(const std::string& name) {
  return Harness::hostNameForm(name) && name != "server" && name != "clocks" && name != "hosts";
}

// A name as it goes into a kept picture's file name and the lines the run prints: at most 64
// bytes, anything but letters, digits, "_" and "-" as "_" ("screen" when empty).
std::string pictureNamePart(std::string name) {
  if (name.size() > 64) name.resize(64);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  return name.empty() ? "screen" : name;
}

// The plain stem of a picture's name ("home" of "home.png").
std::string pictureStem(const std::string& file) {
  return pictureNamePart(std::filesystem::path(file).stem().string());
}

// A render without a file is named after the screen it shows (the navigator's identifier, or the
// screen's class): "message.png".
std::string screenPictureName(DrivenProcess& host) {
  auto answer = host.send(makeCommand({{"cmd", "state"}, {"name", "screen"}}));
  return pictureNamePart(answer && answer.result.isString() ? answer.result.string() : "") + ".png";
}

// A devserver or a host that is gone comes back with hosts restart, whether a step killed it, it
// quit or it ended by itself: every failure it causes says so (after the log lines, when the reason
// ends with them).
std::string scriptRunnerWithRestartHint(const std::string& why, const std::string& name = "devserver") {
  const std::string hint = "hosts restart name=" + name + " starts it again";
  if (!why.empty() && why.back() == '\n') return why + "    (" + hint + ")\n";
  return why + "; " + hint;
}

// How a step is named wherever it is printed: by its number, which its pictures carry
// (A-157-failure.png), and the line of the script it is on: "step 157 (line 189)".
std::string scriptRunnerStepName(const ScriptStep& step) {
  if (step.number > 0 && step.line > 0)
    return "step " + std::to_string(step.number) + " (line " + std::to_string(step.line) + ")";
  if (step.number > 0) return "step " + std::to_string(step.number);
  return step.line > 0 ? "line " + std::to_string(step.line) : std::string();
}

}  // namespace

const CommandTable& ScriptRunner::hostsTable() {
  static const CommandTable kTable(
      "hosts",
      {{"add", "name=TEXT [app=shell|demo]", "a host named for the steps after it, started and launched"},
       {"kill", "name=TEXT",
        "kill a host at once (SIGKILL), or the devserver (name=devserver: until hosts restart name=devserver, "
        "server steps fail and the hosts' requests fail; other steps and clocks go on)"},
       {"restart", "name=TEXT",
        "start a host again on its own folder and launch it, or the devserver on its ports (killing it first)"}});
  return kTable;
}

const CommandTable& ScriptRunner::clocksTable() {
  static const CommandTable kTable("clocks",
                                   {{"advance", "seconds=NUMBER", "move every process's clock by the same amount"}});
  return kTable;
}

std::string ScriptRunner::help() {
  std::string out = "A step is \"<who> <command> [key=value]...\" or \"<who> {json}\". <who> is:\n";
  for (const auto& spec : hostsTable().specs())
    out += "  hosts                    " + CommandTable::usage(spec) + "  (" + spec.description + ")\n";
  out += "  clocks                   " + CommandTable::usage(clocksTable().specs()[0]) + "  (" +
         clocksTable().specs()[0].description + ")\n";
  out += "  server                   one of " + DevControl::table().title() + "\n";
  out += "  a host's name (A, B...)  one of " + HostCommands::table().title() + "\n\n";
  out += HostCommands::table().title() + ":\n" + HostCommands::table().help() + "\n";
  out += DevControl::table().title() + ":\n" + DevControl::table().help();
  return out;
}

ScriptRunner::ScriptRunner(std::ostream& out, Options options)
    : out_(out),
      options_(std::move(options)),
      harness_(options_.harness),
      pictureFolder_(options_.pictures.value_or(std::filesystem::path()), options_.runName, options_.defaultPictures) {
  harness_.keepFolder(options_.keep);
}

std::ostream& ScriptRunner::errors() {
  if (!options_.errors || options_.errors == &out_) return out_;
  out_.flush();
  return *options_.errors;
}

ScriptRunner::~ScriptRunner() = default;

namespace {
// The table a step's command comes from: the runner's own, the devserver's or a host's.
const CommandTable& scriptRunnerTableFor(const std::string& who) {
  if (who == "hosts") return ScriptRunner::hostsTable();
  if (who == "clocks") return ScriptRunner::clocksTable();
  if (who == "server") return DevControl::table();
  return HostCommands::table();
}

// The table's check (the command, its keys, the kinds of their values), then the keys it needs.
std::optional<std::string> scriptRunnerCheckCommand(const CommandTable& table, const Value& command) {
  if (auto why = table.check(command)) return why;
  const CommandSpec* spec = table.find(control::text(command, "cmd"));
  if (auto missing = commandNeedsMissing(*spec, command))
    return spec->name + " needs " + *missing + "; usage: " + CommandTable::usage(*spec);
  // Both sides of a choice: the handler would take one and pass over the other without a word.
  if (auto clash = commandNeedsConflict(*spec, command))
    return spec->name + ": " + *clash + "; usage: " + CommandTable::usage(*spec);
  return std::nullopt;
}
}  // namespace

std::optional<ScriptStep> ScriptRunner::parse(const std::string& text, int line, std::string* error) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos || text[first] == '#') return std::nullopt;
  ScriptStep step;
  step.line = line;
  const std::string at = line > 0 ? "line " + std::to_string(line) + ": " : std::string();
  const auto space = text.find_first_of(" \t", first);
  step.who = text.substr(first, space == std::string::npos ? std::string::npos : space - first);
  const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
  const auto restStart = rest.find_first_not_of(" \t\r");
  if (restStart == std::string::npos) {
    *error = at + "a step is \"<who> <command> [key=value]...\"";
    return std::nullopt;
  }
  if (rest[restStart] == '{') {
    std::string why;
    auto value = platform::Json::parse(rest.substr(restStart), &why);
    if (!value || !value->isDictionary()) {
      *error = at + "not a JSON object: " + why;
      return std::nullopt;
    }
    step.command = *value;
    return step;
  }
  std::vector<std::string> parts;
  if (!words(rest, &parts, error)) {
    *error = at + *error;
    return std::nullopt;
  }
  step.command = Value::emptyDictionary();
  step.command.set("cmd", parts.front());
  for (size_t i = 1; i < parts.size(); ++i) {
    const auto eq = parts[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      // "what now": the command is named as unknown before its words are.
      if (!scriptRunnerTableFor(step.who).find(parts.front()))
        *error = at + step.who + ": unknown command \"" + parts.front() + "\" (type help for the list)";
      else
        *error = at + "\"" + parts[i] + "\" is not key=value";
      return std::nullopt;
    }
    const std::string key = parts[i].substr(0, eq);
    if (step.command.contains(key)) {
      // One value a key: the last would win unseen.
      *error = at + step.who + ": " + parts.front() + ": " + key + " is given twice";
      return std::nullopt;
    }
    const std::string valueText = parts[i].substr(eq + 1);
    auto value = platform::Json::parse(valueText);
    step.command.set(key, value ? *value : Value(valueText));
  }
  return step;
}

std::vector<std::string> ScriptRunner::check(const std::vector<ScriptStep>& steps, std::set<std::string> hosts) {
  std::vector<std::string> refused;
  for (const auto& step : steps) {
    const std::string at = step.line > 0 ? "line " + std::to_string(step.line) + ": " : std::string();
    std::optional<std::string> why;
    if (step.who == "hosts") {
      why = scriptRunnerCheckCommand(hostsTable(), step.command);
      const std::string name = control::text(step.command, "name");
      if (!why && control::text(step.command, "cmd") != "add") {
        if (!hosts.count(name) && name != "devserver")
          why = "no host named \"" + name + "\" to " + control::text(step.command, "cmd");
      } else if (!why) {
        if (!scriptRunnerHostName(name)) {
          why = "a host's name is 1 to " + std::to_string(Harness::kMaxHostNameBytes) +
                " letters, digits, _ and -, and none of server, clocks, hosts and devserver: \"" +
                control::shortened(name, 80) + "\"";
        } else if (!hosts.insert(name).second) {
          why = "a host named \"" + name + "\" is added already";
        }
      }
    } else if (step.who == "clocks") {
      why = scriptRunnerCheckCommand(clocksTable(), step.command);
    } else if (step.who == "server") {
      why = scriptRunnerCheckCommand(DevControl::table(), step.command);
    } else if (!hosts.count(step.who)) {
      why = "no host named \"" + step.who + "\" (name it first: hosts add name=" + step.who + " app=shell)";
    } else {
      why = scriptRunnerCheckCommand(HostCommands::table(), step.command);
      // A state the host does not know would fail only when the step is played.
      const std::string cmd = control::text(step.command, "cmd");
      const std::string state = cmd == "state"  ? control::text(step.command, "name")
                                : cmd == "wait" ? control::text(step.command, "state")
                                                : std::string();
      const auto& names = HostCommands::stateNames();
      if (!why && !state.empty() && std::find(names.begin(), names.end(), state) == names.end())
        why = "unknown state \"" + state + "\" (help lists them under state)";
    }
    if (why) refused.push_back(at + step.who + ": " + *why);
  }
  return refused;
}

bool ScriptRunner::failed(const std::string& why) {
  // After an interrupt, whatever the step met (its host stopped by the user's signal, or by the
  // run's own clean-up) is the interrupt: the run says that once, and no step failed.
  if (RunInterrupt::interrupted()) {
    failure_ = "interrupted";
    return false;
  }
  failure_ = why;
  errors() << "      FAILED: " << why << std::endl;
  return false;
}

bool ScriptRunner::startHost(const std::string& name, const std::string& app) {
  harness_.setApp(app);
  std::string error;
  auto* host = harness_.startHost(name, &error);
  if (!host) return failed(error);
  auto launched = host->send(makeCommand({{"cmd", "launch"}}));
  if (!launched) return failed(launched.error);
  out_ << "      (" << name << ": app host started, pid " << host->pid() << ", app " << app << ", launched)\n";
  return true;
}

bool ScriptRunner::killOrRestart(const std::string& cmd, const std::string& name) {
  std::string error;
  if (name == "devserver") {
    const bool worked = cmd == "kill" ? harness_.killDevServer(&error) : harness_.restartDevServer(&error);
    if (!worked) return failed(error);
    devServerKilled_ = cmd == "kill";
    if (cmd == "restart") out_ << "      (devserver started again, pid " << harness_.devServer()->pid() << ")\n";
    return true;
  }
  if (cmd == "kill") return harness_.killHost(name, &error) || failed(error);
  auto* host = harness_.restartHost(name, &error);
  if (!host) return failed(error);
  auto launched = host->send(makeCommand({{"cmd", "launch"}}));
  if (!launched) return failed(launched.error);
  out_ << "      (" << name << ": app host started again, pid " << host->pid() << ", launched)\n";
  return true;
}

bool ScriptRunner::makePictureFolder(std::string* error) {
  if (!options_.pictures || pictureFolder_.made()) return true;
  std::string note;
  if (!pictureFolder_.make(error, &note)) return false;
  if (!note.empty()) out_ << "pictures: " << note << "\n";  // its paths are printable already
  return true;
}

bool ScriptRunner::keepPicture(const std::string& host, int step, const std::filesystem::path& rendered,
                               const std::string& name, std::string* error) {
  if (!options_.pictures) return true;
  ++picturesTried_;
  // The host answers with a file in its own folder under the run's scratch folder: nothing else
  // is copied.
  const auto relative = rendered.lexically_normal().lexically_relative(harness_.folder());
  if (relative.empty() || *relative.begin() == "..") {
    *error = "the picture was not kept: " + printablePath(rendered) + " is outside the run's folder";
    return false;
  }
  // The prompt makes its folder when it first keeps a picture.
  if (std::string why; !makePictureFolder(&why)) {
    *error = "the picture was not kept: " + why;
    return false;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%0*d", std::clamp(options_.stepDigits, 1, 9), step);
  const std::string file = host + "-" + number + "-" + name + ".png";
  if (std::string why; !pictureFolder_.copyNew(rendered, file, &why)) {
    *error = "the picture was not kept: " + why;
    return false;
  }
  const auto target = pictureFolder_.folder() / file;
  pictures_.push_back(target);
  out_ << "      picture: " << printablePath(target) << "\n";
  return true;
}

bool ScriptRunner::run(const ScriptStep& step) {
  failure_.clear();
  if (RunInterrupt::interrupted()) return failed("interrupted");
  if (!started_) {
    std::string error;
    if (!harness_.startDevServer(&error)) return failed(error);
    started_ = true;
    out_ << "      (devserver started, pid " << harness_.devServer()->pid() << ")\n";
  }
  Value command = step.command;
  const std::string cmd = control::text(command, "cmd");
  const bool forHost = step.who != "hosts" && step.who != "clocks" && step.who != "server";
  // The step as written, its password hidden; text typed into a secure field is hidden once the
  // host has told that the field is one (a typing step is echoed after its answer).
  auto echo = [&](bool hideValue) {
    Value shown = command;
    if (shown.contains("password")) shown.set("password", "(hidden)");
    if (hideValue && shown.contains("value")) shown.set("value", "(hidden)");
    const std::string name = scriptRunnerStepName(step);
    out_ << (name.empty() ? name : name + ": ") << step.who << " " << platform::Json::write(shown).value_or("?")
         << std::endl;  // seen before a long step runs
  };
  const bool echoAfter = forHost && cmd == "type";
  if (!echoAfter) echo(false);
  // A devserver the script killed stops only what asks it directly (the server's commands); the
  // hosts play on and their requests fail until it is restarted. One that ended by itself ends the run.
  if (auto* devserver = harness_.devServer(); devserver && !devserver->child().running() && step.who != "hosts" &&
                                              (step.who == "server" || !devServerKilled_)) {
    if (echoAfter) echo(true);
    // The first step to meet a devserver that ended by itself tells how, with its last log lines.
    return failed(scriptRunnerWithRestartHint(devserver->gone() ? "the devserver is gone (" +
                                                                      devserver->child().endDescription() + ")"
                                                                : devserver->noteEnded()));
  }
  if (step.who == "hosts") {
    const std::string name = control::text(command, "name");
    if (cmd == "add") {
      if (!startHost(name, control::text(command, "app", "shell"))) return false;
    } else if (!killOrRestart(cmd, name)) {
      return false;
    }
    out_ << "      ok\n";
    return true;
  }
  HarnessAnswer answer;
  if (step.who == "server") {
    answer = harness_.server(command);
  } else if (step.who == "clocks") {
    answer = harness_.advanceClocks(control::number(command, "seconds"));
  } else {
    auto* host = harness_.host(step.who);
    if (!host) {
      if (echoAfter) echo(true);
      return failed("no host named \"" + step.who + "\" (name it first: hosts add name=" + step.who + ")");
    }
    if (cmd == "login" && !command.contains("password")) {
      const auto uin = std::atoll(control::text(command, "uin").c_str());
      for (const auto& account : DevWorld::defaultAccounts())
        if (static_cast<long long>(account.uin) == uin) command.set("password", account.password);
    }
    if (cmd == "render" && !command.contains("file")) command.set("file", screenPictureName(*host));
    answer = host->send(command);
  }
  // A failed typing step is echoed with its text unless the host said the field is secure, or
  // could not say (it did not answer).
  if (echoAfter) echo(!answer.answered || answer.result["secure"] == Value(true));
  if (!answer) {
    // A devserver that ended under a server step (or the clocks') is named with the way back.
    if (auto* devserver = harness_.devServer();
        (step.who == "server" || step.who == "clocks") && devserver && !devserver->child().running())
      return failed(scriptRunnerWithRestartHint(answer.error));
    // So is a host that is gone (it quit, was killed, or ended under the step).
    if (auto* host = forHost ? harness_.host(step.who) : nullptr; host && host->gone())
      return failed(scriptRunnerWithRestartHint(answer.error, step.who));
    return failed(answer.error);
  }
  if (forHost && cmd == "render" && answer.result.isString()) {
    std::string error;
    if (!keepPicture(step.who, step.number, answer.result.string(),
                     pictureStem(control::text(command, "file", "screen")), &error))
      return failed(error);
    return true;
  }
  if (cmd == "state" && control::text(command, "name") == "upload_progress") {
    const std::string bar = uploadProgressBar(answer.result);
    if (!bar.empty()) {
      out_ << "      " << bar << "\n";
      return true;
    }
  }
  if (!answer.result.isNull() && !(echoAfter && answer.result.isDictionary())) {
    // Trees and other long answers are indented under the step.
    std::string indented;
    std::istringstream lines(describe(answer.result));
    for (std::string l; std::getline(lines, l);) indented += "      " + l + "\n";
    // An empty text is an answer too ("login_error" with no alert shown): it gets its line.
    out_ << (indented.empty() ? "      \"\"\n" : indented);
  } else {
    out_ << "      ok\n";
  }
  return true;
}

std::string ScriptRunner::failureReport(const ScriptStep& step) {
  std::string out;
  // The log lines as they were at the failure (before the pictures below add their own): the
  // failing host's first, then every other host's, then the devserver's.
  std::vector<std::string> order;
  if (harness_.host(step.who)) order.push_back(step.who);
  for (const auto& name : harness_.hostNames())
    if (name != step.who) order.push_back(name);
  for (const auto& name : order) {
    auto* host = harness_.host(name);
    if (!host) continue;
    // The cause is often logged well before the last lines (a store that could not be opened, then
    // the alert it brings): the last line before them that tells of an error comes first.
    const auto tail = host->child().logTail(kHostLinesOnFailure);
    out += name + "'s last log lines (" + host->child().endDescription() + "):\n";
    if (tail.lastError) {
      out += joinLogLines({*tail.lastError});
      if (tail.between > 0)
        out += "    (" + std::to_string(tail.between) + (tail.between == 1 ? " line" : " lines") + " between)\n";
    }
    out += joinLogLines(tail.lines);
  }
  if (auto* devserver = harness_.devServer()) {
    out += "the devserver's last log lines (" + devserver->child().endDescription() + "):\n" +
           joinLogLines(devserver->child().lastLogLines(kDevServerLinesOnFailure));
  }
  // Each live host's screen as it was, kept with the pictures.
  for (const auto& name : harness_.hostNames()) {
    auto* host = harness_.host(name);
    if (!host || host->gone()) continue;
    // The screen as it is at the failure, pictures still loading or not.
    auto rendered = host->send(makeCommand({{"cmd", "render"}, {"file", "failure.png"}, {"wait", false}}),
                               std::chrono::milliseconds(10000));
    std::string error;
    if (!rendered) {
      // The host could not draw or write it (a full disk): said, as a render step would say it.
      out += "(the failure's screen was not kept: " + rendered.error + ")\n";
    } else if (rendered.result.isString() &&
               !keepPicture(name, step.number, rendered.result.string(), "failure", &error)) {
      out += "(" + error + ")\n";
    }
  }
  return out;
}

bool ScriptRunner::stopProcesses() {
  if (stopped_) return true;
  stopped_ = true;
  const auto faults = harness_.stopAll();
  // After an interrupt the run's own clean-up killed them: nothing ended by a fault.
  if (RunInterrupt::interrupted()) return true;
  for (const auto& fault : faults) errors() << "twyn_sim: " << fault << std::flush;
  if (harness_.anyEndedByFault()) {
    harness_.keepFolder();
    errors() << "twyn_sim: the run's scratch folder (logs, sandboxes) is kept for the process that ended by a "
                "fault: "
             << printablePath(harness_.folder()) << std::endl;
  }
  return faults.empty();
}

bool ScriptRunner::finish() {
  finishFailure_.clear();
  // Every process leaves first: its end (a sanitizer's report at exit) is part of the run.
  if (!stopProcesses()) finishFailure_ = "a process ended by a fault as the run ended (above)";
  if (options_.pictures && !pictures_.empty()) {
    std::vector<ContactSheetEntry> entries;
    size_t gone = 0;
    for (const auto& picture : pictures_) {
      // Read back through the run's open folder: what the run kept there, not what a path leads to.
      const auto bytes = pictureFolder_.readBack(picture.filename().string());
      if (!bytes) ++gone;
      entries.push_back({bytes ? platform::Data(bytes->begin(), bytes->end()) : platform::Data(),
                         picture.stem().string()});
    }
    std::string error;
    const auto sheet = drawContactSheet(entries, &error);
    const std::string folder = printablePath(pictureFolder_.folder());
    // Pictures removed since the run kept them (the folder removed meanwhile) are not counted as there.
    const std::string count = std::to_string(pictures_.size()) + (pictures_.size() == 1 ? " picture" : " pictures") +
                              (gone > 0 ? ", " + std::to_string(gone) + " no longer there" : std::string());
    if (sheet && pictureFolder_.writeNew("contact.png", sheet->data(), sheet->size(), &error)) {
      out_ << "pictures: " << folder << " (" << count << "; contact sheet contact.png)\n";
    } else {
      errors() << "pictures: " << folder << " (" << count << "; the contact sheet was not kept: " << error << ")"
               << std::endl;
      if (finishFailure_.empty()) finishFailure_ = "the contact sheet was not kept (above)";
    }
  } else if (options_.pictures) {
    // A screen was rendered but none could be kept (each said so under its step), or none was.
    const std::string why = picturesTried_ > 0 ? "no rendered screen could be kept" : "no step rendered a screen";
    if (pictureFolder_.made()) {
      out_ << "pictures: none kept in " << printablePath(pictureFolder_.folder()) << " (" << why
           << ", so no contact sheet)\n";
    } else {
      out_ << "pictures: none kept (" << why << ", so no folder was made)\n";
    }
  }
  if (options_.keep)
    out_ << "kept the run's scratch folder (logs, sandboxes): " << printablePath(harness_.folder()) << "\n";
  return finishFailure_.empty();
}

std::string ScriptRunner::tree(const std::string& host) {
  auto* process = harness_.host(host);
  if (!process) return "";
  auto answer = process->send(makeCommand({{"cmd", "tree"}}));
  std::string text = answer ? answer.result.string() : answer.error;
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

void ScriptRunner::useDefaultPictures(Options& options, const std::string& scriptPath) {
  const std::string name = std::filesystem::path(scriptPath).stem().string();
  options.pictures = PictureFolder::defaultBase(name);
  options.defaultPictures = true;
}

namespace {
// A file a host step reads (a photo, the camera's picture, the microphone's sound, a chat picture)
// given relatively is the script's own: it resolves against the script's folder, so that a script
// plays from any working folder. A render's file is a name in the host's folder and stays as it is.
void scriptRunnerResolveFile(ScriptStep& step, const std::filesystem::path& scriptFolder) {
  if (step.who == "hosts" || step.who == "clocks" || step.who == "server") return;
  if (control::text(step.command, "cmd") == "render" || !step.command.contains("file")) return;
  const std::filesystem::path file = control::text(step.command, "file");
  if (file.empty() || file.is_absolute()) return;
  step.command.set("file", (scriptFolder / file).lexically_normal().string());
}

// The folder of the script at `path`, made absolute: a bare name ("chat.twyn") is in the working
// folder. Empty when the working folder cannot be told (then files resolve as given).
std::filesystem::path scriptRunnerScriptFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  return ec ? std::filesystem::path() : absolute;
}

// The byte-order mark an editor may put before a UTF-8 file's first line.
constexpr char kScriptRunnerByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

int runScriptFile(const std::string& path, std::ostream& out, ScriptRunner::Options options) {
  std::ostream& err = options.errors ? *options.errors : out;
  // Nothing has been printed yet: error lines only until the first step.
  auto refuse = [&](const std::string& why) {
    out.flush();
    err << "twyn_sim: " << why << std::endl;
    return kScriptNotRun;
  };
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return refuse("cannot read the script " + printablePath(path) + ": " + ec.message());
  if (size > ScriptRunner::kMaxScriptBytes)
    return refuse(printablePath(path) + " is larger than " + std::to_string(ScriptRunner::kMaxScriptBytes) + " bytes");
  std::ifstream in(path);
  const auto scriptFolder = scriptRunnerScriptFolder(path);
  std::vector<ScriptStep> steps;
  std::vector<std::string> refused;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (line == 1 && text.rfind(kScriptRunnerByteOrderMark, 0) == 0) text.erase(0, 3);
    std::string error;
    auto step = ScriptRunner::parse(text, line, &error);
    if (!error.empty()) refused.push_back(error);
    if (!step) continue;
    step->number = static_cast<int>(steps.size()) + 1;
    scriptRunnerResolveFile(*step, scriptFolder);
    steps.push_back(std::move(*step));
  }
  // Every refused line is reported at once: the lines that did not parse, then what the check finds
  // in the lines that did.
  for (auto& why : ScriptRunner::check(steps)) refused.push_back(std::move(why));
  if (!refused.empty()) {
    std::string report = printablePath(path) + " is refused; nothing was run:";
    for (const auto& why : refused) report += "\n  " + why;
    return refuse(report);
  }
  if (!options.pictures) ScriptRunner::useDefaultPictures(options, path);
  options.runName = std::filesystem::path(path).stem().string();
  options.stepDigits = std::max<int>(2, static_cast<int>(std::to_string(steps.size()).size()));
  RunInterrupt interrupt;
  ScriptRunner runner(out, options);
  // The scratch folder and the pictures folder before the first step: a run that could not keep
  // its logs or pictures does not start.
  if (runner.harness().folder().empty()) return refuse(runner.harness().folderError() + "; nothing was run");
  if (std::string error; !runner.makePictureFolder(&error)) return refuse(error + "; nothing was run");
  out << "Twynhome: playing " << printablePath(path) << " (" << steps.size() << " steps)\n";
  for (const auto& step : steps) {
    if (!runner.run(step)) {
      if (RunInterrupt::interrupted()) {
        runner.errors() << "twyn_sim: interrupted at " << scriptRunnerStepName(step) << std::endl;
        runner.finish();
        return kScriptInterrupted;
      }
      runner.errors() << "twyn_sim: FAILED at " << scriptRunnerStepName(step) << " (above)\n"
                      << runner.failureReport(step) << std::flush;
      runner.finish();
      return kScriptFailed;
    }
  }
  // The contact sheet is one of the run's pictures, and the processes' ends are part of the run: a
  // run that could not keep it, or whose host ended by a fault, did not work.
  const bool finished = runner.finish();
  // An interrupt that came after the last step (while the contact sheet was drawn, or the hosts
  // were shut down) still ends the run as interrupted.
  if (RunInterrupt::interrupted()) {
    runner.errors() << "twyn_sim: interrupted" << std::endl;
    return kScriptInterrupted;
  }
  if (!finished) {
    runner.errors() << "twyn_sim: FAILED: " << runner.finishFailure() << std::endl;
    return kScriptFailed;
  }
  out << "done\n";
  return kScriptWorked;
}

int runPrompt(std::istream& in, std::ostream& out, bool interactive, ScriptRunner::Options options) {
  options.harness.manualClock = false;  // a person waits in real time
  if (!options.pictures) ScriptRunner::useDefaultPictures(options, "prompt");
  options.runName = "prompt";
  options.stepDigits = 3;
  std::ostream& err = options.errors ? *options.errors : out;
  auto refuse = [&](const std::string& why) {
    out.flush();
    err << "twyn_sim: " << why << "; nothing was run" << std::endl;
    return kScriptNotRun;
  };
  // The folder itself is made when the prompt first keeps a picture.
  if (auto why = PictureFolder(*options.pictures, "prompt", false).unusable()) return refuse(*why);
  RunInterrupt interrupt(&in == &std::cin);
  ScriptRunner runner(out, options);
  if (runner.harness().folder().empty()) return refuse(runner.harness().folderError());
  out << "Twynhome: one app host (A) against the devserver. Type a command for A (\"type tag=101 value=10001\",\n"
         "\"tap tag=103\", \"state name=screen\"), \"server push uin=10001 text=hi\", \"help\" for every command, "
         "or \"quit\".\n";
  std::set<std::string> hosts = {"A"};
  ScriptStep first{0, 0, "hosts", makeCommand({{"cmd", "add"}, {"name", "A"}, {"app", "shell"}})};
  if (!runner.run(first)) {
    runner.errors() << "twyn_sim: " << runner.failure() << std::endl;
    runner.finish();
    return RunInterrupt::interrupted() ? kScriptInterrupted : kScriptFailed;
  }
  out << runner.tree("A");
  std::string text;
  int number = 0;
  bool anyFailed = false;
  // A file a typed step reads is found from the current folder.
  const auto promptFolder = scriptRunnerScriptFolder("");
  for (;;) {
    if (RunInterrupt::interrupted()) break;
    if (interactive) out << "A> " << std::flush;
    if (!std::getline(in, text)) break;
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos || text[start] == '#') continue;
    const std::string line = text.substr(start);
    if (line == "quit" || line.rfind("quit ", 0) == 0) break;
    if (line == "help") {
      out << ScriptRunner::help();
      continue;
    }
    // A line for the devserver, the clocks or a named host names them; anything else is for A.
    const std::string firstWord = line.substr(0, line.find_first_of(" \t"));
    if (firstWord == "clocks") {
      out << "clocks: the prompt's devserver and hosts run on the real clock, so time passes by itself (wait "
             "for what you need); clocks advance is for scripts, whose clocks are manual\n";
      continue;
    }
    // "B tap tag=1" names a host even before B is added (then it is refused by name), where "tpa tag=1"
    // is a mistyped command for A.
    const auto rest = line.find_first_not_of(" \t", firstWord.size());
    const std::string secondWord =
        rest == std::string::npos ? std::string() : line.substr(rest, line.find_first_of(" \t", rest) - rest);
    const bool named =
        firstWord == "server" || firstWord == "hosts" ||
        (!secondWord.empty() && (hosts.count(firstWord) || (!HostCommands::table().find(firstWord, true) &&
                                                            HostCommands::table().find(secondWord, true))));
    // A refused line is said and nothing runs; the prompt goes on and its exit code tells of it.
    std::string error;
    auto step = ScriptRunner::parse(named ? line : "A " + line, 0, &error);
    if (!step) {
      if (!error.empty()) runner.errors() << error << std::endl;
      anyFailed = true;
      continue;
    }
    if (auto refused = ScriptRunner::check({*step}, hosts); !refused.empty()) {
      runner.errors() << refused.front() << std::endl;
      anyFailed = true;
      continue;
    }
    step->number = ++number;
    scriptRunnerResolveFile(*step, promptFolder);
    if (step->who == "hosts") hosts.insert(control::text(step->command, "name"));
    // A failed step is said under it and the prompt goes on (a killed host's steps say it is gone
    // until hosts restart brings it back); the prompt's exit code tells that one failed. A live
    // host's screen follows each of its steps.
    if (!runner.run(*step)) {
      if (RunInterrupt::interrupted()) break;
      anyFailed = true;
    }
    const std::string shown = step->who == "hosts" ? control::text(step->command, "name") : step->who;
    auto* process = runner.harness().host(shown);
    if (step->command["cmd"] != Value("tree") && step->who != "server" && step->who != "clocks" && process &&
        !process->gone())
      out << runner.tree(shown);
  }
  // A picture the prompt could not keep failed its step; so does the contact sheet.
  if (!runner.finish()) anyFailed = true;
  // Asked after the clean-up: a read the interrupt broke can end the loop before a sanitizer that
  // defers signals has run the handler that marks it.
  if (RunInterrupt::interrupted()) {
    runner.errors() << "twyn_sim: interrupted" << std::endl;
    return kScriptInterrupted;
  }
  return anyFailed ? kScriptFailed : kScriptWorked;
}
