// The script runner: the step syntax, the committed scripts played end to end, failures that say
// why at once, and the prompt with the README's example.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ChildProcess.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/host/HostCommands.h"
#include "sim/tests/ScriptPictures.h"

namespace {

using platform::Value;

ScriptRunner::Options scriptRunnerTestOptions() {
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  return options;
}

TEST(ScriptRunnerParse, StepsInBothForms) {
  struct Case {
    std::string text;
    std::string who;
    std::string json;  // the command, as JSON
  };
  const std::vector<Case> cases = {
      {"A login uin=10001", "A", R"({"cmd":"login","uin":10001})"},
      {"  B tap text=登录", "B", R"({"cmd":"tap","text":"登录"})"},
      {R"(A request command=x body="two words \" here")", "A",
       R"({"body":"two words \" here","cmd":"request","command":"x"})"},
      {"server hold command=* count=-1", "server", R"({"cmd":"hold","command":"*","count":-1})"},
      {R"(B {"cmd":"wait","state":"push_count","at_least":1})", "B",
       R"({"at_least":1,"cmd":"wait","state":"push_count"})"},
      {"clocks advance seconds=1.5", "clocks", R"({"cmd":"advance","seconds":1.5})"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto step = ScriptRunner::parse(c.text, 3, &error);
    ASSERT_TRUE(step) << c.text << ": " << error;
    EXPECT_EQ(step->who, c.who) << c.text;
    EXPECT_EQ(step->command, *platform::Json::parse(c.json)) << c.text;
    EXPECT_EQ(step->line, 3);
  }
  for (const std::string blank : {"", "   ", "# a comment", "  # indented"}) {
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(blank, 1, &error));
    EXPECT_TRUE(error.empty()) << blank;
  }
  for (const std::string bad : {"A", "A tap text", R"(A tap text="open)", "A {not json}"}) {
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(bad, 7, &error)) << bad;
    EXPECT_NE(error.find("line 7"), std::string::npos) << bad << ": " << error;
  }
}

TEST(ScriptRunnerPlay, TheTwoPartnerScriptPlaysFromItsFile) {
  std::ostringstream out;
  const int result = runScriptFile((platform::testing::sourceDir() / "sim/scripts/two-partners.twyn").string(), out,
                                   scriptRunnerTestOptions());
  const std::string text = out.str();
  EXPECT_EQ(result, 0) << text;
  EXPECT_NE(text.find("想你了，晚上一起吃饭吧"), std::string::npos) << text;
  EXPECT_NE(text.find("已登录 10002"), std::string::npos) << text;
  EXPECT_NE(text.find("done"), std::string::npos) << text;
}

TEST(ScriptRunnerPlay, AFailingStepStopsTheScriptSaysWhyOnceAndATooLargeScriptIsRefused) {
  const auto folder = platform::testing::tempDir();
  {
    std::ofstream script(folder / "fails.twyn");
    script << "# two hosts, one step that fails\n\nhosts add name=A\nhosts add name=B\nserver state\nA render\n"
              "B tap text=没有这个按钮\nA state name=screen\n";
  }
  std::ostringstream out;
  auto options = scriptRunnerTestOptions();
  EXPECT_EQ(runScriptFile((folder / "fails.twyn").string(), out, options), kScriptFailed);
  const std::string text = out.str();
  // A step is named by its number, which its pictures carry, and by its line.
  EXPECT_NE(text.find("step 4 (line 6): A {\"cmd\":\"render\""), std::string::npos) << text;
  EXPECT_NE(text.find("FAILED at step 5 (line 7)"), std::string::npos) << text;
  EXPECT_EQ(text.find("(line 8):"), std::string::npos) << text;
  // A render without a file is named after the screen it shows.
  EXPECT_TRUE(std::filesystem::exists(*options.pictures / "A-04-login.png")) << text;
  EXPECT_TRUE(std::filesystem::exists(*options.pictures / "B-05-failure.png")) << text;
  // The error once (under the step), then the last three log lines of every host (the failing
  // one first) and the devserver's log.
  const std::string error = "no shown view with text \"没有这个按钮\"";
  ASSERT_NE(text.find(error), std::string::npos) << text;
  EXPECT_EQ(text.find("FAILED: B: " + error), text.find("FAILED: ")) << text;
  const auto failing = text.find("B's last log lines"), other = text.find("A's last log lines");
  EXPECT_NE(failing, std::string::npos) << text;
  EXPECT_NE(other, std::string::npos) << text;
  EXPECT_LT(failing, other) << text;
  EXPECT_NE(text.find("the devserver's last log lines"), std::string::npos) << text;
  EXPECT_NE(text.find("devserver: control <- {\"cmd\":\"state\""), std::string::npos) << text;  // its own log
  // The screen at the failure is kept with the pictures, and the scratch folder is gone.
  EXPECT_TRUE(std::filesystem::exists(keptPicture(*options.pictures, "A", "failure"))) << text;
  EXPECT_TRUE(std::filesystem::exists(*options.pictures / "contact.png"));
  EXPECT_EQ(text.find("kept the run's scratch folder"), std::string::npos) << text;

  {
    std::ofstream big(folder / "big.twyn");
    big << std::string(ScriptRunner::kMaxScriptBytes + 1, '#');
  }
  std::ostringstream refused;
  EXPECT_EQ(runScriptFile((folder / "big.twyn").string(), refused, options), kScriptNotRun);
  EXPECT_NE(refused.str().find("larger than"), std::string::npos) << refused.str();
}

