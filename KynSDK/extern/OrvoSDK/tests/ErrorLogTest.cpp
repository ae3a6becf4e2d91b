/*
 * Tests the error log. It keeps lines in memory and, on every tenth line, appends them as one
 * deflated batch to a file for the current day. That file's name is the Base64 of the day text, in
 * a cache directory. The tests check the buffering, each line's prefix and its 512-character cut,
 * the per-file size limit and the next day's fresh file, and the removal of files older than seven
 * days when a log is created. They also cover concurrent writers, damaged files and the uin
 * stamped on lines. An external Python script inflates files independently, so the SDK's own
 * reader is checked against a second decoder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"

namespace {

constexpr double kNewYear2014Noon = 1388577600.0;  // 2014-01-01 12:00:00 UTC
constexpr double kDay = 86400.0;

// The day's file lies in the log directory, under the Base64 of its day text, so "20140101" maps
// to "MjAxNDAxMDE=".
std::string dayFilePath(const std::string& day) {
  return ErrorLogReport::_dirPath() + "/" + ErrorLogReport::_dayByBase64(day);
}

// The batches of a day file as Python's zlib reads them; none when Python or the file fails.
std::optional<std::vector<std::string>> batchesByPython(const std::string& path) {
  // The script and the file path are passed in single quotes. A nonzero exit status, output that
  // is not JSON, or JSON that is not an array all yield no result instead of a partial list.
  std::string script = (platform::testing::sourceDir() / "KynSDK/extern/OrvoSDK/tests/data/inflate_log.py").string();
  std::string command = "python3 '" + script + "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  auto value = platform::Json::parse(out);
  if (!value || !value->isArray()) return std::nullopt;
  std::vector<std::string> batches;
  for (const auto& batch : value->array()) batches.push_back(batch.string());
  return batches;
}

// A trailing line break does not produce an empty final line, so "a\nb\n" gives two lines. Empty
// lines between breaks are kept.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The manual clock pins the day, and with it the file name. The shared log is routed to ORVO_LOG
// as its sink, so macro lines reach the file.
TEST(OrvoErrorLog, NineLinesStayBufferedTheTenthWritesOneBatch) {
  platform::ManualClockScope clock(kNewYear2014Noon);
  auto log = ErrorLogReport::singleton();
  OrvoLog::setErrorLogSink(log);

  // Lines of 1 January 2014 go to the Base64 name of "20140101".
  EXPECT_EQ(ErrorLogReport::_curDay(), "20140101");
  EXPECT_EQ(ErrorLogReport::_dayByBase64("20140101"), "MjAxNDAxMDE=");
  std::string path = dayFilePath("20140101");
  EXPECT_TRUE(path.ends_with("/Library/Caches/OrvoCache/MjAxNDAxMDE="));

  // Nine lines stay in the buffer, so no file exists yet.
  for (int i = 1; i <= 9; ++i) ORVO_LOG(3, "line {}", i);
  EXPECT_FALSE(platform::FileManager::fileExists(path));
  EXPECT_EQ(log->logArray_().size(), 9u);

  // The tenth line flushes all ten lines together and empties the buffer.
  ORVO_LOG(3, "line {}", 10);
  EXPECT_TRUE(log->logArray_().empty());
  ASSERT_TRUE(platform::FileManager::fileExists(path));

  auto batches = batchesByPython(path);
  ASSERT_TRUE(batches) << "python3 could not read " << path;
  ASSERT_EQ(batches->size(), 1u);
  auto lines = splitLines((*batches)[0]);
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(lines[i].starts_with("[2014-01-01 12:00:00.000][")) << lines[i];
    // The uin is right-aligned in ten columns; 0 means no uin is set.
    EXPECT_TRUE(lines[i].ends_with("[         0] line " + std::to_string(i + 1))) << lines[i];
  }
  // Each line in a batch ends with its own line break, including the last one.
  EXPECT_TRUE((*batches)[0].ends_with("\n"));

  // The SDK's own reader agrees.
  auto read = log->readLog();
  // The SDK's reader must return the same batch list as the Python inflate.
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *batches);
}

TEST(OrvoErrorLog, LongLinesAreCutTo512CharactersAndTheWholeBatchIsKept) {
  platform::ManualClockScope clock(kNewYear2014Noon);
  ErrorLogReport log;
  const std::string han = "爱";   // one UTF-16 unit, three bytes
  const std::string heart = "💗";  // two UTF-16 units, four bytes
  // Lengths are counted in UTF-16 units, including the appended line break. 599 'a' plus the break
  // makes 600, so the line is cut to 512 'a' with no break. 511 'b' plus the break is exactly 512
  // and is kept whole. 600 three-byte characters become 512 of them. For "x" plus 300 two-unit
  // characters, 1 + 2 × 255 = 511, and one more would reach 513, so 255 are kept.
  struct Case {
    std::string line;
    std::string stored;
  } cases[] = {
      {std::string(599, 'a'), std::string(512, 'a')},  // with its line break 600 characters
      {std::string(511, 'b'), std::string(511, 'b') + "\n"},
      {[&] {
         std::string s;
         for (int i = 0; i < 600; ++i) s += han;
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 512; ++i) s += han;
         return s;
       }()},
      // A pair that would straddle the limit is left out whole.
      {"x" +
           [&] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += heart;
             return s;
           }(),
       "x" +
           [&] {
             std::string s;
             for (int i = 0; i < 255; ++i) s += heart;
             return s;
           }()},
  };
  std::string expected;
  // The ten lines cycle through cases 0..3, 0..3, 0..1. That stores 2 × (512 + 512 + 1536 + 1021)
  // + 512 + 512 = 8186 bytes, all of it in one batch.
  for (int i = 0; i < 10; ++i) {
    const Case& c = cases[i % 4];
    EXPECT_EQ(log.writeLog(c.line), 0);
    expected += c.stored;
  }
  // More than 5120 bytes of text: all of it is in the one batch.
  EXPECT_GT(expected.size(), 5120u);
  auto batches = log.readLog();
  ASSERT_TRUE(batches);
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ((*batches)[0], expected);
}

TEST(OrvoErrorLog, FullDayFileTakesOneMoreBatchThenRefusesUntilTheNextDay) {
  platform::ManualClockScope clock(kNewYear2014Noon);
  ErrorLogReport log;
  std::string path =
      ErrorLogReport::_filePathWithDirName(ErrorLogReport::_dirPath(), ErrorLogReport::_dayByBase64("20140101"));
  // The day file is pre-filled up to exactly the size limit, with zero bytes.
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::Data(ErrorLogReport::kMaxFileSize, 0)));

  // A file at the limit still takes one more batch. The ten lines flush past the limit, and both
  // size flags are set.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(log.writeLog("over " + std::to_string(i)), 0);
  auto size = platform::FileManager::attributesOfItem(path)->size;
  EXPECT_GT(size, ErrorLogReport::kMaxFileSize);
  EXPECT_TRUE(log.bOutOfSize_());
  EXPECT_TRUE(log.bOutOfSizeAndHadSync_());

  // Once over the limit, each line is refused with -106, nothing is buffered, and the file size
  // stays fixed.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(log.writeLog("dropped"), -106);
  EXPECT_TRUE(log.logArray_().empty());
  EXPECT_EQ(platform::FileManager::attributesOfItem(path)->size, size);

  // Lines already buffered when the file is over its limit stay buffered.
  log.setLogArray_({"kept\n"});
  // A sync with lines already buffered fails with -177 and keeps those lines in memory.
  EXPECT_EQ(log.syncLog(), -177);
  EXPECT_EQ(log.logArray_().size(), 1u);
  log.setLogArray_({});

  // The next day has a file of its own and takes lines again.
  clock->setWallTime(kNewYear2014Noon + kDay);
  // Moving the clock a day ahead selects the file for "20140102", which takes lines normally,
  // while the full file stays as it was.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(log.writeLog("next day"), 0);
  auto nextDay = platform::FileManager::attributesOfItem(dayFilePath("20140102"));
  ASSERT_TRUE(nextDay);
  EXPECT_GT(nextDay->size, 4u);
  EXPECT_EQ(platform::FileManager::attributesOfItem(path)->size, size);
}

TEST(OrvoErrorLog, FilesOlderThanSevenDaysAreDeletedWhenTheLogIsCreated) {
  // The manual clock starts at real time, so the test file's timestamp and the clock agree.
  platform::ManualClockScope clock(platform::RealClock().wallNow());
  std::string dir = ErrorLogReport::_dirPath();
  std::string old = ErrorLogReport::_filePathWithDirName(dir, "MjAxNDAxMDE=");
  ASSERT_TRUE(platform::FileManager::writeAtomically(old, platform::dataFromString("x")));
  ASSERT_TRUE(platform::FileManager::createDirectory(dir + "/folder"));

  // The file's name stands for a day in 2014, yet it survives a log created six days later. Its
  // age is therefore taken from the file, not from its name.
  clock->advanceSeconds(6 * kDay);
  { ErrorLogReport log; }
  EXPECT_TRUE(platform::FileManager::fileExists(old));

  // At eight days, creating a log deletes the file but leaves the subdirectory.
  clock->advanceSeconds(2 * kDay);
  { ErrorLogReport log; }
  EXPECT_FALSE(platform::FileManager::fileExists(old));
  EXPECT_TRUE(platform::FileManager::fileExists(dir + "/folder"));
}

TEST(OrvoErrorLog, LinesFromManyThreadsAreAllKeptWhole) {
  auto log = std::make_shared<ErrorLogReport>();
  constexpr int kThreads = 4;
  constexpr int kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log->writeLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(log->syncLog(), 0);

  auto batches = log->readLog();
  ASSERT_TRUE(batches);
  std::multiset<std::string> seen;
  for (const auto& batch : *batches) {
    for (auto& line : splitLines(batch)) seen.insert(line);
  }
  // Four threads write 250 lines each, 1000 in all, and a multiple of ten. The multiset must hold
  // every line exactly once, so no line was lost, duplicated or interleaved with another.
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)), 1u);
    }
  }
}

TEST(OrvoErrorLog, ReadingMissingOrDamagedFiles) {
  platform::ManualClockScope clock(kNewYear2014Noon);
  ErrorLogReport log;
  // With no day file, the read yields no result, and a sync with an empty buffer writes nothing.
  EXPECT_FALSE(log.readLog());
  EXPECT_EQ(log.syncLog(), 0);  // nothing buffered: nothing written
  EXPECT_FALSE(platform::FileManager::fileExists(dayFilePath("20140101")));

  for (int i = 0; i < 10; ++i) log.writeLog("good");
  std::string path = dayFilePath("20140101");
  auto content = *platform::FileManager::contentsAtPath(path);
  // A batch that does not inflate is left out; one that runs past the end ends the list.
  platform::Data damaged = {0, 0, 0, 3, 'b', 'a', 'd'};
  // The damaged file starts with a record of length 3 whose bytes are not deflate data, and the
  // reader skips that record. After the good batch comes a record claiming 256 bytes with only one
  // present, which ends the list. Only the good ten-line batch remains.
  platform::append(damaged, content);
  platform::append(damaged, platform::Data{0, 0, 1, 0, 'x'});
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, damaged));
  auto batches = log.readLog();
  ASSERT_TRUE(batches);
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ(splitLines((*batches)[0]).size(), 10u);
}

// Serves user info from an in-memory ticket dictionary, returning null for an account that is not
// in it.
struct FakeAccounts : OrvoSdkAccounts {
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const override {
    auto found = sigs.find(account);
    return found == sigs.end() ? nullptr : found->second->userInfo();
  }
  MemUserAppidSig::SigDictionary sdkSigDictionary() const override { return sigs; }
  MemUserAppidSig::SigDictionary sigs;
};

TEST(OrvoErrorLog, StampedUinComesFromTheFirstAccountOrTheFacade) {
  ErrorLogReport log;
  struct Case {
    std::string account;
    uint32_t uin;
  } cases[] = {{"12345", 12345}, {"3000000000", 3000000000u}, {"lover@example.com", 0}, {"-5", 0}, {"99999999999", 0}};
  // Only an all-digit account that fits in 32 bits gives a uin. 3000000000 fits, while 99999999999
  // exceeds 4294967295 and gives 0, as do a sign or letters.
  for (const auto& c : cases) {
    log.setUin_(0);
    log.setUserAccount(c.account);
    EXPECT_EQ(log.uin_(), c.uin) << c.account;
    EXPECT_EQ(log.userAccount(), c.account);
  }

  // Once a uin is set, a later numeric account does not replace it, although the stored account
  // text changes.
  log.setUin_(0);
  log.setUserAccount("12345");
  log.setUserAccount("67890");
  EXPECT_EQ(log.uin_(), 12345u);

  // The facade knows the account's real uin (a name account here).
  auto accounts = std::make_shared<FakeAccounts>();
  auto user = MemUserAppidSig::initWithBasicInfo(0, 0, 0);
  user->setUserUin(424242);
  accounts->sigs["lover"] = user;
  log.setUserAccount("lover");
  // Setting the facade takes the uin from the facade's user info for the current account. This
  // replaces the 12345 stamped earlier.
  log.setOrvoSdk(accounts);
  EXPECT_EQ(log.uin_(), 424242u);
  EXPECT_EQ(log.orvoSdk(), accounts);
}

}  // namespace
