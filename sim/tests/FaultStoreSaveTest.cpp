// A's app is killed (SIGKILL) in the middle of a store save, right before the save commits: once
// while a love record with two pictures is saved, once while an anniversary edit the server took is
// saved. Each time the store file the dead app left opens whole and holds the state of the last
// save that committed (no record without its pictures, no picture without its record, the
// anniversary's old name), and the app started again on its folder opens it and shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/SqliteDatabase.h"
#include "platform/data/SqliteStatement.h"
#include "sim/tests/FaultSession.h"

namespace {

using platform::Value;

// The store files under a host's folder: SQLite files with the love records' table.
std::vector<std::filesystem::path> storeFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    char head[16] = {};
    std::ifstream(it->path(), std::ios::binary).read(head, sizeof head);
    if (std::string(head, sizeof head) != std::string("SQLite format 3\0", 16)) continue;
    out.push_back(it->path());
  }
  return out;
}

struct StoreContents {
  bool whole = false;
  std::vector<std::string> records;  // contentInfo, oldest first
  std::vector<int64_t> picturesPerRecord;
  int64_t detachedPictures = -1;
  std::vector<std::string> anniversaries;
};

std::vector<std::vector<std::string>> rows(platform::SqliteDatabase& db, const std::string& sql, int columns) {
  std::vector<std::vector<std::string>> out;
  platform::DataError error;
  auto statement = db.statement(sql, &error);
  if (!statement) return out;
  while (statement->step() == platform::SqliteStatement::Step::Row) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back(statement->isNull(c) ? std::string() : statement->textAt(c));
    out.push_back(std::move(row));
  }
  statement->reset();
  return out;
}

// What the store the dead host left holds, read as the app's next start reads it.
StoreContents readStore(const std::filesystem::path& hostFolder) {
  StoreContents contents;
  for (const auto& file : storeFiles(hostFolder)) {
    platform::DataError error;
    auto db = platform::SqliteDatabase::open(file, &error);
    if (!db) continue;
    if (rows(*db, "SELECT name FROM sqlite_master WHERE name = 'THLoveRecord'", 1).empty()) continue;
    auto check = rows(*db, "PRAGMA integrity_check", 1);
    contents.whole = check.size() == 1 && check[0][0] == "ok";
    for (const auto& r :
         rows(*db,
              "SELECT r.contentInfo, (SELECT count(*) FROM \"THRecordImageInfoData\" i WHERE i.loveRecord "
              "= r._pk) FROM \"THLoveRecord\" r ORDER BY r._pk",
              2)) {
      contents.records.push_back(r[0]);
      contents.picturesPerRecord.push_back(std::stoll(r[1]));
    }
    auto detached = rows(*db,
                         "SELECT count(*) FROM \"THRecordImageInfoData\" i WHERE i.loveRecord IS NULL OR NOT EXISTS "
                         "(SELECT 1 FROM \"THLoveRecord\" r WHERE r._pk = i.loveRecord)",
                         1);
    contents.detachedPictures = detached.empty() ? -1 : std::stoll(detached[0][0]);
    for (const auto& r : rows(*db, "SELECT name FROM \"THAnniversaryData\" ORDER BY _pk", 1))
      contents.anniversaries.push_back(r[0]);
  }
  return contents;
}

