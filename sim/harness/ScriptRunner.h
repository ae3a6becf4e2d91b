#pragma once
// Plays a session of app hosts against one devserver from a script, printing each step, and the
// interactive prompt on one host. A script is one step a line ("#" starts a comment):
//
//   hosts add name=A app=shell         names a host (and starts and launches its app there)
//   hosts kill name=A                  kills it (SIGKILL; name=devserver: the devserver)
//   hosts restart name=A               starts it again on its folder (the devserver: on its ports)
//   <who> <cmd> [key=value]...         e.g.  A type tag=101 value=10001
//   <who> {json command}               e.g.  B {"cmd":"wait","state":"push_count","at_least":1}
//
// <who> is a host named by an earlier "hosts add" (app "shell", the app shell, by default, or
// "demo", the demo round's placeholder), "server" (the devserver's commands, DevControl::table())
// or "clocks" ("clocks advance seconds=60" moves every clock together). A host's commands are
// HostCommands::table(). A value is read as JSON when it is JSON (numbers, true, "quoted text")
// and as text otherwise. "login" without a password uses the devserver's own password for the
// account. The whole script is checked before the first process starts (who, command names, keys,
// value kinds, the keys each command needs); a step that fails ends the script.
//
// Pictures: each "render" and, after a failure, each host's screen is kept in the run's picture
// folder as <host>-<step>-<name>.png (A-03-home.png; a render without a file is named after the
// screen it shows, A-07-message.png), and a contact sheet of them all (contact.png) is drawn at
// the end of every run that kept one. The folder and its files are the run's own (PictureFolder.h):
// a render whose picture cannot be kept fails its step. A step is printed as "step 7 (line 12)":
// its number (the one its pictures carry) and its line in the script. The steps and their answers
// go to the run's output; every error line (a refusal, a failed step and its report, an interrupt)
// to its error stream.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devserver/control/CommandTable.h"
#include "platform/foundation/Value.h"
#include "sim/harness/Harness.h"
#include "sim/harness/PictureFolder.h"

struct ScriptStep {
  int line = 0;
  int number = 0;  // the step's place in the script (1 for the first), for picture names
  std::string who;
  platform::Value command;
};

// How twyn_sim ends (see README "Exit codes").
enum ScriptExit : int {
  kScriptWorked = 0,  // every step worked
  kScriptFailed = 1,  // a step failed (a process died, a picture was not kept)
  kScriptNotRun = 2,  // nothing ran: a bad option, a script not read or refused by the check,
                      // no resources, scratch or pictures folder
  kScriptInterrupted = 130,
};

class ScriptRunner {
 public:
  // A script longer than this is refused before it is read.
  static constexpr size_t kMaxScriptBytes = 1 << 20;
  // Log lines of each host quoted with a failure (the failing one first), and of the devserver.
  static constexpr size_t kHostLinesOnFailure = 3;
  static constexpr size_t kDevServerLinesOnFailure = 10;

  struct Options {
    Harness::Options harness;
    // The run's picture folder (made as needed; one holding anything already gets a fresh folder of
    // the run's own inside it); none: pictures are not kept.
    std::optional<std::filesystem::path> pictures;
    // `pictures` is the default folder's base: each run gets a fresh folder inside it.
    bool defaultPictures = false;
    // The run's name in the names of fresh picture folders (the script's name, or "prompt").
    std::string runName = "run";
    // Where error lines go; none: with the steps, to the run's output.
    std::ostream* errors = nullptr;
    // Keep the scratch folder (logs, sandboxes) after the run.
    bool keep = false;
    // Step numbers in picture names are zero-padded to this many digits, so that the names sort in
    // play order (a script sets it from its number of steps).
    int stepDigits = 2;
  };

  // The runner's own commands: "hosts add", "hosts kill", "hosts restart" and "clocks advance".
  static const CommandTable& hostsTable();
  static const CommandTable& clocksTable();
  // Every command a script can give, for help and --help.
  static std::string help();