// Refused lines are said and run nothing; they make the prompt's exit code 1 as a failed step does.
TEST(ScriptRunnerPrompt, StepsForOneHostEachFollowedByItsScreen) {
  std::istringstream in(
      "type tag=101 value=10001\n\nserver state\nstate name=login_error\nwhat now\ntap text\ntap\ntap tga=103\n"
      "B tap tag=1\nclocks advance seconds=1\nhelp\nquit\ntap text=登录\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false), kScriptFailed);
  const std::string text = out.str();
  EXPECT_NE(text.find("text=\"10001\""), std::string::npos) << text;  // the tree after typing
  EXPECT_NE(text.find("\"accounts\""), std::string::npos) << text;
  // An empty answer has its line.
  EXPECT_NE(text.find("step 3: A {\"cmd\":\"state\",\"name\":\"login_error\"}\n      \"\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("A: unknown command \"what\" (type help for the list)"), std::string::npos) << text;
  EXPECT_NE(text.find("\"text\" is not key=value"), std::string::npos) << text;
  EXPECT_NE(text.find("tap needs text, tag or class; usage: tap (text=TEXT | tag=N | class=TEXT) [index=N]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("unknown key \"tga\" for tap; usage: tap (text=TEXT | tag=N | class=TEXT) [index=N]"),
            std::string::npos)
      << text;
  // A host not added yet is named; the prompt's clocks are real and it says so.
  EXPECT_NE(text.find("B: no host named \"B\" (name it first: hosts add name=B app=shell)"), std::string::npos) << text;
  EXPECT_NE(text.find("clocks: the prompt's devserver and hosts run on the real clock"), std::string::npos) << text;
  EXPECT_NE(text.find(HostCommands::table().help()), std::string::npos) << text;
  EXPECT_EQ(text.find("\"tap\""), std::string::npos) << text;  // nothing after "quit"
}

// A killed host's steps say it is gone, on a line of their own naming the way back, and the
// prompt goes on: the host comes back with hosts restart, and the prompt's exit code tells that a
// step failed.
TEST(ScriptRunnerPrompt, StepsForAKilledHostSayItIsGoneAndThePromptGoesOn) {
  std::istringstream in("hosts kill name=A\nstate name=screen\nhosts restart name=A\nstate name=screen\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false), kScriptFailed);
  const std::string text = out.str();
  const auto gone = text.find("FAILED: A is gone (killed by signal 9 (Killed)); hosts restart name=A starts it again\n");
  ASSERT_NE(gone, std::string::npos) << text;
  const auto restarted = text.find("(A: app host started again", gone);
  ASSERT_NE(restarted, std::string::npos) << text;
  EXPECT_NE(text.find("      login\n", restarted), std::string::npos) << text;  // the last step's answer
}

TEST(ScriptRunnerPrompt, TheReadmeExampleWorksPastedAsABlock) {
  const std::string readme = [] {
    std::ifstream in(platform::testing::sourceDir() / "README.md");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const auto open = readme.find("<!-- prompt-example -->");
  const auto start = readme.find("```text\n", open);
  const auto end = readme.find("```\n", start + 8);
  ASSERT_NE(open, std::string::npos);
  const std::string block = readme.substr(start + 8, end - start - 8);
  std::istringstream in(block);
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false), 0);
  const std::string text = out.str();
  EXPECT_EQ(text.find("FAILED"), std::string::npos) << text;
  EXPECT_EQ(text.find("twyn-pass-1234"), std::string::npos) << text;
  EXPECT_NE(text.find("\"type\":89"), std::string::npos) << text;  // the reminder reached the app
}

TEST(ScriptRunnerPlay, AScriptOpensAScreenByItsNameAndSendsTheAppAReminderPush) {
  std::ostringstream out;
  auto options = scriptRunnerTestOptions();
  const auto script = platform::testing::sourceDir() / "sim/scripts/anniversary.twyn";
  ASSERT_EQ(runScriptFile(script.string(), out, options), kScriptWorked) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("anniversaryEdit\n"), std::string::npos) << text;  // where "open" landed
  EXPECT_NE(text.find("\"connections\":1"), std::string::npos) << text;  // the push went out on A's connection
  EXPECT_NE(text.find("\"type\":89"), std::string::npos) << text;        // and reached the dispatcher
  EXPECT_NE(text.find("anniversaryEdit  THAnniversaryEditViewController\n"), std::string::npos) << text;
  EXPECT_NE(text.find("message  THMessageViewController\n"), std::string::npos) << text;
  EXPECT_NE(text.find("newRecord  THLoveRecordAddViewController\n"), std::string::npos) << text;
  auto picture = platform::Image::imageWithContentsOfFile(keptPicture(*options.pictures, "A", "anniversary-edit"));
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "sim/tests/goldens/anniversary-edit.png");
}

// Plays one step at a time on one runner, as a script's lines would be.
struct StepRunner {
  bool operator()(const std::string& text) {
    std::string error;
    auto parsed = ScriptRunner::parse(text, 1, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed && runner.run(*parsed);
  }
  std::ostringstream out;
  ScriptRunner runner{out, scriptRunnerTestOptions()};
};

TEST(ScriptRunnerPlay, OpenRefusesAScreenThatIsNotRegistered) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=shell")) << step.out.str();
  EXPECT_FALSE(step("A open identifier=nowhere"));
  EXPECT_NE(step.runner.failure().find("no screen \"nowhere\""), std::string::npos) << step.runner.failure();
}

TEST(ScriptRunnerPlay, AWrongPasswordEndsTheWaitAtOnceNamingTheAlert) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "wrong.twyn") << "hosts add name=A\n"
                                          "A type tag=101 value=10001\n"
                                          "A type tag=102 value=not-the-password\n"
                                          "A advance seconds=1\n"
                                          "A tap tag=103\n"
                                          "A wait state=screen equals=home limit_ms=60000\n";
  std::ostringstream out;
  EXPECT_EQ(runScriptFile((folder / "wrong.twyn").string(), out, scriptRunnerTestOptions()), kScriptFailed);
  const std::string text = out.str();
  EXPECT_NE(text.find("an alert appeared on screen \"login\": \"帐号或密码错误，请重新输入。"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("timed out"), std::string::npos) << text;
  EXPECT_EQ(text.find("not-the-password"), std::string::npos) << text;
}

// A devserver the script kills stops the steps that ask it; the hosts' other steps and the clocks
// go on, and the restarted devserver's clock is where the others moved meanwhile.
TEST(ScriptRunnerPlay, AKilledDevserverStopsOnlyTheServersSteps) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  auto wallTime = [&] {
    return step.runner.harness().server(makeCommand({{"cmd", "state"}})).result["wallTime"].doubleValue();
  };
  const double before = wallTime();
  ASSERT_TRUE(step("hosts kill name=devserver")) << step.out.str();
  // While it is down, nobody else gets its ports (another program's connection, or a host's own
  // reconnection landing on the port it dials): its successor must come back on them.
  std::vector<int> takers;
  for (const auto& [name, port] : step.runner.harness().ports()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << name << " port " << port << " was free";
    takers.push_back(fd);
  }
  EXPECT_TRUE(step("A state name=screen")) << step.runner.failure();
  EXPECT_TRUE(step("clocks advance seconds=5")) << step.runner.failure();
  EXPECT_FALSE(step("server state"));
  EXPECT_NE(step.runner.failure().find("the devserver is gone (killed by signal 9"), std::string::npos) << step.runner.failure();
  EXPECT_NE(step.runner.failure().find("hosts restart name=devserver starts it again"), std::string::npos)
      << step.runner.failure();
  ASSERT_TRUE(step("hosts restart name=devserver")) << step.out.str();
  for (const int fd : takers) ::close(fd);
  EXPECT_TRUE(step("server state")) << step.runner.failure();
  EXPECT_GE(wallTime(), before + 5);
}

