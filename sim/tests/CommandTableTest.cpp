// The command tables as a person meets them: the README's lists are the tables, a command is
// refused with its usage before it runs (an unknown command, key or a value of the wrong kind),
// a script is checked whole (hosts named before their steps), and each program's --help prints
// its table.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "devserver/control/ControlChannel.h"
#include "devserver/control/DevControl.h"
#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/CommandNeeds.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/host/HostCommands.h"

namespace {

using platform::Value;

std::string commandTableReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fenced block between <!-- name --> and <!-- /name --> of the README.
std::string commandTableReadmeBlock(const std::string& name) {
  const std::string readme = commandTableReadFile(platform::testing::sourceDir() / "README.md");
  const auto open = readme.find("<!-- " + name + " -->");
  const auto close = readme.find("<!-- /" + name + " -->");
  if (open == std::string::npos || close == std::string::npos) return "(no block " + name + ")";
  const auto start = readme.find("```text\n", open);
  const auto end = readme.rfind("```\n", close);
  if (start == std::string::npos || end == std::string::npos || start > close) return "(no fence in " + name + ")";
  return readme.substr(start + 8, end - start - 8);
}

TEST(CommandTable, TheReadmeListsAreTheTables) {
  EXPECT_EQ(commandTableReadmeBlock("host-commands"), HostCommands::table().help())
      << "paste the table (twyn_host --help) into README.md's host-commands block";
  EXPECT_EQ(commandTableReadmeBlock("devserver-commands"), DevControl::table().help())
      << "paste the table (twyn_devserver --help) into README.md's devserver-commands block";
}

TEST(CommandTable, ACommandIsRefusedWithItsUsageBeforeItRuns) {
  struct Case {
    const CommandTable* table;
    std::string json;
    std::string message;  // empty: taken
  };
  const auto* host = &HostCommands::table();
  const auto* server = &DevControl::table();
  const std::vector<Case> cases = {
      {host, R"({"cmd":"tap","tag":103})", ""},
      {host, R"({"cmd":"type","tag":101,"value":10001,"request":4})", ""},
      {host, R"({"cmd":"type","tag":101,"value":10001,"id":4})", "unknown key \"id\" for type"},
      {host, R"({"cmd":"wait","state":"screen","equals":"home","limit_ms":20000})", ""},
      {host, R"({"cmd":"open","identifier":"anniversaryEdit","args":{"IsAdd":true}})", ""},
      {host, R"({"cmd":"fly"})", "unknown command \"fly\""},
      {host, R"({"tag":3})", "a command needs \"cmd\""},
      {host, R"({"cmd":"crash"})", "unknown command \"crash\""},  // test commands only
      {host, R"({"cmd":"tap","tga":103})",
       "unknown key \"tga\" for tap; usage: tap (text=TEXT | tag=N | class=TEXT) [index=N]"},
      {host, R"({"cmd":"wait","state":"screen","equals":"home","limit_ms":"abc"})",
       "limit_ms is a whole number (not \"abc\"); usage: wait "},
      {host, R"({"cmd":"advance","seconds":"soon"})", "seconds is a number (not \"soon\")"},
      {host, R"({"cmd":"tap","tag":1.5})", "tag is a whole number (not 1.5)"},
      {host, R"({"cmd":"network","status":"carrier-pigeon"})", "status is one of wifi,wwan,none"},
      {host, R"({"cmd":"wait","text":"x","gone":"yes"})", "gone is true or false"},
      {host, R"({"cmd":"notification","userInfo":"hi"})", "userInfo is a JSON object"},
      {server, R"({"cmd":"push","uin":10001,"type":89,"data":{"id":1}})", ""},
      {server, R"({"cmd":"push","uin":10001,"txt":"hi"})", "unknown key \"txt\" for push; usage: push uin=N"},
      {server, R"({"cmd":"cgi","uin":"me","cgi":"x"})", "uin is a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto why = c.table->check(*platform::Json::parse(c.json));
    if (c.message.empty()) {
      EXPECT_FALSE(why) << *why;
    } else {
      ASSERT_TRUE(why);
      EXPECT_NE(why->find(c.message), std::string::npos) << *why;
    }
  }
  EXPECT_FALSE(host->check(*platform::Json::parse(R"({"cmd":"crash"})"), true));
  // The channel's own keys are no command's: a driver's request number never covers an argument.
  for (const auto* table : {host, server}) {
    for (const auto& spec : table->specs()) {
      for (const auto& [key, type] : CommandTable::keys(spec)) {
        EXPECT_NE(key, ControlChannel::kRequestKey) << spec.name;
        EXPECT_NE(key, "cmd") << spec.name;
      }
    }
  }
}

TEST(CommandTable, AScriptIsCheckedWholeBeforeAnythingStarts) {
  struct Case {
    std::string script;
    std::vector<std::string> refused;  // each refused line's message, in order
  };
  const std::vector<Case> cases = {
      {"hosts add name=A app=shell\nA tap tag=103\nserver state\nclocks advance seconds=1\n", {}},
      {"hosts add name=A\nB tap tag=103\n", {"line 2: B: no host named \"B\""}},
      {"A tap tag=103\nhosts add name=A\n", {"line 1: A: no host named \"A\""}},
      {"hosts add name=A\nhosts add name=A app=demo\n", {"line 2: hosts: a host named \"A\" is added already"}},
      // A name's limit and the runner's reserved words are said, whichever rule it broke.
      {"hosts add name=server\n",
       {"line 1: hosts: a host's name is 1 to 32 letters, digits, _ and -, and none of server, clocks, hosts and "
        "devserver: \"server\""}},
      {"hosts add name=" + std::string(33, 'a') + "\nhosts add name=devserver\nhosts add name=" + std::string(32, 'a') +
           "\n",
       {"line 1: hosts: a host's name is 1 to 32 letters", "line 2: hosts: a host's name is 1 to 32 letters"}},
      {"hosts add name=A app=phone\n", {"line 1: hosts: app is one of shell,demo"}},
      {"hosts add name=A\nA fly\nA tap tga=1\nserver hold\nserver fly\nclocks stop\n",
       {"line 2: A: unknown command \"fly\"", "line 3: A: unknown key \"tga\" for tap",
        "line 4: server: hold needs command; usage: hold command=TEXT [count=N]",
        "line 5: server: unknown command \"fly\"", "line 6: clocks: unknown command \"stop\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<ScriptStep> steps;
    std::istringstream lines(c.script);
    int line = 0;
    for (std::string text; std::getline(lines, text);) {
      std::string error;
      if (auto step = ScriptRunner::parse(text, ++line, &error)) steps.push_back(*step);
      ASSERT_TRUE(error.empty()) << error;
    }
    auto refused = ScriptRunner::check(steps);
    ASSERT_EQ(refused.size(), c.refused.size()) << ::testing::PrintToString(refused);
    for (size_t i = 0; i < refused.size(); ++i)
      EXPECT_EQ(refused[i].rfind(c.refused[i], 0), 0u) << refused[i] << " does not start with " << c.refused[i];
  }
}

// The keys a command needs come from its table's arguments: outside brackets a key is needed, and
// of "a | b" one side. A step without one is refused naming what it lacks, where it would
// otherwise run and fail with a reason that does not name the key.
TEST(CommandTable, AStepWithoutAKeyItNeedsIsRefusedNamingItAndTheUsage) {
  struct Case {
    std::string step;
    std::string refused;  // the whole message after "line 2: <who>: "; empty: taken
  };
  const std::string view = "(text=TEXT | tag=N | class=TEXT)";
  const std::vector<Case> cases = {
      {"A type tag=101", "type needs value; usage: type " + view + " value=TEXT"},
      {"A state", "state needs name; usage: state name=TEXT"},
      {"A advance", "advance needs seconds; usage: advance seconds=NUMBER"},
      {"A hold tag=913",
       "hold needs seconds; usage: hold " + view + " [index=N] seconds=NUMBER [release=inside|outside]"},
      {"A tap", "tap needs text, tag or class; usage: tap " + view + " [index=N]"},
      {"A tap index=1", "tap needs text, tag or class; usage: tap " + view + " [index=N]"},
      {"A return", "return needs text, tag or class; usage: return text=TEXT | tag=N | class=TEXT"},
      {"A drag tag=900 dx=0", "drag needs dy; usage: drag " + view + " [index=N] dx=NUMBER dy=NUMBER"},
      {"A swipe class=X", "swipe needs direction; usage: swipe " + view + " direction=left|right|up|down"},
      {"A request body=hi", "request needs command; usage: request command=TEXT body=TEXT [limit_ms=N]"},
      // A choice of sides: the side begun is the one meant; none begun names where each begins.
      {"A wait", "wait needs state, text, tag or class; usage: wait "},
      {"A wait state=screen limit_ms=5", "wait needs equals or at_least; usage: wait "},
      {"A {\"cmd\":\"wait\",\"state\":\"push_count\"}", "wait needs equals or at_least; usage: wait "},
      {"A wait gone=true", "wait needs text, tag or class; usage: wait "},
      {"server push uin=10001",
       "push needs text or type; usage: push uin=N (text=TEXT | type=N [alert=TEXT] [data=OBJECT])"},
      {"server push text=hi", "push needs uin; usage: push "},
      {"server release", "release needs id; usage: release id=N"},
      {"hosts add app=demo", "add needs name; usage: add name=TEXT [app=shell|demo]"},
      {"clocks advance", "advance needs seconds; usage: advance seconds=NUMBER"},
      {"A wait state=screen equals=home", ""},
      {"A wait text=x gone=true", ""},
      {"A wait tag=3 shows=hi limit_ms=10", ""},
      {"A tap class=X index=1", ""},
      {"A microphone", ""},
      {"A page url=x", ""},
      {"A render", ""},
      {"server push uin=10001 type=89 alert=x", ""},
      {"server state", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    std::string error;
    auto add = ScriptRunner::parse("hosts add name=A", 1, &error);
    auto step = ScriptRunner::parse(c.step, 2, &error);
    ASSERT_TRUE(step) << error;
    const auto refused = ScriptRunner::check({*add, *step});
    if (c.refused.empty()) {
      EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
      continue;
    }
    ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(refused);
    const std::string at = "line 2: " + step->who + ": ";
    EXPECT_EQ(refused[0].rfind(at + c.refused, 0), 0u) << refused[0];
  }
}

// Both sides of one "a | b": the handler would take one and pass over the other (a tap by text
// that names a tag too, a wait for a state that names a view), so the step is refused naming both.
TEST(CommandTable, AStepGivingBothSidesOfAChoiceIsRefused) {
  struct Case {
    std::string step;
    std::string refused;  // the message after "line 2: <who>: "; empty: taken
  };
  const std::vector<Case> cases = {
      {"A tap text=登录 tag=999",
       "tap: text and tag do not go together (give one of text, tag or class); usage: tap (text=TEXT | tag=N | "
       "class=TEXT) [index=N]"},
      {"A wait state=screen equals=login tag=5",
       "wait: state and tag do not go together (give one of state, text, tag or class); usage: wait "},
      {"A wait state=push_count equals=1 at_least=1",
       "wait: equals and at_least do not go together (give one of equals or at_least)"},
      {"A return text=x class=UITextField", "return: text and class do not go together"},
      {"A microphone file=a.wav tone=440", "microphone: file and tone do not go together"},
      {"A page url=x frame=f finish=true", "page: frame and finish do not go together"},
      {"server push uin=10001 text=hi type=89", "push: text and type do not go together"},
      {"A wait tag=3 shows=hi gone=false limit_ms=10", ""},
      {"A wait state=push_count at_least=1", ""},
      {"server push uin=10001 type=89 alert=x data={}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    std::string error;
    auto add = ScriptRunner::parse("hosts add name=A", 1, &error);
    auto step = ScriptRunner::parse(c.step, 2, &error);
    ASSERT_TRUE(step) << error;
    const auto refused = ScriptRunner::check({*add, *step});
    if (c.refused.empty()) {
      EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
      continue;
    }
    ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(refused);
    EXPECT_EQ(refused[0].rfind("line 2: " + step->who + ": " + c.refused, 0), 0u) << refused[0];
  }
}

// A key given twice in one step is refused, as both sides of a choice and an option given twice
// are: the runner would keep one value and pass over the other without a word.
TEST(CommandTable, AStepGivingOneKeyTwiceIsRefused) {
  for (const std::string text :
       {"A tap tag=103 tag=999", "A render file=a.png file=b.png", "server push uin=10001 uin=10002 text=hi"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(text, 2, &error));
    EXPECT_NE(error.find("is given twice"), std::string::npos) << error;
  }
}

// Every command of every table: given all its keys, nothing is missing; given none, what is said
// to be missing are keys of its own (the arguments are read as written, brackets and all).
TEST(CommandTable, EveryCommandsNeedsAreReadFromItsArguments) {
  for (const CommandTable* table :
       {&HostCommands::table(), &DevControl::table(), &ScriptRunner::hostsTable(), &ScriptRunner::clocksTable()}) {
    for (const auto& spec : table->specs()) {
      SCOPED_TRACE(table->title() + ": " + CommandTable::usage(spec));
      const auto keys = CommandTable::keys(spec);
      Value all = makeCommand({{"cmd", spec.name}});
      for (const auto& [key, type] : keys) all.set(key, 1);
      EXPECT_FALSE(commandNeedsMissing(spec, all));
      const auto missing = commandNeedsMissing(spec, makeCommand({{"cmd", spec.name}}));
      if (!missing) continue;
      std::string names = *missing;
      for (const std::string joint : {", ", " or "})
        for (auto at = names.find(joint); at != std::string::npos; at = names.find(joint))
          names.replace(at, joint.size(), " ");
      std::istringstream words(names);
      for (std::string word; words >> word;)
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == word; }))
            << word << " in \"" << *missing << "\"";
    }
  }
}

// The committed scripts pass the check as it stands.
TEST(CommandTable, TheCommittedScriptsPassTheCheck) {
  std::error_code ec;
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform::testing::sourceDir() / "sim/scripts", ec)) {
    if (entry.path().extension() != ".twyn") continue;
    ++scripts;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::vector<ScriptStep> steps;
    int line = 0;
    for (std::string text; std::getline(in, text);) {
      std::string error;
      if (auto step = ScriptRunner::parse(text, ++line, &error)) steps.push_back(*step);
      EXPECT_TRUE(error.empty()) << error;
    }
    EXPECT_TRUE(ScriptRunner::check(steps).empty()) << ::testing::PrintToString(ScriptRunner::check(steps));
  }
  EXPECT_GT(scripts, 0) << ec.message();
}

// Runs a program with the shell's redirections; its exit status and what it printed on each stream.
struct CommandTableRan {
  int status = -1;
  std::string output;  // both streams
  std::string out;
  std::string err;
};
CommandTableRan commandTableRun(const std::string& commandLine) {
  const auto out = platform::testing::tempDir() / "program-output.txt";
  const auto err = platform::testing::tempDir() / "program-errors.txt";
  const int raw = std::system((commandLine + " > '" + out.string() + "' 2> '" + err.string() + "'").c_str());
  CommandTableRan ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", commandTableReadFile(out), commandTableReadFile(err)};
  ran.output = ran.out + ran.err;
  return ran;
}

TEST(CommandTable, BadUsesOfTwynSimAreRefusedWithAMessageAndAnExitCode) {
  const auto folder = platform::testing::tempDir();
  auto script = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return "--script '" + (folder / name).string() + "'";
  };
  struct Case {
    std::string what;
    std::string arguments;
    int status;
    std::string message;
  };
  const std::string pictures = " --pictures '" + (folder / "pictures").string() + "'";
  const std::vector<Case> cases = {
      {"unknown command", script("a.twyn", "hosts add name=A\nA fly\n"), 2, "line 2: A: unknown command \"fly\""},
      {"unknown host name", script("b.twyn", "hosts add name=A\nB tap tag=103\n"), 2,
       "line 2: B: no host named \"B\" (name it first: hosts add name=B app=shell)"},
      {"unknown key", script("c.twyn", "hosts add name=A\nA tap tga=103\n"), 2,
       "unknown key \"tga\" for tap; usage: tap (text=TEXT | tag=N | class=TEXT) [index=N]"},
      {"bad number", script("d.twyn", "hosts add name=A\nA wait state=screen equals=home limit_ms=abc\n"), 2,
       "limit_ms is a whole number (not \"abc\")"},
      {"kill of an unknown host", script("e.twyn", "hosts add name=A\nhosts kill name=C\n"), 2,
       "line 2: hosts: no host named \"C\" to kill"},
      {"missing script", "--script '" + (folder / "none.twyn").string() + "'", 2, "cannot read the script"},
      {"too large a script", script("big.twyn", std::string(ScriptRunner::kMaxScriptBytes + 1, '#')), 2,
       "big.twyn is larger than 1048576 bytes"},
      {"missing resources folder", "TWYN_RESOURCES=/nonexistent/twyn-resources", 2,
       "no resources folder at /nonexistent/twyn-resources (named by TWYN_RESOURCES)"},
      // The run's scratch folder goes in the temporary folder: one that is missing is named.
      {"missing temporary folder", "TMPDIR=/nonexistent/twyn-tmp", 2,
       "the temporary folder /nonexistent/twyn-tmp named by TMPDIR does not exist or is not a folder; nothing "
       "was run"},
      {"both sides of a choice", script("i.twyn", "hosts add name=A\nA tap text=登录 tag=999\n"), 2,
       "line 2: A: tap: text and tag do not go together"},
      {"an overlong host name", script("j.twyn", "hosts add name=" + std::string(40, 'x') + "\n"), 2,
       "a host's name is 1 to 32 letters, digits, _ and -, and none of server, clocks, hosts and devserver"},
      {"unknown option", "--colour", 2, "unknown option \"--colour\""},
      {"unknown state", script("f.twyn", "hosts add name=A\nA wait state=scren equals=1\n"), 2,
       "line 2: A: unknown state \"scren\" (help lists them under state)"},
      {"a bad line hides no other", script("g.twyn", "hosts add name=A\nA {\"cmd\":\nA fly\n"), 2,
       "line 3: A: unknown command \"fly\""},
      {"a script given to the round", "--round " + script("h.twyn", "hosts add name=A\n"), 2,
       "--round plays the network round alone"},
      {"verbose without the round", "--verbose", 2, "--verbose belongs to --round"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool env = c.arguments.rfind("TWYN_RESOURCES=", 0) == 0 || c.arguments.rfind("TMPDIR=", 0) == 0;
    const std::string line =
        env ? c.arguments + " " + TWYN_SIM_EXE + " " + script("ok.twyn", "hosts add name=A\n") + pictures
            : std::string(TWYN_SIM_EXE) + " " + c.arguments + pictures;
    const CommandTableRan ran = commandTableRun(line);
    EXPECT_EQ(ran.status, c.status) << ran.output;
    // Every error line on the error stream, none on the output.
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.output;
    EXPECT_EQ(ran.out.find(c.message), std::string::npos) << ran.out;
    EXPECT_EQ(ran.output.find("devserver started"), std::string::npos) << "nothing may run: " << ran.output;
    EXPECT_EQ(ran.output.find("playing"), std::string::npos) << "nothing may run: " << ran.output;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "pictures"));
}