  ScriptRunner(std::ostream& out, Options options);
  ~ScriptRunner();

  // nullopt for a blank or comment line; an error leaves `error` set.
  static std::optional<ScriptStep> parse(const std::string& text, int line, std::string* error);
  // Why each step would be refused ("line 4: ..."), checking who, commands, keys and values in
  // order; `hosts` are the host names declared before the first step.
  static std::vector<std::string> check(const std::vector<ScriptStep>& steps, std::set<std::string> hosts = {});

  // Runs one step and prints it and its answer; false (with failure()) when it failed.
  bool run(const ScriptStep& step);
  const std::string& failure() const { return failure_; }
  // The report of a failed run: the last log lines of every host (the failing one first) and of
  // the devserver, the kept pictures of each host's screen.
  std::string failureReport(const ScriptStep& step);
  // Ends the run: stops its processes (each that ends by a fault now is told with its last log
  // lines; when any process of the run ended by a fault, the scratch folder is kept and named),
  // then draws the contact sheet of the run's pictures and prints where the pictures are. False
  // when a process ended by a fault now or the sheet could not be kept (finishFailure() says which).
  bool finish();
  const std::string& finishFailure() const { return finishFailure_; }
  // Makes the run's picture folder now (a script does before its first step); false with the
  // reason. Says where the pictures go when that is not the folder asked for.
  bool makePictureFolder(std::string* error);
  // The error stream (the output when none was given); the output is flushed first, so that the
  // two keep their order on a terminal.
  std::ostream& errors();
  // The screen tree of a host (for the prompt).
  std::string tree(const std::string& host);
  Harness& harness() { return harness_; }
  const std::vector<std::filesystem::path>& pictures() const { return pictures_; }

  // Where a run of the script keeps its pictures when no folder is given: a fresh
  // <build folder>/pictures/<script name>/<date-time>/.
  static void useDefaultPictures(Options& options, const std::string& scriptPath);
  // The folder the pictures go to (empty until made).
  const std::filesystem::path& pictureFolder() const { return pictureFolder_.folder(); }

 private:
  bool startHost(const std::string& name, const std::string& app);
  // "hosts kill" and "hosts restart" of a host or of the devserver.
  bool killOrRestart(const std::string& cmd, const std::string& name);
  bool failed(const std::string& why);
  // Stops every process once (see finish()); false when one ended by a fault now.
  bool stopProcesses();
  // Keeps a host's render in the run's picture folder; false with the reason.
  bool keepPicture(const std::string& host, int step, const std::filesystem::path& rendered, const std::string& name,
                   std::string* error);

  std::ostream& out_;
  Options options_;
  Harness harness_;
  bool started_ = false;
  // The devserver was killed by a step (not ended by itself) and is not restarted yet.
  bool devServerKilled_ = false;
  std::string failure_;
  PictureFolder pictureFolder_;
  std::vector<std::filesystem::path> pictures_;
  // Renders the run tried to keep (kept or not).
  int picturesTried_ = 0;
  bool stopped_ = false;
  std::string finishFailure_;
};

// twyn_sim --script FILE: kScriptWorked when every step worked, kScriptFailed at the first failing
// step (the step, then every host's and the devserver's last log lines) or when a picture was not
// kept, kScriptNotRun when the script cannot be read or the check refuses it (every refused line
// with the command's usage), or the scratch or pictures folder cannot be made.
int runScriptFile(const std::string& path, std::ostream& out, ScriptRunner::Options options);
// twyn_sim --prompt: one host "A" against the devserver; each line typed is a step for A (or
// "server ..." / "clocks ..." / "help"), checked as a script's step is; the screen's tree is printed
// after each. Its picture folder (options.pictures, or the default) is made when it first keeps a
// picture. Ends at end of input or "quit": kScriptFailed when a line was refused or a step
// failed, kScriptInterrupted after an interrupt.
int runPrompt(std::istream& in, std::ostream& out, bool interactive, ScriptRunner::Options options = {});
