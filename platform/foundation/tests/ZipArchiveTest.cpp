/*
 * Builds zip archives with minizip, setting each entry's Unix mode, then checks ZipArchive::list
 * and ZipArchive::extract against them. The tests cover the entry metadata of a good archive and
 * the refusal of entries that lead out of the target folder or are not plain files or folders.
 * They also cover links already present in the target, the count and size limits in ZipLimits, and
 * the single kCorrupt error for damaged input. The fixture rebuilds an empty tree under the
 * sandbox's temporary folder before each test, with the archive one level above the output folder.
 */
#include "platform/foundation/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Item {
  std::string name;
  std::string body;
  // Octal st_mode bits: 0100000 marks a regular file and 0644 its permissions.
  unsigned unixMode = 0100644;  // regular file
};

// Writes a zip "made by Unix", so each entry carries its file type in the external attributes.
void writeZip(const std::string& path, const std::vector<Item>& items) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zip);
  for (const auto& item : items) {
    zip_fileinfo info{};
    // A Unix mode sits in the high 16 bits of a zip entry's external attributes.
    info.external_fa = static_cast<uLong>(item.unixMode) << 16;
    // Raw deflate (negative window bits) at level 9; 0x031e is passed as the version-made-by value
    // that the comment above calls made by Unix.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                      -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0x031e, 0, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, item.body.data(), static_cast<unsigned>(item.body.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry under root that is not a directory, descending into subfolders.
size_t filesUnder(const fs::path& root) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) ++n;
  }
  return n;
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(Sandbox::tmpPath()) / "ziptest";
    // Each test starts from an empty tree, so files left by an earlier run cannot satisfy or break
    // the existence checks.
    fs::remove_all(root_);
    fs::create_directories(root_ / "work");
    // the archive sits in root/work; it extracts into root/work/out; "../x" from there would be root/work/x
    archive_ = (root_ / "work" / "a.zip").string();
    out_ = root_ / "work" / "out";
  }
  fs::path root_, out_;
  std::string archive_;
};

TEST_F(ZipArchiveTest, ListsAndExtractsAGoodArchive) {
  // A directory entry with mode 040755, a small file, and a 5000-byte file under a non-ASCII
  // folder; its repeated byte compresses well, which the size check below relies on.
  writeZip(archive_, {{"theme/", "", 040755}, {"theme/info.json", "{\"v\":1}"}, {"theme/图/背景.png", std::string(5000, 'p')}});
  // Preset to a failure, so the check below proves list() writes kNone on success.
  ZipError error = ZipError::kCorrupt;
  auto entries = ZipArchive::list(archive_, {}, &error);
  ASSERT_TRUE(entries);
  EXPECT_EQ(error, ZipError::kNone);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_TRUE((*entries)[0].isDirectory);
  EXPECT_EQ((*entries)[2].name, "theme/图/背景.png");
  EXPECT_EQ((*entries)[2].size, 5000u);
  EXPECT_LT((*entries)[2].compressedSize, 5000u);

  ASSERT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kNone);
  EXPECT_EQ(readFile(out_ / "theme/info.json"), "{\"v\":1}");
  EXPECT_EQ(readFile(out_ / "theme/图/背景.png"), std::string(5000, 'p'));
}

TEST_F(ZipArchiveTest, EntriesThatLeaveTheFolderWriteNothingAnywhere) {
  const std::string absolute = (root_ / "abs").string();
  // Each archive pairs a plain entry with one that leads out of out_ or is not a plain file or
  // folder. The second entries are: parent steps, an absolute path, a link whose body is its
  // target, mixed steps, a backslash, a drive prefix, and a fifo (mode 010644).
  const std::vector<std::vector<Item>> archives = {
      {{"ok.txt", "fine"}, {"../x", "escaped"}},
      {{"ok.txt", "fine"}, {absolute, "escaped"}},
      {{"ok.txt", "fine"}, {"link", "../../", 0120777}},  // a symbolic link to outside
      {{"ok.txt", "fine"}, {"a/../../x", "escaped"}},
      {{"ok.txt", "fine"}, {"..\\x", "escaped"}},
      {{"ok.txt", "fine"}, {"C:/x", "escaped"}},
      {{"ok.txt", "fine"}, {"fifo", "", 010644}},
  };
  for (const auto& items : archives) {
    SCOPED_TRACE(items[1].name);
    fs::remove(archive_);
    writeZip(archive_, items);
    ZipError error = ZipError::kNone;
    EXPECT_FALSE(ZipArchive::list(archive_, {}, &error));
    EXPECT_EQ(error, ZipError::kUnsafeEntry);
    EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kUnsafeEntry);
    EXPECT_FALSE(fs::exists(root_ / "work" / "x"));
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(absolute));
    // ok.txt comes first in each archive, so an absent out_ shows that every entry is checked
    // before anything is created.
    EXPECT_FALSE(fs::exists(out_));  // the whole archive is refused before anything is written
  }
  // Dots inside names, a leading "./" and a doubled slash are accepted; ".." is judged per path
  // component, as "a..b/..c" shows.
  for (std::string name : {"a/./b", "./a", "a//b", "a..b/..c"}) EXPECT_TRUE(ZipArchive::isSafeEntryName(name)) << name;
  // Rejected: the empty name, a bare root, a lone dot or "./", a leading backslash, and a final
  // ".." component.
  for (std::string name : {"", "/", ".", "./", "\\a", "a/.."}) EXPECT_FALSE(ZipArchive::isSafeEntryName(name)) << name;
}