// The temporary folder: one that is missing, or that takes no new folder (/proc: not even root
// makes one there), ends every mode before it starts, the round included, on one line naming TMPDIR
// (exit 2) before any server's line; an empty TMPDIR is taken as unset, as most tools take it.
TEST(CommandTable, TheTemporaryFolderIsToldForEveryModeAndAnEmptyTmpdirIsUnset) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "ok.twyn") << "hosts add name=A app=demo\n";
  const std::string pictures = " --pictures '" + (folder / "pictures").string() + "'";
  struct Setting {
    std::string tmpdir;
    std::string line;
  };
  const Setting settings[] = {
      {"/nonexistent/twyn-tmp", "the temporary folder /nonexistent/twyn-tmp named by TMPDIR does not exist or is not a folder"},
      {"/proc", " cannot be made in /proc (named by TMPDIR): No such file or directory"},
  };
  const std::string modes[] = {"--round", "--script '" + (folder / "ok.twyn").string() + "'" + pictures,
                               "--prompt" + pictures};
  for (const auto& setting : settings) {
    for (const auto& mode : modes) {
      SCOPED_TRACE("TMPDIR=" + setting.tmpdir + " twyn_sim " + mode);
      const CommandTableRan ran =
          commandTableRun("TMPDIR=" + setting.tmpdir + " " + TWYN_SIM_EXE + " " + mode + " </dev/null");
      EXPECT_EQ(ran.status, 2) << ran.output;
      EXPECT_NE(ran.err.find(setting.line), std::string::npos) << ran.output;
      // One line, and nothing ran: no server's line, no step.
      EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.output;
      EXPECT_NE(ran.err.find("; nothing was run\n"), std::string::npos) << ran.output;
      EXPECT_EQ(ran.output.find("127.0.0.1"), std::string::npos) << ran.output;
      EXPECT_EQ(ran.output.find("devserver started"), std::string::npos) << ran.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "pictures"));
  const CommandTableRan empty =
      commandTableRun("TMPDIR= " + std::string(TWYN_SIM_EXE) + " --script '" + (folder / "ok.twyn").string() +
                      "' --pictures '" + (folder / "pictures").string() + "'");
  EXPECT_EQ(empty.status, 0) << empty.output;
  EXPECT_EQ(empty.err, "") << empty.output;
  EXPECT_NE(empty.out.find("done\n"), std::string::npos) << empty.output;
}