bool mentions(const std::vector<std::string>& texts, const std::string& text) {
  for (const auto& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// The host dies at its next commit: the step that reaches it reports the crash, with the host's
// own line in its log.
::testing::AssertionResult killedAtCommit(FaultSession& session, const std::string& steps) {
  auto played = session.play(steps);
  if (played) return ::testing::AssertionFailure() << "the host lived through the save";
  if (!session.harness().host("A")->gone()) return ::testing::AssertionFailure() << "A is still running";
  const auto log = session.harness().folder() / "A.log";
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.find("killed at a store commit on purpose") == std::string::npos)
    return ::testing::AssertionFailure() << "A died elsewhere:\n" << played.message();
  return ::testing::AssertionSuccess();
}

// The record is sent when the devserver's timeline holds it and A has written the answer: A's
// clock moves half a second at a time (the queue looks for its pictures' files on the clock) until
// then. A tip that says so comes and goes with the clock, so it is not what is waited for.
::testing::AssertionResult recordSent(FaultSession& session, const std::string& text) {
  for (int round = 0; round < 120; ++round) {
    if (auto played = session.play("A advance seconds=0.5\nA idle"); !played) return played;
    const Value timeline = session.ask(
        "server",
        R"({"cmd":"cgi","uin":10001,"cgi":"twyn_share_getbyhouse","params":{"cmd":"3","num":"20","begints":"0","endts":"4102444800"}})");
    if (platform::Json::write(timeline).value_or("").find(text) == std::string::npos) continue;
    // The answer is in: let the queue write it down.
    return session.play("A idle\nA advance seconds=3\nA idle");
  }
  return ::testing::AssertionFailure() << "\"" << text << "\" never reached the server";
}

const std::string kPhotoRecord =
    "A tap text=添加\nA advance seconds=1\nA tap text=传照片\nA advance seconds=1\n"
    "A sheet_button title=手机相册选择\nA advance seconds=1\nA pick index=0\nA advance seconds=1\nA pick index=1\n"
    "A advance seconds=1\nA idle\nA advance seconds=3\nA idle\nA wait class=SLTipView gone=true limit_ms=10000\n"
    "A tap text=完成\nA advance seconds=1\nA wait state=screen equals=newRecord limit_ms=20000\n";

TEST(FaultStoreSave, AHostKilledWhileSavingFindsItsLastSavedStoreWhole) {
  FaultSession session(true);
  ASSERT_TRUE(session.play("hosts add name=A\n" + FaultSession::logIn("A", "10001") + "A photo file=" +
                           fixturePicture("large.png") + "\nA photo file=" + fixturePicture("small.png") +
                           "\nA open identifier=record\nA wait state=screen equals=record limit_ms=20000\n"
                           "A advance seconds=2\nA idle\n" +
                           kPhotoRecord +
                           "A type class=TextView value=海边两张\nA tap text=发送\n"
                           "A wait state=screen equals=record limit_ms=20000"));
  ASSERT_TRUE(recordSent(session, "海边两张"));

  // 1. The next record with its two pictures: killed as its save commits.
  ASSERT_TRUE(session.play(kPhotoRecord + "A type class=TextView value=山顶两张\nA kill_at_commit after=0"));
  ASSERT_TRUE(killedAtCommit(session,
                             "A tap text=发送\nA advance seconds=1\nA idle\nA advance seconds=1\nA idle\n"
                             "A advance seconds=1\nA idle"));
  auto store = readStore(session.harness().folder() / "A");
  EXPECT_TRUE(store.whole);
  ASSERT_TRUE(mentions(store.records, "海边两张"));
  for (size_t i = 0; i < store.records.size(); ++i) {
    SCOPED_TRACE(store.records[i]);
    EXPECT_EQ(store.picturesPerRecord[i], 2) << "a record without its two pictures";
  }
  EXPECT_EQ(store.detachedPictures, 0);

  // Started again, the app signs in with the account it kept, opens the store and shows the sent
  // record; the timeline goes on.
  ASSERT_TRUE(session.play("hosts restart name=A\nA advance seconds=1"));
  ASSERT_TRUE(
      session.play("A wait state=screen equals=home limit_ms=20000\nA open identifier=record\n"
                   "A wait state=screen equals=record limit_ms=20000\nA advance seconds=2\nA idle\n"
                   "A wait text=海边两张 limit_ms=20000"));

  // 2. An anniversary, then its edit: the server takes the new name, the app dies saving it.
  ASSERT_TRUE(
      session.play("A open identifier=home\nA wait state=screen equals=home limit_ms=20000\n"
                   "A tap text=纪念日\nA wait state=screen equals=anniversaryList limit_ms=20000\n"
                   "A wait text=推荐纪念日 limit_ms=20000\nA tap text=添加\n"
                   "A wait state=screen equals=anniversaryEdit limit_ms=20000\nA advance seconds=1\n"
                   "A type class=TextField value=第一次旅行\nA tap text=公历\nA advance seconds=1\n"
                   "A spin class=DatePicker days=1\nA tap text=保存\n"
                   "A wait state=screen equals=anniversaryList limit_ms=20000\nA advance seconds=1\n"
                   "A wait text=第一次旅行 limit_ms=20000\nA tap text=第一次旅行\n"
                   "A wait state=screen equals=anniversaryDetail limit_ms=20000\nA advance seconds=1\n"
                   "A wait text=编辑 limit_ms=20000\nA tap text=编辑\nA wait state=screen equals=anniversaryEdit "
                   "limit_ms=20000\nA advance seconds=1\n"
                   "A type class=TextField value=去海边\nA kill_at_commit after=0"));
  ASSERT_TRUE(killedAtCommit(session,
                             "A tap text=保存\nA advance seconds=1\nA idle\n"
                             "A wait state=screen equals=anniversaryDetail limit_ms=20000"));
  store = readStore(session.harness().folder() / "A");
  EXPECT_TRUE(store.whole);
  EXPECT_TRUE(mentions(store.records, "海边两张"));
  EXPECT_EQ(store.detachedPictures, 0);
  // The last saved name; the edit's never committed.
  EXPECT_EQ(std::count(store.anniversaries.begin(), store.anniversaries.end(), "第一次旅行"), 1);
  EXPECT_FALSE(mentions(store.anniversaries, "去海边"));

  // Started again, the list opens from the store and shows the anniversary (the sync then brings
  // the name the server took: the edit typed "去海边" over the old name).
  ASSERT_TRUE(
      session.play("hosts restart name=A\nA advance seconds=1\n"
                   "A wait state=screen equals=home limit_ms=20000\nA tap text=纪念日\n"
                   "A wait state=screen equals=anniversaryList limit_ms=20000\nA advance seconds=1\nA idle"));
  const Value texts = session.ask("A", R"({"cmd":"state","name":"texts"})");
  bool listed = false;
  for (const auto& t : texts.array()) listed = listed || t.string() == "第一次旅行" || t.string() == "去海边";
  EXPECT_TRUE(listed) << platform::Json::write(texts).value_or("");
}

}  // namespace
