// Two partners' apps, each its own process, against one devserver process: A and B log in, the
// devserver pushes a message to B that B's app shows, and one command moves the clocks of all
// three. A host that crashes and one that hangs are reported with their last log lines, and no
// process outlives the harness.

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "devserver/control/ControlChannel.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/Harness.h"
#include "sim/host/HostFolder.h"

namespace {

using platform::Value;

std::string passwordOf(uint32_t uin) {
  for (const auto& account : DevWorld::defaultAccounts())
    if (account.uin == uin) return account.password;
  return {};
}

bool processExists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

class HarnessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() && harness) std::printf("%s", harness->collectFailure().c_str());
    if (!harness) return;
    const auto pids = harness->pids();
    harness.reset();
    for (pid_t pid : pids) EXPECT_FALSE(processExists(pid)) << "process " << pid << " was left behind";
  }
  void start(Harness::Options options = {}) {
    // These tests drive the host's own commands, on the demo round's placeholder app.
    options.app = "demo";
    harness = std::make_unique<Harness>(options);
    std::string error;
    ASSERT_TRUE(harness->startDevServer(&error)) << error;
  }
  DrivenProcess* launchedHost(const std::string& name) {
    std::string error;
    auto* host = harness->startHost(name, &error);
    EXPECT_TRUE(host) << error;
    if (!host) return nullptr;
    auto launched = host->send(makeCommand({{"cmd", "launch"}}));
    EXPECT_TRUE(launched) << launched.error;
    return host;
  }
  void logIn(DrivenProcess& host, uint32_t uin) {
    auto answer = host.send(makeCommand({{"cmd", "login"}, {"uin", static_cast<int64_t>(uin)},
                                         {"password", passwordOf(uin)}, {"limit_ms", 20000}}));
    ASSERT_TRUE(answer) << answer.error;
    EXPECT_EQ(answer.result, Value(std::to_string(uin)));
  }
  std::string logOf(const std::string& name) {
    std::ifstream in(harness->folder() / (name + ".log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Value state(DrivenProcess& process, const std::string& name) {
    auto answer = process.send(makeCommand({{"cmd", "state"}, {"name", name}}));
    EXPECT_TRUE(answer) << answer.error;
    return answer.result;
  }

  std::unique_ptr<Harness> harness;
};

TEST_F(HarnessTest, TwoPartnersLogInAndBReceivesTheServersPush) {
  start();
  auto* a = launchedHost("A");
  auto* b = launchedHost("B");
  ASSERT_TRUE(a && b);
  logIn(*a, 10001);
  logIn(*b, 10002);
  EXPECT_EQ(state(*a, "screen"), Value("home"));
  // The hosts log every command, never a password.
  EXPECT_NE(logOf("B").find("\"cmd\":\"login\""), std::string::npos);
  EXPECT_EQ(logOf("B").find(passwordOf(10002)), std::string::npos);
  EXPECT_EQ(state(*b, "account"), Value("10002"));
  // Each app asked for its main page once logged in (the devserver echoes the body).
  EXPECT_EQ(state(*b, "main_page"), Value("main"));

  // A business request goes out from A and the devserver's echo comes back.
  auto reply = a->send(makeCommand({{"cmd", "request"}, {"command", "twyn.demo.hello"}, {"body", "在吗"}}));
  ASSERT_TRUE(reply) << reply.error;
  EXPECT_EQ(reply.result, Value("在吗"));
  // Neither the main pages nor the request reached the server as a broken CGI record.
  EXPECT_EQ(logOf("devserver").find("[E]"), std::string::npos) << logOf("devserver");

  // The devserver pushes to B; B's app has it, on its screen too.
  auto pushed = harness->server(makeCommand({{"cmd", "push"}, {"uin", 10002}, {"text", "想你了"}}));
  ASSERT_TRUE(pushed) << pushed.error;
  EXPECT_EQ(pushed.result["connections"].int64Value(), 1);
  auto arrived = b->send(makeCommand({{"cmd", "wait"}, {"state", "push_count"}, {"at_least", 1}, {"limit_ms", 10000}}));
  ASSERT_TRUE(arrived) << arrived.error;
  EXPECT_EQ(state(*b, "pushes"), Value(Value::Array{Value("想你了")}));
  EXPECT_EQ(state(*a, "push_count"), Value(0));
  auto texts = state(*b, "texts");
  bool shown = false;
  for (const auto& t : texts.array()) shown = shown || t.string().find("想你了") != std::string::npos;
  EXPECT_TRUE(shown) << platform::Json::write(texts).value_or("");

  // One command moves the three clocks together.
  const double before = state(*a, "time").doubleValue();
  EXPECT_EQ(state(*b, "time").doubleValue(), before);
  auto moved = harness->advanceClocks(90);
  ASSERT_TRUE(moved) << moved.error;
  EXPECT_EQ(state(*a, "time").doubleValue(), before + 90);
  EXPECT_EQ(state(*b, "time").doubleValue(), before + 90);
  auto world = harness->server(makeCommand({{"cmd", "state"}}));
  ASSERT_TRUE(world);
  EXPECT_EQ(world.result["wallTime"].doubleValue(), before + 90);
}

TEST_F(HarnessTest, TheLoginScreenWorksByTouchAndTheScreenRendersToAPng) {
  start();
  auto* a = launchedHost("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(state(*a, "screen"), Value("login"));
  auto idle = a->send(makeCommand({{"cmd", "idle"}, {"limit_ms", 10000}}));
  EXPECT_TRUE(idle) << idle.error;
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "type"}, {"tag", 2}, {"value", "10001"}})));
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "type"}, {"tag", 3}, {"value", passwordOf(10001)}})));
  auto tapped = a->send(makeCommand({{"cmd", "tap"}, {"text", "登录"}}));
  ASSERT_TRUE(tapped) << tapped.error;
  EXPECT_NE(logOf("A").find("\"cmd\":\"type\""), std::string::npos);
  EXPECT_EQ(logOf("A").find(passwordOf(10001)), std::string::npos);
  auto home = a->send(makeCommand({{"cmd", "wait"}, {"state", "screen"}, {"equals", "home"}, {"limit_ms", 20000}}));
  ASSERT_TRUE(home) << home.error;
  auto tree = a->send(makeCommand({{"cmd", "tree"}}));
  ASSERT_TRUE(tree);
  EXPECT_NE(tree.result.string().find("已登录 10001"), std::string::npos) << tree.result.string();

  auto rendered = a->send(makeCommand({{"cmd", "render"}, {"file", "home.png"}}));
  ASSERT_TRUE(rendered) << rendered.error;
  EXPECT_TRUE(std::filesystem::exists(rendered.result.string()));
  // The file stays in the host's folder.
  auto outside = a->send(makeCommand({{"cmd", "render"}, {"file", "../escape.png"}}));
  EXPECT_FALSE(outside);
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "tap"}, {"text", "没有这个按钮"}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "no-such-command"}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "advance"}, {"seconds", -1}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "advance"}, {"seconds", 1e9}})));
  // Waiting for a view: shown, showing a text, or gone; each bounded by its limit.
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "wait"}, {"text", "退出"}, {"limit_ms", 1000}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "wait"}, {"text", "退出"}, {"shows", "退出"}, {"limit_ms", 1000}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "wait"}, {"text", "没有这个按钮"}, {"gone", true}, {"limit_ms", 1000}})));
  for (const auto& refused :
       {makeCommand({{"cmd", "wait"}, {"text", "没有这个按钮"}, {"limit_ms", 50}}),
        makeCommand({{"cmd", "wait"}, {"text", "退出"}, {"shows", "登录"}, {"limit_ms", 50}}),
        makeCommand({{"cmd", "wait"}, {"text", "退出"}, {"gone", true}, {"limit_ms", 50}}),
        makeCommand({{"cmd", "wait"}, {"limit_ms", 50}})}) {
    auto answer = a->send(refused);
    EXPECT_FALSE(answer) << platform::Json::write(refused).value_or("");
  }
  // A line beyond the channel's bound is refused without being kept, and the host goes on.
  auto huge = a->send(makeCommand({{"cmd", "type"}, {"tag", 2}, {"value", std::string(ControlChannel::kMaxLineBytes, 'x')}}));
  EXPECT_FALSE(huge);
  EXPECT_NE(huge.error.find("longer than"), std::string::npos) << huge.error;
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "tree"}})));

  // The platform's stand-ins are fed from outside.
  EXPECT_EQ(state(*a, "network"), Value("wifi"));
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "network"}, {"status", "wwan"}})));
  EXPECT_EQ(state(*a, "network"), Value("wwan"));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "network"}, {"status", "carrier-pigeon"}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "notification"}, {"userInfo", Value(Value::Dictionary{{"aps", "hi"}})}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "notification"}, {"userInfo", "not an object"}})));
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "shake"}, {"count", 3}})));
  EXPECT_GT(state(*a, "motion_queued").int64Value(), 0);
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "shake"}, {"count", 0}})));
  const std::string picture = (platform::testing::sourceDir() / "Game/engine/tests/data/small_scene.png").string();
  auto saved = a->send(makeCommand({{"cmd", "photo"}, {"file", picture}}));
  ASSERT_TRUE(saved) << saved.error;
  EXPECT_EQ(state(*a, "photo_count"), Value(int64_t{1}));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "photo"}, {"file", (platform::testing::sourceDir() / "README.md").string()}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "camera"}, {"file", picture}, {"position", "front"}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "camera"}, {"file", picture}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "camera"}, {"file", picture}, {"position", "side"}})));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "camera"}, {"file", (platform::testing::sourceDir() / "README.md").string()}})));
  EXPECT_EQ(state(*a, "microphone"), Value("silence"));
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "microphone"}, {"tone", 440}})));
  EXPECT_EQ(state(*a, "microphone"), Value("tone"));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "microphone"}, {"file", picture}})));

  ASSERT_TRUE(a->send(makeCommand({{"cmd", "tap"}, {"text", "退出"}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "wait"}, {"state", "screen"}, {"equals", "login"}, {"limit_ms", 20000}})));
  // The user leaves the app and comes back to it.
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "background"}})));
  EXPECT_TRUE(a->send(makeCommand({{"cmd", "foreground"}})));
  EXPECT_EQ(state(*a, "screen"), Value("login"));
}