// The round's sandbox takes no file (a full temporary folder; here a file-size limit of 0, which
// fails every write the same way): the round fails at its client step saying why, not "done" with
// exit 0, and still leaves nothing behind.
TEST(CommandTable, ARoundWhoseSandboxKeepsNoFileFailsSayingWhy) {
#if defined(__SANITIZE_THREAD__)
  constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
  constexpr bool threadSanitizer = __has_feature(thread_sanitizer);
#else
  constexpr bool threadSanitizer = false;
#endif
  // ThreadSanitizer's runtime writes a file of its own into TMPDIR before the program starts; under
  // a limit of 0 that write ends the process before the round runs.
  if (threadSanitizer) GTEST_SKIP() << "ThreadSanitizer writes into TMPDIR before main";
  const auto scratch = platform::testing::tempDir() / "scratch";
  std::filesystem::create_directories(scratch);
  // The limit is the round's alone; its two streams reach the files through a pipe.
  const CommandTableRan ran = commandTableRun("bash -c \"set -o pipefail; (ulimit -f 0; exec env TMPDIR='" +
                                              scratch.string() + "' '" + TWYN_SIM_EXE + "' --round) 2>&1 | cat\"");
  EXPECT_EQ(ran.status, 1) << ran.output;
  EXPECT_NE(ran.out.find("twyn_sim: FAILED: the sandbox does not keep the client's files: its settings were not "
                         "saved ("),
            std::string::npos)
      << ran.output;
  EXPECT_NE(ran.out.find("File too large"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.out.find("3. login"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.out.find("done"), std::string::npos) << ran.output;
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// A step that fails is told on the error stream (under the step, the run's verdict and the log
// lines with it); the steps and their answers stay on the output.
TEST(CommandTable, AFailedStepIsToldOnTheErrorStream) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "fails.twyn") << "hosts add name=A app=demo\nA tap text=没有这个按钮\n";
  const CommandTableRan ran =
      commandTableRun(std::string(TWYN_SIM_EXE) + " --script '" + (folder / "fails.twyn").string() + "' --pictures '" +
                      (folder / "pictures").string() + "'");
  EXPECT_EQ(ran.status, 1) << ran.output;
  EXPECT_NE(ran.out.find("step 2 (line 2): A {\"cmd\":\"tap\""), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("FAILED"), std::string::npos) << ran.out;
  for (const std::string line : {"      FAILED: A: no shown view with text \"没有这个按钮\"",
                                 "twyn_sim: FAILED at step 2 (line 2) (above)", "A's last log lines"})
    EXPECT_NE(ran.err.find(line), std::string::npos) << ran.err;
}

// Mistakes on each program's command line: named with the reason on one line of the error stream,
// nothing run.
TEST(CommandTable, BadOptionsAreNamedWithTheirReason) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "ok.twyn") << "hosts add name=A\n";
  const std::string ok = " --script '" + (folder / "ok.twyn").string() + "'";
  struct Case {
    std::string commandLine;
    int status;
    std::string message;
  };
  const std::string host = std::string(TWYN_HOST_EXE) + " --login-port 1 --kyn-port 1";
  const std::string hostFolder = " --folder '" + folder.string() + "'";
  const std::string devserver = TWYN_DEVSERVER_EXE;
  const std::vector<Case> cases = {
      {std::string(TWYN_SIM_EXE) + ok + " --bogus", 2, "twyn_sim: unknown option \"--bogus\""},
      {std::string(TWYN_SIM_EXE) + ok + " --pictures", 2, "twyn_sim: a value is missing after \"--pictures\""},
      {std::string(TWYN_SIM_EXE) + ok + " --pictures --keep", 2,
       "twyn_sim: a value is missing after \"--pictures\" (--keep is an option)"},
      {std::string(TWYN_SIM_EXE) + ok + " --pictures /proc/nope", 2,
       "twyn_sim: the pictures folder /proc/nope cannot be made"},
      // A second value would have replaced the first without a word; --help beside a mistake is no help.
      {std::string(TWYN_SIM_EXE) + ok + ok, 2, "twyn_sim: --script is given twice (a run takes one)"},
      {std::string(TWYN_SIM_EXE) + ok + " --pictures a --pictures b", 2, "twyn_sim: --pictures is given twice"},
      {std::string(TWYN_SIM_EXE) + ok + " --keep --keep", 2, "twyn_sim: --keep is given twice"},
      {std::string(TWYN_SIM_EXE) + " --prompt --script x.twyn", 2, "twyn_sim: --prompt drives one host"},
      // A pictures folder that is a file cannot be made (the prompt says so before it starts too).
      {std::string(TWYN_SIM_EXE) + ok + " --pictures '" + (folder / "ok.twyn").string() + "'", 2,
       "twyn_sim: the pictures folder " + (folder / "ok.twyn").string() + " cannot be made (it is not a folder)"},
      {std::string(TWYN_SIM_EXE) + " --prompt --pictures '" + (folder / "ok.twyn").string() + "' < /dev/null", 2,
       "twyn_sim: the pictures folder " + (folder / "ok.twyn").string() + " is not a folder; nothing was run"},
      {std::string(TWYN_SIM_EXE) + " --help --bogus", 2, "twyn_sim: unknown option \"--bogus\""},
      {host + hostFolder + hostFolder, 2, "twyn_host: --folder is given twice"},
      {std::string(TWYN_HOST_EXE) + " --help --bogus", 2, "twyn_host: unknown option \"--bogus\""},
      {devserver + " --help --bogus", 2, "twyn_devserver: unknown option \"--bogus\""},
      {host + " --folder /nonexistent/twyn", 2,
       "twyn_host: the folder /nonexistent/twyn given with --folder does not exist or is not a folder"},
      {host + hostFolder + " --colour", 2, "twyn_host: unknown option \"--colour\""},
      {host + hostFolder + " --kyn-port abc", 2,
       "twyn_host: --kyn-port \"abc\" is not a port (a number from 1 to 65535)"},
      // One rule for the three programs: an option once, a port in digits only.
      {host + hostFolder + " --test-commands --test-commands", 2, "twyn_host: --test-commands is given twice"},
      {host + hostFolder + " --upload-port ' 5'", 2, "twyn_host: --upload-port \" 5\" is not a port"},
      {host + hostFolder + " --upload-port +5", 2, "twyn_host: --upload-port \"+5\" is not a port"},
      {devserver + " --clock manual --clock real", 2, "twyn_devserver: --clock is given twice"},
      {devserver + " --port kyn=0 --port kyn=0", 2, "twyn_devserver: --port kyn is given twice"},
      {devserver + " --fixtures '" + folder.string() + "' --fixtures '" + folder.string() + "'", 2,
       "twyn_devserver: --fixtures is given twice"},
      {devserver + " --control --control", 2, "twyn_devserver: --control is given twice"},
      {devserver + " --port 'kyn= 5'", 2, "twyn_devserver: --port kyn: \" 5\" is not a port"},
      {devserver + " --port kyn=+5", 2, "twyn_devserver: --port kyn: \"+5\" is not a port"},
      {host + hostFolder + " --clock fast", 2, "twyn_host: --clock \"fast\" is neither manual nor real"},
      {host + hostFolder + " --app", 2, "twyn_host: a value is missing after \"--app\""},
      {std::string(TWYN_HOST_EXE) + hostFolder + " --login-port 1", 2, "twyn_host: --kyn-port is required"},
      {devserver + " --port htp=18000", 2, "twyn_devserver: --port: no server is named \"htp\" (--help lists them)"},
      {devserver + " --port kyn=abc", 2, "twyn_devserver: --port kyn: \"abc\" is not a port"},
      {devserver + " --fixtures /nonexistent/twyn", 2,
       "twyn_devserver: --fixtures: /nonexistent/twyn does not exist or is not a folder"},
      {devserver + " --clock fast", 2, "twyn_devserver: --clock \"fast\" is neither manual nor real"},
      {devserver + " --colour", 2, "twyn_devserver: unknown option \"--colour\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    const CommandTableRan ran = commandTableRun(c.commandLine);
    EXPECT_EQ(ran.status, c.status) << ran.output;
    // Every error line on the error stream, none on the output.
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.output;
    EXPECT_EQ(ran.out.find(c.message), std::string::npos) << ran.out;
    EXPECT_EQ(ran.output.find("devserver started"), std::string::npos) << "nothing may run: " << ran.output;
  }
}