// A step's own "id" (release and drop name a held reply by it) reaches the devserver as written,
// whatever number the runner gives its requests.
TEST(ScriptRunnerPlay, AServerStepsIdReachesTheDevserverAsWritten) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  // The main page's reply after A logs in on its screen is held: the devserver's first held reply.
  ASSERT_TRUE(step("server hold command=* count=1")) << step.runner.failure();
  ASSERT_TRUE(step("A type tag=2 value=10001")) << step.runner.failure();
  ASSERT_TRUE(step("A type tag=3 value=twyn-pass-1234")) << step.runner.failure();
  ASSERT_TRUE(step("A tap text=登录")) << step.runner.failure();
  auto held = [&] { return step.runner.harness().server(makeCommand({{"cmd", "held"}})).result; };
  ASSERT_TRUE(step("server held count=1 limit_ms=20000")) << step.runner.failure();
  ASSERT_EQ(held().array().size(), 1u) << platform::Json::write(held()).value_or("");
  ASSERT_EQ(held().array().front()["id"].int64Value(), 1);

  EXPECT_FALSE(step("server drop id=7"));
  EXPECT_NE(step.runner.failure().find("no held reply 7 "), std::string::npos) << step.runner.failure();
  EXPECT_TRUE(step("server release id=1")) << step.runner.failure();
  EXPECT_TRUE(held().array().empty());
  EXPECT_FALSE(step("server release id=1"));
  EXPECT_NE(step.runner.failure().find("no held reply 1 "), std::string::npos) << step.runner.failure();
}

// A script named by its bare name from its own folder finds the files its steps read there.
TEST(ScriptRunnerPlay, AScriptNamedBareFromItsFolderFindsItsFiles) {
  const auto folder = platform::testing::tempDir() / "scripts";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(platform::testing::sourceDir() / "devserver/fixtures/album/head.png", folder / "pic.png");
  std::ofstream(folder / "bare.twyn") << "hosts add name=A app=demo\nA photo file=pic.png\n";
  const auto working = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ostringstream out;
  const int result = runScriptFile("bare.twyn", out, scriptRunnerTestOptions());
  std::filesystem::current_path(working);
  EXPECT_EQ(result, kScriptWorked) << out.str();
  EXPECT_NE(out.str().find((folder / "pic.png").string()), std::string::npos) << out.str();
}

// An interrupt (Ctrl-C reaches the whole process group at a terminal; SIGTERM, SIGHUP or Ctrl-\'s
// SIGQUIT the program alone, whose clean-up then ends the hosts) is said once and told as no crash or failed
// step; the scratch folder is removed and the run ends with 130.
TEST(ScriptRunnerPlay, AnInterruptIsNotToldAsACrashAndLeavesNoScratchFolder) {
  struct Case {
    int signal;
    bool group;  // to the whole process group, as a terminal's Ctrl-C
  };
  for (const Case c :
       {Case{SIGINT, true}, Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, false}, Case{SIGQUIT, false}}) {
    SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.group ? " to the group" : " to twyn_sim"));
    const auto folder = platform::testing::tempDir() / ("signal-" + std::to_string(c.signal) + (c.group ? "g" : ""));
    const auto scratch = folder / "scratch";
    std::filesystem::create_directories(scratch);
    std::ofstream(folder / "long.twyn") << "hosts add name=A app=demo\nA wait text=never limit_ms=60000\n";
    // The run's scratch folder goes to the temporary folder the run is given.
    ::setenv("TMPDIR", scratch.c_str(), 1);
    ChildProcess::Options options;
    // setsid: a process group of its own, so that the group's signal reaches the run and its
    // children alone.
    options.executable = "/usr/bin/setsid";
    options.arguments = {TWYN_SIM_EXE, "--script", (folder / "long.twyn").string(), "--pictures",
                         (folder / "pictures").string()};
    options.logFile = folder / "sim.log";
    std::string error;
    auto sim = ChildProcess::start(options, &error);
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(sim) << error;
    std::string line, seen;
    while (line.find("\"wait\"") == std::string::npos) {
      ASSERT_EQ(sim->readLine(std::chrono::seconds(60), &line), ChildProcess::ReadStatus::Line) << seen;
      seen += line + "\n";
    }
    EXPECT_FALSE(std::filesystem::is_empty(scratch));
    ASSERT_EQ(::kill(c.group ? -sim->pid() : sim->pid(), c.signal), 0);
    while (sim->readLine(std::chrono::seconds(30), &line) == ChildProcess::ReadStatus::Line) seen += line + "\n";
    for (int i = 0; i < 500 && sim->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string errors = [&] {
      std::ifstream in(folder / "sim.log");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(sim->endDescription(), "exited with status 130") << seen << errors;
    EXPECT_NE(errors.find("twyn_sim: interrupted at step 2 (line 2)"), std::string::npos) << errors;
    for (const std::string word : {"crashed", "FAILED", "last log lines"}) {
      EXPECT_EQ(seen.find(word), std::string::npos) << seen;
      EXPECT_EQ(errors.find(word), std::string::npos) << errors;
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch)) << seen;
  }
}

