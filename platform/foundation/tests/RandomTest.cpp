#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/foundation/Data.h"
#include "platform/foundation/Random.h"

namespace {

using platform::Data;

TEST(SecureRandom, SmallDrawsNeverRepeatAcrossRefills) {
  // Small draws come from a pool that is refilled from the kernel; draws of every small size,
  // well past several refills, must all differ (a stale or re-served pool would repeat bytes).
  std::set<Data> seen;
  for (int round = 0; round < 40; ++round) {
    for (size_t size : {16, 17, 33, 64}) {
      Data d = platform::secureRandomBytes(size);
      ASSERT_EQ(d.size(), size);
      EXPECT_TRUE(seen.insert(d).second) << "repeated a " << size << "-byte draw";
    }
  }
  // Larger draws bypass the pool and are whole.
  Data big = platform::secureRandomBytes(4096);
  EXPECT_NE(big, Data(4096, 0));
}

TEST(SecureRandom, ForkedChildDrawsOtherBytesThanItsParent) {
  platform::secureRandomBytes(1);  // the pool now holds bytes the child inherits
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Data d = platform::secureRandomBytes(32);
    _exit(write(fds[1], d.data(), d.size()) == 32 ? 0 : 1);
  }
  close(fds[1]);
  Data mine = platform::secureRandomBytes(32);
  Data theirs(32);
  ASSERT_EQ(read(fds[0], theirs.data(), theirs.size()), 32);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(mine, theirs);
}

}  // namespace