// A person typing to a control channel by hand: a bare "help" lists that channel's commands, and
// another line that is not JSON is answered with the form and an example of that channel's own.
TEST(CommandTable, ALineThatIsNotJsonGetsTheChannelsOwnHint) {
  const auto folder = platform::testing::tempDir();
  struct Case {
    std::string program;
    std::string helpShows;  // a line of the channel's own table (JSON-escaped in the answer)
    std::string example;
    std::string notShown;
  };
  const std::vector<Case> cases = {
      {std::string(TWYN_HOST_EXE) + " --folder '" + folder.string() + "' --login-port 1 --kyn-port 1",
       "swipe across a shown view", R"(e.g. {\"cmd\":\"tap\",\"tag\":103})", R"({\"cmd\":\"push\")"},
      {std::string(TWYN_DEVSERVER_EXE) + " --control --clock manual", "hold the next replies to a business command",
       R"(e.g. {\"cmd\":\"push\",\"uin\":10001,\"text\":\"hi\"})", R"({\"cmd\":\"tap\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const CommandTableRan ran = commandTableRun("printf ' help \\ntap tag=103\\n' | " + c.program);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(c.helpShows), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("this channel takes one JSON object a line, " + c.example), std::string::npos)
        << ran.output;
    EXPECT_EQ(ran.output.find(c.notShown), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("last read"), std::string::npos) << ran.output;
  }
}

TEST(CommandTable, EachProgramsHelpPrintsItsTable) {
  struct Case {
    std::string program;
    std::vector<std::string> shows;
  };
  const std::vector<Case> cases = {
      {TWYN_SIM_EXE,
       {HostCommands::table().help(), DevControl::table().help(), "exit codes:", "add name=TEXT [app=shell|demo]",
        "pictures folder that cannot be made or written"}},
      {TWYN_HOST_EXE, {HostCommands::table().help(), "--folder DIR", "[--login-http-port N]"}},
      {TWYN_DEVSERVER_EXE,
       {DevControl::table().help(), "crashreport", "upload", "--control", "/head/<uin>.png", "/home/10001_10002.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const CommandTableRan ran = commandTableRun(c.program + " --help");
    EXPECT_EQ(ran.status, 0) << ran.output;
    for (const auto& text : c.shows)
      EXPECT_NE(ran.output.find(text), std::string::npos) << text << "\nin:\n" << ran.output;
  }
  // A bad option: the usage, exit 2.
  for (const std::string program : {TWYN_HOST_EXE, TWYN_DEVSERVER_EXE}) {
    const CommandTableRan ran = commandTableRun(program + " --colour");
    EXPECT_EQ(ran.status, 2) << ran.output;
    EXPECT_NE(ran.output.find("usage:"), std::string::npos) << ran.output;
  }
}

}  // namespace
