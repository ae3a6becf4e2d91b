#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/data/SqliteDatabase.h"
#include "platform/data/tests/TestModel.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {
namespace {

constexpr int kBatch = 500;

// The child: saves batches of notes, telling the parent after each save, and before the commit
// of the batch named `stopAt` writes 'K' and waits to be killed.
[[noreturn]] void saveUntilKilled(const std::filesystem::path& path, int toParent, int stopAt, size_t titleSize) {
  auto model = makeTestModel();
  auto context = openContext(path, model);
  if (!context) _exit(2);
  int batch = 0;
  SqliteDatabase::setBeforeCommitHookForTesting([&] {
    if (batch == stopAt) {
      char k = 'K';
      if (write(toParent, &k, 1) != 1) _exit(3);
      for (;;) pause();
    }
  });
  for (batch = 0;; ++batch) {
    for (int i = 0; i < kBatch; ++i) {
      auto n = context->insertNewObject<TestNote>("Note");
      n->setTitle(std::string(titleSize, 'x'));
      n->setRank(batch);
    }
    if (!context->save()) _exit(4);
    char s = 'S';
    if (write(toParent, &s, 1) != 1) _exit(5);
  }
}

// Runs the child until it reports the kill point (or, with stopAt < 0, until it reported
// -stopAt saves, killing it wherever it then is), kills it, and answers how many saves it reported.
int runAndKill(const std::filesystem::path& path, int stopAt, size_t titleSize = 200) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    saveUntilKilled(path, fds[1], stopAt, titleSize);
  }
  close(fds[1]);
  int saves = 0;
  char c;
  while (read(fds[0], &c, 1) == 1) {
    if (c == 'S') ++saves;
    if (c == 'K' || (stopAt < 0 && saves == -stopAt)) break;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended otherwise: " << status;
  return saves;
}

TEST(CrashTest, AProcessKilledMidSaveLeavesTheLastSavedStateReadable) {
  auto path = tempDir() / "Twynhome_crash.sqlite";
  // Batches of about 2.5 MB: more than the page cache holds, so part of the batch is already
  // in the write-ahead log, uncommitted, when the child dies.
  int saves = runAndKill(path, 3, 5000);
  EXPECT_EQ(saves, 3);

  // Reopen: every saved batch is there, the interrupted one is not, and the file is sound.
  auto context = openContext(path, makeTestModel());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->countForFetchRequest(FetchRequest("Note")), size_t(saves * kBatch));
  FetchRequest last("Note");
  last.setSortDescriptors({SortDescriptor("rank", false)});
  last.setFetchLimit(1);
  auto newest = context->fetch<TestNote>(last);
  ASSERT_TRUE(newest);
  ASSERT_EQ(newest->size(), 1u);
  EXPECT_EQ((*newest)[0]->rank(), saves - 1);
  auto check = context->persistentStore()->database().statement("PRAGMA integrity_check", nullptr);
  ASSERT_TRUE(check);
  ASSERT_EQ(check->step(), SqliteStatement::Step::Row);
  EXPECT_EQ(check->textAt(0), "ok");
  check->reset();

  // The store goes on working, and survives another kill during its first save.
  auto n = context->insertNewObject<TestNote>("Note");
  n->setRank(1000);
  ASSERT_TRUE(context->save());
  context.reset();
  EXPECT_EQ(runAndKill(path, 0), 0);
  context = openContext(path, makeTestModel());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->countForFetchRequest(FetchRequest("Note")), size_t(saves * kBatch + 1));
}

TEST(CrashTest, KillsAtAnyMomentLoseNoSavedBatch) {
  auto path = tempDir() / "Twynhome_kills.sqlite";
  size_t saved = 0;
  for (int round = 1; round <= 3; ++round) {
    // The child is killed while it works on the batch after its second report.
    saved += static_cast<size_t>(runAndKill(path, -2)) * kBatch;
    auto context = openContext(path, makeTestModel());
    ASSERT_TRUE(context);
    auto count = context->countForFetchRequest(FetchRequest("Note"));
    ASSERT_TRUE(count);
    // Every reported save is there; the batch under way is there whole or not at all.
    EXPECT_GE(*count, saved) << "round " << round;
    EXPECT_LE(*count, saved + kBatch) << "round " << round;
    EXPECT_EQ(*count % kBatch, 0u) << "round " << round;
    saved = *count;
  }
}

}  // namespace
}  // namespace platform::testing
