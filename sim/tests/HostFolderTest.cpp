// The folder an app host is given stays as the user left it: the host keeps its sandbox in a
// private folder it makes inside, and refuses one there that it cannot trust.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "sim/host/HostFolder.h"

namespace {

namespace fs = std::filesystem;

unsigned hostFolderMode(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(HostFolder, ThePrivateFolderIsMadeInsideAndTakenAgainOnlyWhenItIsTheUsersAlone) {
  const auto root = platform::testing::tempDir();
  struct Case {
    std::string what;
    std::function<void(const fs::path& given)> before;  // what the given folder holds first
    std::string refused;                                // empty: taken
  };
  const std::vector<Case> cases = {
      {"new", [](const fs::path&) {}, ""},
      {"made by an earlier host",
       [](const fs::path& g) {
         fs::create_directory(g / kHostPrivateFolderName);
         fs::permissions(g / kHostPrivateFolderName, fs::perms::owner_all, fs::perm_options::replace);
       },
       ""},
      {"open to others",
       [](const fs::path& g) {
         fs::create_directory(g / kHostPrivateFolderName);
         fs::permissions(g / kHostPrivateFolderName,
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::replace);
       },
       "is open to other users (mode 0750)"},
      {"a link to a private folder",
       [](const fs::path& g) {
         fs::create_directory(g / "elsewhere");
         fs::permissions(g / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(g / "elsewhere", g / kHostPrivateFolderName);
       },
       "is not a folder (a link or a file)"},
      {"a file", [](const fs::path& g) { std::ofstream(g / kHostPrivateFolderName) << "x"; },
       "is not a folder (a link or a file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto given = root / c.what;
    fs::create_directory(given);
    fs::permissions(given,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace);
    c.before(given);
    const unsigned insideBefore = hostFolderMode(given / kHostPrivateFolderName);
    std::string error;
    const auto folder = hostPrivateFolder(given, &error);
    EXPECT_EQ(hostFolderMode(given), 0755u);
    if (c.refused.empty()) {
      ASSERT_TRUE(folder) << error;
      EXPECT_EQ(*folder, given / kHostPrivateFolderName);
      EXPECT_EQ(hostFolderMode(*folder), 0700u);
    } else {
      EXPECT_FALSE(folder);
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
      EXPECT_EQ(hostFolderMode(given / kHostPrivateFolderName), insideBefore);  // left as it was
    }
  }
  std::string error;
  EXPECT_FALSE(hostPrivateFolder(root / "missing", &error));
  EXPECT_NE(error.find("cannot be made"), std::string::npos) << error;
}

// The program as a person runs it on a folder of theirs (a shared one with the sticky bit, as
// /tmp is, among them): its mode is the same afterwards, and the sandbox went into a private one.
TEST(HostFolder, AnExistingFoldersModeIsUnchangedAfterAHostHasRunInIt) {
  const auto root = platform::testing::tempDir();
  for (const unsigned mode : {0755u, 01777u, 0700u}) {
    SCOPED_TRACE(mode);
    const auto given = root / std::to_string(mode);
    fs::create_directory(given);
    fs::permissions(given, static_cast<fs::perms>(mode), fs::perm_options::replace);
    for (int run = 0; run < 2; ++run) {  // started again on the same folder
      const std::string line = std::string(TWYN_HOST_EXE) + " --folder '" + given.string() +
                               "' --login-port 1 --kyn-port 2 </dev/null >/dev/null 2>&1";
      const int raw = std::system(line.c_str());
      ASSERT_TRUE(WIFEXITED(raw));
      EXPECT_EQ(WEXITSTATUS(raw), 0);
      EXPECT_EQ(hostFolderMode(given), mode);
      EXPECT_EQ(hostFolderMode(given / kHostPrivateFolderName), 0700u);
    }
  }
  // A private folder there that others can read is refused, and left as it is.
  const auto shared = root / "shared";
  fs::create_directories(shared / kHostPrivateFolderName);
  fs::permissions(shared / kHostPrivateFolderName, static_cast<fs::perms>(0755), fs::perm_options::replace);
  const auto out = root / "refused.txt";
  const int raw = std::system((std::string(TWYN_HOST_EXE) + " --folder '" + shared.string() +
                               "' --login-port 1 --kyn-port 2 </dev/null >'" + out.string() + "' 2>&1")
                                  .c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream in(out);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(
      said.find("twyn_host: " + (shared / kHostPrivateFolderName).string() + " is open to other users (mode 0755)"),
      std::string::npos)
      << said;
  EXPECT_EQ(hostFolderMode(shared / kHostPrivateFolderName), 0755u);
}

}  // namespace
