#include "sim/harness/ScriptRunner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"
#include "sim/harness/UploadProgressBar.h"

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

}  // namespace

ScriptRunner::ScriptRunner(std::ostream& out, Harness::Options options) : out_(out), harness_(options) {}

std::optional<ScriptStep> ScriptRunner::parse(const std::string& text, int line, std::string* error) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos || text[first] == '#') return std::nullopt;
  ScriptStep step;
  step.line = line;
  const auto space = text.find_first_of(" \t", first);
  step.who = text.substr(first, space == std::string::npos ? std::string::npos : space - first);
  const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
  const auto restStart = rest.find_first_not_of(" \t");
  if (restStart == std::string::npos) {
    *error = "line " + std::to_string(line) + ": a step is \"<who> <command> [key=value]...\"";
    return std::nullopt;
  }
  if (rest[restStart] == '{') {
    std::string why;
    auto value = platform::Json::parse(rest.substr(restStart), &why);
    if (!value || !value->isDictionary()) {
      *error = "line " + std::to_string(line) + ": not a JSON object: " + why;
      return std::nullopt;
    }
    step.command = *value;
    return step;
  }
  std::vector<std::string> parts;
  if (!words(rest, &parts, error)) {
    *error = "line " + std::to_string(line) + ": " + *error;
    return std::nullopt;
  }
  step.command = Value::emptyDictionary();
  step.command.set("cmd", parts.front());
  for (size_t i = 1; i < parts.size(); ++i) {
    const auto eq = parts[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "line " + std::to_string(line) + ": \"" + parts[i] + "\" is not key=value";
      return std::nullopt;
    }
    const std::string valueText = parts[i].substr(eq + 1);
    auto value = platform::Json::parse(valueText);
    step.command.set(parts[i].substr(0, eq), value ? *value : Value(valueText));
  }
  return step;
}

DrivenProcess* ScriptRunner::hostNamed(const std::string& name) {
  if (auto* host = harness_.host(name)) return host;
  std::string error;
  auto* host = harness_.startHost(name, &error);
  if (!host) {
    failure_ = error;
    return nullptr;
  }
  auto launched = host->send(makeCommand({{"cmd", "launch"}}));
  if (!launched) {
    failure_ = launched.error;
    return nullptr;
  }
  out_ << "      (" << name << ": app host started, pid " << host->pid() << ", launched)\n";
  return host;
}

bool ScriptRunner::run(const ScriptStep& step) {
  if (!started_) {
    std::string error;
    if (!harness_.startDevServer(&error)) {
      failure_ = error;
      return false;
    }
    started_ = true;
    out_ << "      (devserver started, pid " << harness_.devServer()->pid() << ")\n";
  }
  Value command = step.command;
  // The step as written, its password hidden.
  Value shown = command;
  if (shown.contains("password")) shown.set("password", "(hidden)");
  out_ << (step.line > 0 ? "line " + std::to_string(step.line) + ": " : std::string()) << step.who << " "
       << platform::Json::write(shown).value_or("?") << "\n";
  HarnessAnswer answer;
  const std::string cmd = command["cmd"].isString() ? command["cmd"].string() : "";
  if (step.who == "hosts") {
    // "hosts app name=demo|shell": the app of the hosts started from here on.
    const std::string name = command["name"].isString() ? command["name"].string() : "";
    if (cmd != "app" || (name != "shell" && name != "demo")) {
      failure_ = "hosts take \"app name=shell\" or \"app name=demo\"";
      out_ << "      FAILED: " << failure_ << "\n";
      return false;
    }
    harness_.setApp(name);
    out_ << "      ok\n";
    return true;
  }
  if (step.who == "server") {
    answer = harness_.server(command);
  } else if (step.who == "clocks") {
    if (cmd != "advance" || !command["seconds"].isNumber()) {
      failure_ = "clocks take \"advance seconds=N\"";
      return false;
    }
    answer = harness_.advanceClocks(command["seconds"].doubleValue());
  } else {
    auto* host = hostNamed(step.who);
    if (!host) return false;
    if (cmd == "login" && !command.contains("password")) {
      const auto uin = command["uin"].isNumber() ? command["uin"].int64Value() : std::atoll(describe(command["uin"]).c_str());
      for (const auto& account : DevWorld::defaultAccounts())
        if (account.uin == uin) command.set("password", account.password);
    }
    answer = host->send(command);
  }
  if (!answer) {
    failure_ = answer.error;
    out_ << "      FAILED: " << answer.error << "\n";
    return false;
  }
  if (cmd == "state" && command["name"].isString() && command["name"].string() == "upload_progress") {
    const std::string bar = uploadProgressBar(answer.result);
    if (!bar.empty()) {
      out_ << "      " << bar << "\n";
      return true;
    }
  }
  if (!answer.result.isNull()) {
    std::string text = describe(answer.result);
    // Trees and other long answers are indented under the step.
    std::string indented;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) indented += "      " + l + "\n";
    out_ << indented;
  } else {
    out_ << "      ok\n";
  }
  return true;
}

