// The script runner: the step syntax, the committed scripts played end to end, failures that say
// why at once, and the prompt with the README's example.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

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

// A killed host's steps say it is gone, on a line of their own, and the prompt goes on: the host
// comes back with hosts restart, and the prompt's exit code tells that a step failed.
TEST(ScriptRunnerPrompt, StepsForAKilledHostSayItIsGoneAndThePromptGoesOn) {
  std::istringstream in("hosts kill name=A\nstate name=screen\nhosts restart name=A\nstate name=screen\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false), kScriptFailed);
  const std::string text = out.str();
  const auto gone = text.find("FAILED: A is gone (killed by signal 9");
  ASSERT_NE(gone, std::string::npos) << text;
  EXPECT_EQ(text[text.find(')', text.find("(Killed", gone)) + 2], '\n') << text;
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

TEST(ScriptRunnerPlay, AStepAfterTheDevserverWasKilledSaysSo) {
  StepRunner step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  ASSERT_TRUE(step("server state")) << step.out.str();
  auto& devserver = step.runner.harness().devServer()->child();
  ASSERT_EQ(::kill(devserver.pid(), SIGKILL), 0);
  for (int i = 0; i < 500 && devserver.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Reaped as soon as the runner looks: the next step of any kind says the devserver is gone.
  EXPECT_FALSE(step("A state name=screen"));
  EXPECT_NE(step.runner.failure().find("the devserver is gone (killed by signal 9"), std::string::npos) << step.runner.failure();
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
  EXPECT_TRUE(step("A state name=screen")) << step.runner.failure();
  EXPECT_TRUE(step("clocks advance seconds=5")) << step.runner.failure();
  EXPECT_FALSE(step("server state"));
  EXPECT_NE(step.runner.failure().find("the devserver is gone (killed by signal 9"), std::string::npos) << step.runner.failure();
  EXPECT_NE(step.runner.failure().find("hosts restart name=devserver starts it again"), std::string::npos)
      << step.runner.failure();
  ASSERT_TRUE(step("hosts restart name=devserver")) << step.out.str();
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

TEST(ScriptRunnerPlay, AnInterruptedRunRemovesItsScratchFolderAndLeavesNoProcess) {
  const auto folder = platform::testing::tempDir();
  const auto scratch = folder / "scratch";
  std::filesystem::create_directories(scratch);
  std::ofstream(folder / "long.twyn") << "hosts add name=A app=demo\nA wait text=never limit_ms=60000\n";
  // The run's scratch folder goes to the temporary folder the run is given.
  ::setenv("TMPDIR", scratch.c_str(), 1);
  ChildProcess::Options options;
  options.executable = TWYN_SIM_EXE;
  options.arguments = {"--script", (folder / "long.twyn").string(), "--pictures", (folder / "pictures").string()};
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
  ASSERT_EQ(::kill(sim->pid(), SIGINT), 0);
  while (sim->readLine(std::chrono::seconds(30), &line) == ChildProcess::ReadStatus::Line) seen += line + "\n";
  for (int i = 0; i < 500 && sim->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sim->endDescription(), "exited with status 130") << seen;
  EXPECT_NE(seen.find("interrupted at step 2 (line 2)"), std::string::npos) << seen;
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << seen;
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
  EXPECT_EQ(sim->endDescription(), "exited with status 130") << seen;
  EXPECT_NE(seen.find("twyn_sim: interrupted\n"), std::string::npos) << seen;
}

}  // namespace