// A run read through a pager or "| head" that the user leaves early: the run's next line meets a
// closed pipe, and the run cleans up as for an interrupt: its scratch folder (logs, the hosts'
// sandboxes with the account's tickets) is removed, as every other way a run ends removes it.
TEST(ScriptRunnerPlay, ARunWhoseReaderLeftEarlyLeavesNoScratchFolder) {
  const auto folder = platform::testing::tempDir();
  const auto scratch = folder / "scratch";
  std::filesystem::create_directories(scratch);
  std::ofstream(folder / "two.twyn") << "hosts add name=A app=demo\nA state name=screen\nA state name=screen\n";
  const std::string line = "bash -c \"TMPDIR='" + scratch.string() + "' '" + TWYN_SIM_EXE + "' --script '" +
                           (folder / "two.twyn").string() + "' --pictures '" + (folder / "pictures").string() +
                           "' 2>/dev/null | head -1 >/dev/null\"";
  ASSERT_EQ(std::system(line.c_str()), 0);
  // The run ends its hosts and devserver and removes its scratch folder before it exits; wait for
  // the folder to be empty (a run killed on the spot would leave it for good).
  std::vector<std::string> left;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    left.clear();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch))
      left.push_back(std::filesystem::relative(entry.path(), scratch).string());
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// Ctrl-C at the prompt, waiting for a line: it says so and ends with 130, as a script does.
TEST(ScriptRunnerPrompt, AnInterruptWhileWaitingForALineEndsItWith130) {
  const auto folder = platform::testing::tempDir();
  ChildProcess::Options options;
  options.executable = TWYN_SIM_EXE;
  options.arguments = {"--prompt"};
  options.logFile = folder / "sim.log";
  std::string error;
  auto sim = ChildProcess::start(options, &error);
  ASSERT_TRUE(sim) << error;
  std::string line, seen;
  // The host is up and its screen printed: the prompt reads its input next.
  while (seen.find("launched)") == std::string::npos || line.find("      ok") == std::string::npos) {
    ASSERT_EQ(sim->readLine(std::chrono::seconds(60), &line), ChildProcess::ReadStatus::Line) << seen;
    seen += line + "\n";
  }
  ASSERT_EQ(::kill(sim->pid(), SIGINT), 0);
  while (sim->readLine(std::chrono::seconds(30), &line) == ChildProcess::ReadStatus::Line) seen += line + "\n";
  for (int i = 0; i < 500 && sim->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream log(folder / "sim.log");
  const std::string errors(std::istreambuf_iterator<char>(log), {});
  EXPECT_EQ(sim->endDescription(), "exited with status 130") << seen << errors;
  EXPECT_NE(errors.find("twyn_sim: interrupted\n"), std::string::npos) << errors;
  EXPECT_EQ((seen + errors).find("crashed"), std::string::npos) << seen << errors;
}

// The scratch folder a run kept for a process that ended by a fault, as its error lines name it.
std::filesystem::path scriptRunnerTestKeptFolder(const std::string& text) {
  static const std::string kSaid = "is kept for the process that ended by a fault: ";
  const auto at = text.find(kSaid);
  if (at == std::string::npos) return {};
  const auto start = at + kSaid.size();
  return text.substr(start, text.find('\n', start) - start);
}

// A host told to quit at the prompt has quit: it leaves with status 0 (no report at its exit), and
// its later steps say it is gone, never that it crashed. Had it left by a fault, its whole log is
// shown.
TEST(ScriptRunnerPrompt, AHostThatQuitIsNotToldAsACrash) {
  std::istringstream in("A quit\nstate name=screen\n");
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  options.keep = true;  // its log is read below
  EXPECT_EQ(runPrompt(in, out, false, options), kScriptFailed);
  const std::string text = out.str();
  static const std::string kKept = "kept the run's scratch folder (logs, sandboxes): ";
  const auto keptAt = text.find(kKept);
  ASSERT_NE(keptAt, std::string::npos) << text;
  const std::filesystem::path kept =
      text.substr(keptAt + kKept.size(), text.find('\n', keptAt) - keptAt - kKept.size());
  const std::string log = [&] {
    std::ifstream in(kept / "A.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // Its answer to quit is the last thing it logged, and the network service's log was not written
  // after it: no exchange of the service went on after the answer.
  std::error_code ec;
  const auto answeredAt = std::filesystem::last_write_time(kept / "A.log", ec);
  ASSERT_FALSE(ec) << ec.message();
  std::vector<std::filesystem::path> serviceLogs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kept / "A", ec)) {
    const auto& path = entry.path();
    if (entry.is_regular_file() && path.parent_path().filename() == "log" &&
        path.parent_path().parent_path().filename() == "Documents") {
      serviceLogs.push_back(path);
    }
  }
  EXPECT_FALSE(serviceLogs.empty()) << "no log of the network service under " << kept / "A";
  for (const auto& path : serviceLogs) {
    EXPECT_LE(std::filesystem::last_write_time(path, ec), answeredAt) << path << " written after the answer to quit";
  }
  std::filesystem::remove_all(kept);
  const auto lastLine = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("host: -> {\"ok\":true,\"request\":", 0), 0u) << "A's log:\n" << log;
  EXPECT_NE(text.find("step 1: A {\"cmd\":\"quit\"}\n      ok\n"), std::string::npos) << text << log;
  EXPECT_NE(text.find("FAILED: A is gone (exited with status 0); hosts restart name=A starts it again\n"),
            std::string::npos)
      << text << "A's log:\n" << log;
  EXPECT_EQ(text.find("crashed"), std::string::npos) << text << log;
  EXPECT_EQ(text.find("ended by a fault"), std::string::npos) << text << log;
}

// A host that leaves by a fault when the run ends (a status other than 0, as a sanitizer's report
// at exit makes it, or a signal) fails the run: told with its last log lines, and the scratch folder
// (its whole log) is kept where the run says.
TEST(ScriptRunnerPlay, AHostThatEndsByAFaultAtTheRunsEndIsToldAndItsLogKept) {
  struct Case {
    std::string end;
    std::string how;
  };
  for (const auto& c : {Case{R"({"cmd":"end_with","status":1})", "exited with status 1"},
                        Case{R"({"cmd":"end_with","signal":11})", "killed by signal 11"}}) {
    SCOPED_TRACE(c.how);
    auto options = scriptRunnerTestOptions();
    options.harness.testCommands = true;
    std::ostringstream out;
    std::filesystem::path folder;
    {
      ScriptRunner runner(out, options);
      std::string error;
      for (const std::string& line : {std::string("hosts add name=A app=demo"), "A " + c.end}) {
        auto step = ScriptRunner::parse(line, 1, &error);
        ASSERT_TRUE(step) << error;
        ASSERT_TRUE(runner.run(*step)) << out.str();
      }
      EXPECT_FALSE(runner.finish());
      EXPECT_EQ(runner.finishFailure(), "a process ended by a fault as the run ended (above)");
      folder = runner.harness().folder();
    }
    const std::string text = out.str();
    const auto told = text.find("twyn_sim: A ended by a fault after its quit (" + c.how);
    EXPECT_NE(told, std::string::npos) << text;
    EXPECT_NE(text.find("); its last log lines:\n", told), std::string::npos) << text;
    EXPECT_NE(text.find("host: will leave with status"), std::string::npos) << text;
    EXPECT_EQ(scriptRunnerTestKeptFolder(text), folder) << text;
    EXPECT_TRUE(std::filesystem::exists(folder / "A.log")) << text;
    std::filesystem::remove_all(folder);
  }
}