TEST_F(HarnessTest, ACrashedAndAHungHostAreReportedWithTheirLastLogLines) {
  Harness::Options options;
  options.testCommands = true;
  start(options);
  auto* crashing = launchedHost("crashing");
  auto* hanging = launchedHost("hanging");
  ASSERT_TRUE(crashing && hanging);

  auto crashed = crashing->send(makeCommand({{"cmd", "crash"}}));
  EXPECT_FALSE(crashed);
  EXPECT_NE(crashed.error.find("crashing crashed"), std::string::npos) << crashed.error;
  EXPECT_NE(crashed.error.find("signal 6"), std::string::npos) << crashed.error;
  EXPECT_NE(crashed.error.find("host: crashing on purpose"), std::string::npos) << crashed.error;
  EXPECT_TRUE(crashing->gone());

  // The hang's answer is waited for a short while only.
  auto hung = hanging->send(makeCommand({{"cmd", "hang"}}), std::chrono::milliseconds(300));
  EXPECT_FALSE(hung);
  EXPECT_NE(hung.error.find("hanging hung"), std::string::npos) << hung.error;
  EXPECT_NE(hung.error.find("host: hanging on purpose"), std::string::npos) << hung.error;
  EXPECT_TRUE(hanging->gone());
  EXPECT_FALSE(processExists(hanging->pid()));
  // A gone host answers at once.
  EXPECT_FALSE(hanging->send(makeCommand({{"cmd", "tree"}})));

  // The others go on.
  EXPECT_TRUE(harness->server(makeCommand({{"cmd", "state"}})));
}