TEST_F(ZipArchiveTest, ALinkAlreadyInTheFolderIsNotFollowed) {
  fs::create_directories(out_);
  fs::create_directories(root_ / "elsewhere");
  // Links already inside out_, one to a folder and one to a file, both pointing into
  // root/elsewhere.
  fs::create_directory_symlink(root_ / "elsewhere", out_ / "dir");
  fs::create_symlink(root_ / "elsewhere" / "f", out_ / "f");
  writeZip(archive_, {{"dir/x", "through a link"}});
  // Writing through either link gives kWriteFailed, and filesUnder confirms that nothing reached
  // the link targets.
  EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kWriteFailed);
  fs::remove(archive_);
  writeZip(archive_, {{"f", "through a link"}});
  EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kWriteFailed);
  EXPECT_EQ(filesUnder(root_ / "elsewhere"), 0u);
}

TEST_F(ZipArchiveTest, SizeAndCountLimits) {
  // Entry sizes 3000, 3000 and 1: three entries and 6001 uncompressed bytes in all.
  writeZip(archive_, {{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}, {"c", "c"}});
  // Three entries exceed maxEntries 2; a 3000-byte entry exceeds maxEntrySize 2999; a 6001-byte
  // total exceeds maxTotalSize 6000. A total equal to the limit passes, so each limit is
  // inclusive.
  struct Case {
    ZipLimits limits;
    ZipError expected;
  } cases[] = {
      {{}, ZipError::kNone},
      {{.maxEntries = 2}, ZipError::kTooManyEntries},
      {{.maxEntrySize = 2999}, ZipError::kTooLarge},
      {{.maxTotalSize = 6000}, ZipError::kTooLarge},
      {{.maxTotalSize = 6001}, ZipError::kNone},
  };
  for (const auto& c : cases) {
    ZipError error = ZipError::kCorrupt;
    ZipArchive::list(archive_, c.limits, &error);
    EXPECT_EQ(error, c.expected);
    // Clears out_, so the check after a refused case sees only what this extraction wrote.
    fs::remove_all(out_);
    EXPECT_EQ(ZipArchive::extract(archive_, out_.string(), c.limits), c.expected);
    if (c.expected != ZipError::kNone) {
      EXPECT_FALSE(fs::exists(out_));
    }
  }
}

TEST_F(ZipArchiveTest, CorruptArchivesGiveOneError) {
  // A path with no file gives kCannotOpen rather than kCorrupt.
  EXPECT_EQ(ZipArchive::extract((root_ / "missing.zip").string(), out_.string()), ZipError::kCannotOpen);

  { std::ofstream(archive_, std::ios::binary) << "this is not a zip archive at all"; }
  ZipError error = ZipError::kNone;
  EXPECT_FALSE(ZipArchive::list(archive_, {}, &error));
  EXPECT_EQ(error, ZipError::kCorrupt);
  EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kCorrupt);

  // a damaged body: the central directory reads, the entry's data does not
  fs::remove(archive_);
  std::string body;
  // A body of digit text, long enough to reach well past the bytes damaged below.
  for (int i = 0; i < 4000; ++i) body += std::to_string(i * 7919 % 1000);
  writeZip(archive_, {{"data.txt", body}});
  std::string bytes = readFile(archive_);
  // XOR-ing bytes 60 to 119 damages the entry near the start of the file, while the central
  // directory at the end stays intact.
  for (size_t i = 60; i < 120; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  { std::ofstream(archive_, std::ios::binary | std::ios::trunc) << bytes; }
  EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kCorrupt);
  // A failed entry leaves no partial file behind.
  EXPECT_FALSE(fs::exists(out_ / "data.txt"));

  // a cut archive
  { std::ofstream(archive_, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2); }
  EXPECT_EQ(ZipArchive::extract(archive_, out_.string()), ZipError::kCorrupt);
  EXPECT_STREQ(zipErrorText(ZipError::kCorrupt), "the archive is corrupt");
}

}  // namespace
}  // namespace platform