// A devserver killed from outside: the first step to meet it (of any kind) tells how it ended and
// what its log holds (or that it holds nothing), every later one that it is gone, and each names
// the way back, which works.
TEST(ScriptRunnerPlay, ADevServerKilledFromOutsideIsToldWithTheWayBack) {
  std::filesystem::path folder;
  std::string afterKill, text;
  {
    StepRunner step;
    ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
    auto* devserver = step.runner.harness().devServer();
    ASSERT_EQ(::kill(devserver->pid(), SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (devserver->child().running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto before = step.out.str().size();
    EXPECT_FALSE(step("A state name=screen"));
    EXPECT_FALSE(step("server state"));
    afterKill = step.out.str().substr(before);
    EXPECT_TRUE(step("hosts restart name=devserver")) << step.out.str();
    EXPECT_TRUE(step("server state")) << step.out.str();
    // It ended by a signal the run did not send: its log is kept.
    EXPECT_TRUE(step.runner.finish()) << step.out.str();
    folder = step.runner.harness().folder();
    text = step.out.str();
  }
  const std::regex first(
      "FAILED: devserver ended \\(killed by signal 9 \\(Killed\\)\\); its last log lines:\n"
      "(    \\| [^\n]*\n)*(    \\(its log is empty\\)\n)?    \\(hosts restart name=devserver starts it again\\)\n");
  EXPECT_TRUE(std::regex_search(afterKill, first)) << afterKill;
  EXPECT_EQ(afterKill.find("its last log lines:\n    (hosts restart"), std::string::npos) << afterKill;
  EXPECT_NE(afterKill.find("FAILED: the devserver is gone (killed by signal 9 (Killed)); hosts restart name=devserver "
                           "starts it again\n"),
            std::string::npos)
      << afterKill;
  EXPECT_EQ(scriptRunnerTestKeptFolder(text), folder) << text;
  std::filesystem::remove_all(folder);
}

// A path with a line break stays on its line wherever the run prints it.
TEST(ScriptRunnerPictures, APictureFolderWithALineBreakIsPrintedOnOneLine) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "one.twyn") << "hosts add name=A app=demo\nA render\n";
  auto options = scriptRunnerTestOptions();
  options.pictures = folder / "two\nlines";
  std::ostringstream out;
  ASSERT_EQ(runScriptFile((folder / "one.twyn").string(), out, options), kScriptWorked) << out.str();
  const std::string escaped = "\"" + folder.string() + "/two\\nlines";
  const std::string text = out.str();
  EXPECT_NE(text.find("      picture: " + escaped + "/A-02-"), std::string::npos) << text;
  EXPECT_NE(text.find("pictures: " + escaped + "\" (1 picture; contact sheet contact.png)\n"), std::string::npos)
      << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("lines", 0), 0u) << text;
  EXPECT_EQ(printablePath("/plain/path with spaces"), "/plain/path with spaces");
  EXPECT_EQ(printablePath("/a\tb\x1b\"c"), "\"/a\\tb\\u001b\\\"c\"");
  // U+009B, the one-character form of "ESC [", and the other C1 controls; other UTF-8 stays plain.
  EXPECT_EQ(printablePath("/a\xc2\x9b" "31mb"), "\"/a\\u009b31mb\"");
  EXPECT_EQ(printablePath("/情侣/\xc2\xa0"), "/情侣/\xc2\xa0");
}