// A host that answers its quit and then leaves with a status other than 0 (as a sanitizer's report
// at exit makes it) or by a signal fails its quit with its last log lines; so does one that the
// harness stops at its end. One that leaves with status 0 is simply gone.
TEST_F(HarnessTest, AHostThatLeavesBadlyAfterItsQuitIsToldWithItsLastLogLines) {
  Harness::Options options;
  options.testCommands = true;
  start(options);
  struct Case {
    std::string name;
    Value end;  // the end_with command's arguments
    std::string how;
  };
  const std::vector<Case> cases = {
      {"status1", makeCommand({{"status", 1}}), "exited with status 1"},
      {"abort", makeCommand({{"signal", SIGABRT}}), "killed by signal 6"},
      {"segv", makeCommand({{"signal", SIGSEGV}}), "killed by signal 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* host = launchedHost(c.name);
    ASSERT_TRUE(host);
    Value end = c.end;
    end.set("cmd", "end_with");
    ASSERT_TRUE(host->send(end));
    auto quit = host->send(makeCommand({{"cmd", "quit"}}));
    EXPECT_FALSE(quit);
    EXPECT_NE(quit.error.find(c.name + " ended by a fault after its quit (" + c.how), std::string::npos) << quit.error;
    EXPECT_NE(quit.error.find("its last log lines:\n"), std::string::npos) << quit.error;
    EXPECT_NE(quit.error.find("host: will leave with status"), std::string::npos) << quit.error;
    EXPECT_TRUE(host->gone());
    EXPECT_TRUE(host->endedByFault());
  }
  // The harness's own stop at its end tells the same.
  auto* last = launchedHost("atEnd");
  ASSERT_TRUE(last);
  ASSERT_TRUE(last->send(makeCommand({{"cmd", "end_with"}, {"status", 3}})));
  auto* clean = launchedHost("clean");
  ASSERT_TRUE(clean);
  const auto faults = harness->stopAll();
  ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("atEnd ended by a fault after its quit (exited with status 3)"), std::string::npos)
      << faults[0];
  EXPECT_NE(faults[0].find("host: will leave with status 3"), std::string::npos) << faults[0];
  EXPECT_FALSE(clean->endedByFault());
  EXPECT_TRUE(harness->anyEndedByFault());
}

