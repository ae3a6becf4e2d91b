// A process killed in the middle of an upload loses nothing it had stored: the next launch sends
// the same events again.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "EVRTestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"

extern char** environ;

namespace {

using evrtest::EVRTest;

TEST_F(EVRTest, KilledProcessLosesNothingItStored) {
  auto& server = startServer();
  server.holdReplies(true);
  std::string url = server.baseURL() + MStatServer::kPath;
  std::string root = (platform::testing::tempDir() / "victim").string();

  std::string count = "45";
  const char* argv[] = {EVR_UPLOAD_VICTIM, root.c_str(), url.c_str(), count.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, EVR_UPLOAD_VICTIM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // The victim's first batch reaches the server, which keeps it waiting; then the victim dies.
  bool posted = server.waitForPosts(1, std::chrono::seconds(20));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(posted);
  ASSERT_TRUE(WIFSIGNALED(status));
  server.holdReplies(false);
  // Let the server answer the dead connection before counting what it kept.
  server.waitForBatches(1, std::chrono::seconds(5));
  size_t before = server.events().size();

  // The next launch, in the same home folder.
  ASSERT_TRUE(platform::Sandbox::setRoot(root));
  EVRConfig& config = EVRConfig::getInstance();
  config.setStatReportURL(url);
  config.setReportStrategy(6);
  config.setAutoExceptionCaught(false);
  EVR::getInstance();
  ASSERT_TRUE(idle());
  EXPECT_EQ(stored(), 46u);  // the session event and the 45 custom events, all unsent again
  EVR::commitCachedStats(-1);
  ASSERT_TRUE(idle());
  EXPECT_EQ(stored(), 0u);

  // Every event reached the server after the restart (the first batch possibly also before it).
  std::vector<int64_t> seen(45, 0);
  auto events = server.events();
  for (size_t i = before; i < events.size(); ++i) {
    if (events[i]["ei"].string() == "victim") seen.at(static_cast<size_t>(events[i]["ar"].at(0).int64Value()))++;
  }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "event " << i;
  EXPECT_EQ(events.size() - before, 46u);
}

}  // namespace