// Every line of the tools that names a path keeps it on that line: a path with a line break is
// quoted with the break escaped, whichever program prints it and whether it comes from an option,
// TMPDIR, TWYN_RESOURCES or a step. What follows the break never starts a line of its own.
TEST(ScriptRunnerPictures, EveryLineThatNamesAPathEscapesItsLineBreak) {
  const auto root = platform::testing::tempDir();
  const auto odd = root / "two\nlines";
  std::filesystem::create_directories(odd);
  std::ofstream(odd / "ok.twyn") << "hosts add name=A app=demo\n";
  std::ofstream(odd / "refused.twyn") << "hosts add name=A\nA fly\n";
  std::ofstream(odd / "photo.twyn") << "hosts add name=A app=demo\nA {\"cmd\":\"photo\",\"file\":"
                                    << platform::Json::write(Value((odd / "none.png").string())).value_or("")
                                    << "}\n";
  std::ofstream(odd / "file") << "not a folder";
  // A path printed as the start of a longer one (a folder the run makes inside it).
  const auto inside = [](const std::filesystem::path& folder, const std::string& name) {
    const std::string quoted = printablePath(folder);
    return quoted.substr(0, quoted.size() - 1) + "/" + name;
  };
  const std::string pictures = (root / "pictures").string();
  struct Case {
    std::string what;
    std::string executable;
    std::vector<std::string> arguments;
    std::string tmpdir;     // empty: the test's own
    std::string resources;  // TWYN_RESOURCES; empty: unset
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a script that cannot be read", TWYN_SIM_EXE, {"--script", (odd / "none.twyn").string()}, "", "",
       "twyn_sim: cannot read the script " + printablePath(odd / "none.twyn") + ": "},
      {"a refused script", TWYN_SIM_EXE, {"--script", (odd / "refused.twyn").string()}, "", "",
       "twyn_sim: " + printablePath(odd / "refused.twyn") + " is refused; nothing was run:"},
      {"the script played", TWYN_SIM_EXE, {"--script", (odd / "ok.twyn").string(), "--pictures", pictures + "1"}, "",
       "", "Twynhome: playing " + printablePath(odd / "ok.twyn") + " (1 steps)"},
      {"a pictures folder that is a file", TWYN_SIM_EXE,
       {"--script", (odd / "ok.twyn").string(), "--pictures", (odd / "file").string()}, "", "",
       "twyn_sim: the pictures folder " + printablePath(odd / "file") + " cannot be made"},
      {"a missing TMPDIR", TWYN_SIM_EXE, {"--script", (odd / "ok.twyn").string(), "--pictures", pictures + "2"},
       (odd / "none").string(), "",
       "twyn_sim: the temporary folder " + printablePath(odd / "none") + " named by TMPDIR does not exist"},
      {"the scratch folder kept", TWYN_SIM_EXE,
       {"--script", (odd / "ok.twyn").string(), "--pictures", pictures + "3", "--keep"}, odd.string(), "",
       "kept the run's scratch folder (logs, sandboxes): " + inside(odd, "twynhome-harness-")},
      {"the round's sandbox", TWYN_SIM_EXE, {"--round"}, odd.string(), "", "   sandbox " + inside(odd, "twynhome-sim-")},
      {"a missing resources folder", TWYN_SIM_EXE, {"--round"}, "", (odd / "none").string(),
       "twyn_sim: no resources folder at " + printablePath(odd / "none") + " (named by TWYN_RESOURCES)"},
      {"a step's file", TWYN_SIM_EXE, {"--script", (odd / "photo.twyn").string(), "--pictures", pictures + "4"}, "",
       "", "FAILED: A: no readable picture file of at most 64 MiB at " + printablePath(odd / "none.png") + " ("},
      {"twyn_host's folder", TWYN_HOST_EXE,
       {"--folder", (odd / "none").string(), "--login-port", "1", "--kyn-port", "1"}, "", "",
       "twyn_host: the folder " + printablePath(odd / "none") + " given with --folder does not exist"},
      {"twyn_devserver's fixtures", TWYN_DEVSERVER_EXE, {"--fixtures", (odd / "none").string()}, "", "",
       "twyn_devserver: --fixtures: " + printablePath(odd / "none") + " does not exist"},
  };
  const char* ownTmpdir = std::getenv("TMPDIR");
  const std::string tmpdirBefore = ownTmpdir ? ownTmpdir : "";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (!c.tmpdir.empty()) ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
    if (!c.resources.empty()) ::setenv("TWYN_RESOURCES", c.resources.c_str(), 1);
    ChildProcess::Options options;
    options.executable = c.executable;
    options.arguments = c.arguments;
    options.logFile = root / ("errors-" + std::to_string(i) + ".txt");
    std::string error;
    auto program = ChildProcess::start(options, &error);
    if (ownTmpdir) {
      ::setenv("TMPDIR", tmpdirBefore.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ::unsetenv("TWYN_RESOURCES");
    ASSERT_TRUE(program) << error;
    std::string text, line;
    while (program->readLine(std::chrono::seconds(120), &line) == ChildProcess::ReadStatus::Line) text += line + "\n";
    program->stop(std::chrono::seconds(30));
    std::ifstream errors(options.logFile);
    text += std::string(std::istreambuf_iterator<char>(errors), {});
    EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\nin:\n" << text;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) EXPECT_NE(l.rfind("lines", 0), 0u) << text;
  }
  // The run's kept scratch folder, inside the odd folder, goes with the test's folder.
}

