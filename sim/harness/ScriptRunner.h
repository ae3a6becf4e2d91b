#pragma once
// Plays a session of app hosts against one devserver from a script, printing each step, and the
// interactive prompt on one host. A script is one step a line ("#" starts a comment):
//
//   <who> <cmd> [key=value]...      e.g.  A login uin=10001
//   <who> {json command}            e.g.  B {"cmd":"wait","state":"push_count","at_least":1}
//
// <who> is a host's name (the host is started and launched the first time it is named),
// "server" (the devserver's commands), "clocks" ("clocks advance seconds=60" moves every clock
// together) or "hosts" ("hosts app name=demo" runs the demo round's placeholder app in the hosts
// started after it; the app shell by default). A value is read as JSON when it is JSON (numbers, true, "quoted text") and as text
// otherwise. "login" without a password uses the devserver's own password for the account. A step
// that fails ends the script.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sim/harness/Harness.h"

struct ScriptStep {
  int line = 0;
  std::string who;
  platform::Value command;
};

class ScriptRunner {
 public:
  // A script longer than this is refused before it is read.
  static constexpr size_t kMaxScriptBytes = 1 << 20;

  ScriptRunner(std::ostream& out, Harness::Options options = {});

  // nullopt for a blank or comment line; an error leaves `error` set.
  static std::optional<ScriptStep> parse(const std::string& text, int line, std::string* error);
  // Runs one step and prints it and its answer; false (with failure()) when it failed.
  bool run(const ScriptStep& step);
  const std::string& failure() const { return failure_; }
  // The screen tree of a host (for the prompt).
  std::string tree(const std::string& host);
  Harness& harness() { return harness_; }

 private:
  DrivenProcess* hostNamed(const std::string& name);

  std::ostream& out_;
  Harness harness_;
  bool started_ = false;
  std::string failure_;
};

// twyn_sim --script FILE: 0 when every step worked, 1 otherwise (the failing step, then the
// processes' last log lines; the harness's folder with the logs and screens is kept unless told
// otherwise).
// With `picturesTo`, the PNGs the hosts rendered are copied there (a folder made as needed) once
// the script succeeded.
int runScriptFile(const std::string& path, std::ostream& out, bool keepFolderOnFailure = true,
                  const std::optional<std::filesystem::path>& picturesTo = std::nullopt);
// twyn_sim --prompt: one host "A" against the devserver; each line typed is a step for A (or
// "server ..." / "clocks ..."); the screen's tree is printed after each. Ends at end of input or
// "quit".
int runPrompt(std::istream& in, std::ostream& out, bool interactive);