std::string ScriptRunner::tree(const std::string& host) {
  auto* process = harness_.host(host);
  if (!process) return "";
  auto answer = process->send(makeCommand({{"cmd", "tree"}}));
  return answer ? answer.result.string() : answer.error;
}

int runScriptFile(const std::string& path, std::ostream& out, bool keepFolderOnFailure,
                  const std::optional<std::filesystem::path>& picturesTo) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    out << "twyn_sim: cannot read " << path << ": " << ec.message() << "\n";
    return 1;
  }
  if (size > ScriptRunner::kMaxScriptBytes) {
    out << "twyn_sim: " << path << " is larger than " << ScriptRunner::kMaxScriptBytes << " bytes\n";
    return 1;
  }
  std::ifstream in(path);
  std::vector<ScriptStep> steps;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::string error;
    auto step = ScriptRunner::parse(text, line, &error);
    if (!error.empty()) {
      out << "twyn_sim: " << path << ", " << error << "\n";
      return 1;
    }
    if (step) steps.push_back(std::move(*step));
  }
  out << "Twynhome: playing " << path << " (" << steps.size() << " steps)\n";
  ScriptRunner runner(out);
  for (const auto& step : steps) {
    if (!runner.run(step)) {
      out << "twyn_sim: FAILED at line " << step.line << ": " << runner.failure() << "\n"
          << runner.harness().collectFailure();
      if (!keepFolderOnFailure) runner.harness().keepFolder(false);
      return 1;
    }
  }
  if (picturesTo) {
    std::error_code ec;
    std::filesystem::create_directories(*picturesTo, ec);
    for (const auto& host : std::filesystem::directory_iterator(runner.harness().folder(), ec)) {
      if (!host.is_directory()) continue;
      for (const auto& file : std::filesystem::directory_iterator(host.path(), ec)) {
        if (file.path().extension() != ".png" || !file.is_regular_file()) continue;
        const auto target = *picturesTo / file.path().filename();
        std::filesystem::copy_file(file.path(), target, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
          out << "twyn_sim: cannot copy " << file.path().filename().string() << ": " << ec.message() << "\n";
          return 1;
        }
        out << "picture: " << target.string() << "\n";
      }
    }
  }
  out << "done\n";
  return 0;
}

int runPrompt(std::istream& in, std::ostream& out, bool interactive) {
  Harness::Options options;
  options.manualClock = false;  // a person waits in real time
  ScriptRunner runner(out, options);
  out << "Twynhome: one app host against the devserver. Type a command for host A (\"type tag=101 value=10001\",\n"
         "\"type tag=102 value=twyn-pass-1234\", \"tap tag=103\", \"state name=screen\"), \"server push uin=10001 "
         "text=hi\", or \"quit\".\n";
  ScriptStep first{0, "A", makeCommand({{"cmd", "tree"}})};
  if (!runner.run(first)) {
    out << "twyn_sim: " << runner.failure() << "\n";
    return 1;
  }
  std::string text;
  int line = 0;
  for (;;) {
    if (interactive) out << "A> " << std::flush;
    if (!std::getline(in, text)) break;
    ++line;
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (text.substr(start) == "quit") break;
    // A line for the devserver or the clocks names them; anything else is for A.
    const bool named = text.compare(start, 7, "server ") == 0 || text.compare(start, 7, "clocks ") == 0;
    std::string error;
    auto step = ScriptRunner::parse(named ? text : "A " + text.substr(start), line, &error);
    if (!step) {
      if (!error.empty()) out << error << "\n";
      continue;
    }
    step->line = 0;
    if (!runner.run(*step)) {
      auto* a = runner.harness().host("A");
      if (!a || a->gone()) break;
    }
    if (step->command["cmd"] != Value("tree")) out << runner.tree("A");
  }
  return 0;
}