// A file-size limit (ulimit -f) that the run meets while it keeps a picture fails that picture's
// step: no half-written picture is left, the run ends as after a failed step (status 1), says that
// no rendered screen could be kept, and leaves no scratch folder.
TEST(ScriptRunnerPrompt, AFileSizeLimitLeavesNoPartialPictureAndNoScratchFolder) {
  const auto folder = platform::testing::tempDir();
  const auto scratch = folder / "scratch";
  const auto pictures = folder / "pictures";
  std::filesystem::create_directories(scratch);
  ::setenv("TMPDIR", scratch.c_str(), 1);
  ChildProcess::Options options;
  options.executable = TWYN_SIM_EXE;
  options.arguments = {"--prompt", "--pictures", pictures.string()};
  options.logFile = folder / "sim.log";
  std::string error;
  auto sim = ChildProcess::start(options, &error);
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(sim) << error;
  std::string line, seen;
  while (seen.find("launched)") == std::string::npos || line.find("      ok") == std::string::npos) {
    ASSERT_EQ(sim->readLine(std::chrono::seconds(60), &line), ChildProcess::ReadStatus::Line) << seen;
    seen += line + "\n";
  }
  // The limit is twyn_sim's alone (its host was started without one): the host renders the screen
  // whole, and the run meets the limit as it keeps the copy.
  const rlimit limit{4096, 4096};
  ASSERT_EQ(::prlimit(sim->pid(), RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
  ASSERT_TRUE(sim->writeLine("render"));
  ASSERT_TRUE(sim->writeLine("quit"));
  while (sim->readLine(std::chrono::seconds(60), &line) == ChildProcess::ReadStatus::Line) seen += line + "\n";
  for (int i = 0; i < 1000 && sim->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream log(folder / "sim.log");
  const std::string errors(std::istreambuf_iterator<char>(log), {});
  EXPECT_EQ(sim->endDescription(), "exited with status 1") << seen << errors;
  EXPECT_NE(errors.find("FAILED: the picture was not kept: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
  EXPECT_NE(seen.find("pictures: none kept in " + pictures.string()), std::string::npos) << seen;
  EXPECT_NE(seen.find("(no rendered screen could be kept, so no contact sheet)"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("no step rendered a screen"), std::string::npos) << seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures))
    ADD_FAILURE() << "left in the pictures folder: " << entry.path();
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << seen << errors;
}

// What a folder holds, to compare before and after a run: each entry (links not followed) with its
// kind, mode, content or link target.
std::map<std::string, std::string> scriptRunnerTestSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& path = it->path();
    const auto status = std::filesystem::symlink_status(path);
    const auto mode = std::to_string(static_cast<int>(status.permissions()));
    std::string what;
    if (std::filesystem::is_symlink(status)) {
      what = "link to " + std::filesystem::read_symlink(path).string();
    } else if (std::filesystem::is_directory(status)) {
      what = "folder " + mode;
    } else {
      std::ifstream in(path, std::ios::binary);
      what = "file " + mode + " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    out[std::filesystem::relative(path, root).string()] = what;
  }
  return out;
}

// The folders in `root` that were not in `before`.
std::vector<std::filesystem::path> scriptRunnerTestNewFolders(const std::filesystem::path& root,
                                                              const std::map<std::string, std::string>& before) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink() && !before.count(entry.path().filename().string()))
      out.push_back(entry.path());
  return out;
}

// --pictures DIR holding the user's own files of the names the run needs (a read-only one among
// them), or links of those names pointing out of the folder, or an earlier run's pictures: the run
// changes none of them (content, mode, link target, the files the links point to), keeps its
// pictures in a new folder of its own inside DIR and says where.
TEST(ScriptRunnerPictures, AFolderHoldingOtherFilesIsLeftAsItIsAndTheRunKeepsItsOwn) {
  const auto root = platform::testing::tempDir();
  std::ofstream(root / "shot.twyn") << "hosts add name=A app=demo\nA render file=shot.png\n";
  const auto outside = root / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "sheet") << "the user's sheet, elsewhere";
  std::ofstream(outside / "shot") << "the user's shot, elsewhere";
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> fill;
  };
  const std::vector<Case> cases = {
      {"the user's files, one read-only",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "contact.png") << "the user's own contact.png";
         std::ofstream(dir / "A-02-shot.png") << "the user's own picture";
         std::filesystem::permissions(dir / "A-02-shot.png", std::filesystem::perms(0444));
         std::ofstream(dir / "other.txt") << "notes";
       }},
      {"links out of the folder",
       [&](const std::filesystem::path& dir) {
         std::filesystem::create_symlink(outside / "sheet", dir / "contact.png");
         std::filesystem::create_symlink(outside / "shot", dir / "A-02-shot.png");
       }},
      {"an earlier run's pictures",
       [&](const std::filesystem::path& dir) {
         std::filesystem::remove(dir);
         auto options = scriptRunnerTestOptions();
         options.pictures = dir;
         std::ostringstream out;
         ASSERT_EQ(runScriptFile((root / "shot.twyn").string(), out, options), kScriptWorked) << out.str();
         // The first run makes the folder and keeps its pictures there.
         EXPECT_TRUE(std::filesystem::exists(dir / "A-02-shot.png")) << out.str();
         EXPECT_TRUE(std::filesystem::exists(dir / "contact.png")) << out.str();
       }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto dir = root / ("pictures-" + std::to_string(i));
    std::filesystem::create_directories(dir);
    cases[i].fill(dir);
    const auto before = scriptRunnerTestSnapshot(dir);
    const auto outsideBefore = scriptRunnerTestSnapshot(outside);
    auto options = scriptRunnerTestOptions();
    options.pictures = dir;
    std::ostringstream out;
    ASSERT_EQ(runScriptFile((root / "shot.twyn").string(), out, options), kScriptWorked) << out.str();
    const std::string text = out.str();
    // Nothing that was there changed; one folder was added.
    const auto fresh = scriptRunnerTestNewFolders(dir, before);
    ASSERT_EQ(fresh.size(), 1u) << text;
    auto after = scriptRunnerTestSnapshot(dir);
    for (auto it = after.begin(); it != after.end();)
      it = it->first.rfind(fresh[0].filename().string(), 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    EXPECT_EQ(scriptRunnerTestSnapshot(outside), outsideBefore);
    // The run says where its pictures went, and they are there.
    EXPECT_EQ(fresh[0].filename().string().rfind("shot-", 0), 0u) << fresh[0];
    EXPECT_NE(text.find("pictures: " + dir.string() + " is there already (what it holds is left as it is): this run's " +
                        "pictures go to " + fresh[0].string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("pictures: " + fresh[0].string() + " (1 picture; contact sheet contact.png)"),
              std::string::npos)
        << text;
    EXPECT_TRUE(platform::Image::imageWithContentsOfFile(fresh[0] / "A-02-shot.png")) << text;
    EXPECT_TRUE(platform::Image::imageWithContentsOfFile(fresh[0] / "contact.png")) << text;
  }
}

// A picture the run cannot keep (its name taken in the run's folder, or a folder that cannot be
// made, or the contact sheet's name taken) fails the render's step or the run's end, leaves what holds
// the name as it is, and fails the run.
TEST(ScriptRunnerPictures, APictureNotKeptFailsItsStepAndTheRun) {
  {
    StepRunner step;
    ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
    std::string error;
    ASSERT_TRUE(step.runner.makePictureFolder(&error)) << error;
    const auto taken = step.runner.pictureFolder() / "A-00-shot.png";
    std::ofstream(taken) << "not the run's";
    EXPECT_FALSE(step("A render file=shot.png"));
    EXPECT_NE(
        step.runner.failure().find("the picture was not kept: " + taken.string() + " is there already (not replaced)"),
        std::string::npos)
        << step.runner.failure();
    std::ifstream in(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the run's");
    // A picture kept, then the contact sheet's name taken: the sheet is not kept and the run fails.
    ASSERT_TRUE(step("A render file=kept.png")) << step.runner.failure();
    const auto sheet = step.runner.pictureFolder() / "contact.png";
    std::ofstream(sheet) << "not the run's either";
    EXPECT_FALSE(step.runner.finish()) << step.out.str();
    std::ifstream sheetIn(sheet);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sheetIn), {}), "not the run's either");
  }
  // The prompt makes its folder at its first picture: one under a file cannot be made.
  const auto file = platform::testing::tempDir() / "a-file";
  std::ofstream(file) << "x";
  ScriptRunner::Options options;
  options.pictures = file / "pictures";
  std::istringstream in("render\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false, options), kScriptFailed);
  EXPECT_NE(out.str().find("FAILED: the picture was not kept: the pictures folder " + (file / "pictures").string() +
                           " cannot be made"),
            std::string::npos)
      << out.str();
}

// The run's picture folder swapped for a link between its mkdir and the first render (by anyone who
// may write the folder it sits in): neither the picture nor the contact sheet goes through the
// link.
TEST(ScriptRunnerPictures, APictureFolderSwappedForALinkIsNotWrittenThrough) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  std::string error;
  ASSERT_TRUE(step.runner.makePictureFolder(&error)) << error;
  const auto folder = step.runner.pictureFolder();
  const auto elsewhere = platform::testing::tempDir() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::rename(folder, folder.string() + ".moved");
  std::filesystem::create_directory_symlink(elsewhere, folder);
  step("A render file=shot.png");
  step.runner.finish();
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "A-00-shot.png")) << step.out.str();
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "contact.png")) << step.out.str();
}

// A picture folder removed while the run plays: the end line does not count its pictures as there,
// and nothing is made again in its place.
TEST(ScriptRunnerPictures, APictureFolderRemovedMidRunIsNotCountedAsHoldingItsPictures) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  ASSERT_TRUE(step("A render file=before.png")) << step.out.str();
  const auto folder = step.runner.pictureFolder();
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(step("A render file=after.png"));
  EXPECT_FALSE(step.runner.finish());
  const std::string text = step.out.str();
  EXPECT_NE(text.find("pictures: " + folder.string() + " (1 picture, 1 no longer there; the contact sheet was not kept: "),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(folder)) << text;
}