// A quit host leaves with status 0: nothing of its own work outlives the answer to quit.
TEST_F(HarnessTest, AQuitHostLeavesWithStatusZero) {
  start();
  auto* a = launchedHost("A");
  ASSERT_TRUE(a);
  logIn(*a, 10001);
  auto quit = a->send(makeCommand({{"cmd", "quit"}}));
  EXPECT_TRUE(quit) << quit.error << "\n" << logOf("A");
  EXPECT_EQ(a->child().endDescription(), "exited with status 0") << logOf("A");
  EXPECT_FALSE(a->endedByFault());
  // Its answer to quit is the last thing it logged: no thread of its went on working after it.
  const auto lines = a->child().lastLogLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("host: -> {\"ok\":true,\"request\":", 0), 0u) << logOf("A");
}

TEST_F(HarnessTest, AKilledHostAndAKilledDevServerComeBackOnTheirFolderAndPorts) {
  start();
  auto* a = launchedHost("A");
  ASSERT_TRUE(a);
  logIn(*a, 10001);
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "render"}, {"file", "before.png"}})));
  ASSERT_TRUE(harness->advanceClocks(120));
  const double clock = state(*a, "time").doubleValue();
  const pid_t first = a->pid();

  std::string error;
  ASSERT_TRUE(harness->killHost("A", &error)) << error;
  EXPECT_TRUE(a->gone());
  EXPECT_FALSE(processExists(first));
  EXPECT_FALSE(a->send(makeCommand({{"cmd", "tree"}})));
  EXPECT_FALSE(harness->killHost("nobody", &error));
  EXPECT_FALSE(harness->restartHost("nobody", &error));
  // The clocks move on without the dead host.
  EXPECT_TRUE(harness->advanceClocks(1));

  // Started again on its own folder: what the first one left there is still there, and the first
  // one's log is kept beside the new one's.
  a = harness->restartHost("A", &error);
  ASSERT_TRUE(a) << error;
  EXPECT_NE(a->pid(), first);
  EXPECT_EQ(harness->host("A"), a);
  EXPECT_TRUE(std::filesystem::exists(harness->folder() / "A" / kHostPrivateFolderName / "before.png"));
  EXPECT_NE(logOf("A").find("\"cmd\":\"login\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(harness->folder() / "A.1.log"));
  // Its clock goes on from where the killed one's was.
  EXPECT_GE(state(*a, "time").doubleValue(), clock + 1);
  ASSERT_TRUE(a->send(makeCommand({{"cmd", "launch"}})));
  EXPECT_EQ(state(*a, "screen"), Value("login"));

  // The devserver: killed, then back on the same ports with its clock where it was.
  const auto ports = harness->ports();
  const pid_t server = harness->devServer()->pid();
  ASSERT_TRUE(harness->killDevServer(&error)) << error;
  EXPECT_FALSE(processExists(server));
  EXPECT_FALSE(harness->server(makeCommand({{"cmd", "state"}})));
  EXPECT_FALSE(harness->killDevServer(&error));
  ASSERT_TRUE(harness->restartDevServer(&error)) << error;
  EXPECT_NE(harness->devServer()->pid(), server);
  EXPECT_EQ(harness->ports(), ports);
  auto world = harness->server(makeCommand({{"cmd", "state"}}));
  ASSERT_TRUE(world) << world.error;
  EXPECT_GE(world.result["wallTime"].doubleValue(), clock + 1);
  // A new partner's app logs in against it on the old ports.
  auto* b = launchedHost("B");
  ASSERT_TRUE(b);
  logIn(*b, 10002);
}

}  // namespace