// A shared script's render names its file with a line break and a terminal escape: the kept
// picture's name, and the "picture:" line, hold only letters, digits, "_" and "-" of it, as for a
// screen's name.
TEST(ScriptRunnerPictures, ARendersFileNameCannotWriteOddNamesOrLines) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  ASSERT_TRUE(step(R"(A {"cmd":"render","file":"x\ndone\n\u001b[2J.png"})")) << step.runner.failure();
  const std::string text = step.out.str();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("\ndone\n"), std::string::npos) << text;
  for (const auto& entry : std::filesystem::directory_iterator(step.runner.pictureFolder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find_first_of("\n\x1b"), std::string::npos) << "a picture named " << ::testing::PrintToString(name);
  }
}

// The prompt's pictures folder is the one given, made when it first keeps a picture.
TEST(ScriptRunnerPrompt, TakesAPicturesFolderAndMakesItAtItsFirstPicture) {
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "prompt-pictures";
  {
    std::istringstream in("state name=screen\n");
    std::ostringstream out;
    EXPECT_EQ(runPrompt(in, out, false, options), kScriptWorked) << out.str();
    EXPECT_FALSE(std::filesystem::exists(*options.pictures)) << out.str();
    EXPECT_NE(out.str().find("pictures: none kept"), std::string::npos) << out.str();
  }
  std::istringstream in("render\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false, options), kScriptWorked) << out.str();
  EXPECT_TRUE(std::filesystem::exists(*options.pictures / "A-001-login.png")) << out.str();
  EXPECT_TRUE(std::filesystem::exists(*options.pictures / "contact.png")) << out.str();
}

// A script saved with a byte-order mark plays; an empty one says that it kept no picture.
TEST(ScriptRunnerPlay, AScriptWithAByteOrderMarkPlaysAndAnEmptyOneSaysItKeptNoPicture) {
  const auto folder = platform::testing::tempDir();
  std::ofstream(folder / "marked.twyn") << "\xEF\xBB\xBF# The mark comes before this comment.\n"
                                           "hosts add name=A app=demo\nA state name=screen\n";
  std::ofstream(folder / "marked-step.twyn") << "\xEF\xBB\xBFhosts add name=A app=demo\n";
  for (const std::string name : {"marked.twyn", "marked-step.twyn"}) {
    std::ostringstream out;
    EXPECT_EQ(runScriptFile((folder / name).string(), out, scriptRunnerTestOptions()), kScriptWorked) << out.str();
  }
  std::ofstream(folder / "empty.twyn") << "";
  auto options = scriptRunnerTestOptions();
  options.pictures = folder / "empty-pictures";
  std::ostringstream out;
  EXPECT_EQ(runScriptFile((folder / "empty.twyn").string(), out, options), kScriptWorked) << out.str();
  EXPECT_NE(out.str().find("pictures: none kept in " + options.pictures->string() +
                           " (no step rendered a screen, so no contact sheet)\ndone\n"),
            std::string::npos)
      << out.str();
}

// A failed typing step is echoed with its text, unless the field is a secure one.
TEST(ScriptRunnerPlay, AFailedTypeStepHidesItsTextOnlyForASecureField) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=shell")) << step.out.str();
  EXPECT_FALSE(step("A type tag=999 value=visible"));
  EXPECT_NE(step.out.str().find("A {\"cmd\":\"type\",\"tag\":999,\"value\":\"visible\"}"), std::string::npos)
      << step.out.str();
  // Nothing typed into the empty password field: the step fails, and the field is a secure one.
  EXPECT_FALSE(step("A type tag=102 value="));
  EXPECT_NE(step.out.str().find("A {\"cmd\":\"type\",\"tag\":102,\"value\":\"(hidden)\"}"), std::string::npos)
      << step.out.str();
}

// Each committed script's header names the pictures its run keeps (<host>-<step>-<name>.png, as
// the runner numbers them), or the pattern of screens drawn by name, or none; any other picture it
// names is one of its renders.
TEST(ScriptRunnerPictures, EveryScriptsHeaderNamesThePicturesItsRunMakes) {
  const std::regex kept(R"(\b([A-Za-z0-9_]+)-([0-9]+)-([A-Za-z0-9_-]+)\.png)");
  const std::regex anyPicture(R"([A-Za-z0-9_<>-]+\.png)");
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform::testing::sourceDir() / "sim/scripts")) {
    if (entry.path().extension() != ".twyn") continue;
    ++scripts;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::string header, text;
    bool inHeader = true;
    std::vector<ScriptStep> steps;
    for (int line = 1; std::getline(in, text); ++line) {
      inHeader = inHeader && text.rfind("#", 0) == 0;
      if (inHeader) header += text + "\n";
      std::string error;
      if (auto step = ScriptRunner::parse(text, line, &error)) steps.push_back(*step);
    }
    const int digits = std::max<int>(2, static_cast<int>(std::to_string(steps.size()).size()));
    std::set<std::string> made, files;
    bool unnamed = false;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].command["cmd"] != Value("render")) continue;
      if (!steps[i].command.contains("file")) {
        unnamed = true;
        continue;
      }
      const std::string file = steps[i].command["file"].string();
      char number[16];
      std::snprintf(number, sizeof number, "%0*zu", digits, i + 1);
      made.insert(steps[i].who + "-" + number + "-" + std::filesystem::path(file).stem().string() + ".png");
      files.insert(file);
    }
    std::set<std::string> named;
    for (std::sregex_iterator it(header.begin(), header.end(), kept), end; it != end; ++it) named.insert(it->str());
    EXPECT_EQ(named, made) << header;
    if (unnamed) {
      EXPECT_NE(header.find("<host>-<step>-<screen>.png"), std::string::npos) << header;
    }
    if (made.empty() && !unnamed) {
      EXPECT_NE(header.find("Pictures: none"), std::string::npos) << header;
    }
    for (std::sregex_iterator it(header.begin(), header.end(), anyPicture), end; it != end; ++it) {
      const std::string picture = it->str();
      if (picture == "contact.png" || picture.find('<') != std::string::npos || named.count(picture)) continue;
      EXPECT_TRUE(files.count(picture)) << picture << " is named in the header but no step renders it";
    }
  }
  EXPECT_GT(scripts, 0);
}

}  // namespace
