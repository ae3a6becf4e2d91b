/*
 * Exercises UserDefaults through the shared instance from standardUserDefaults() and through
 * instances made by create(path). The first test covers the typed getters: which stored kinds each
 * getter converts, when it falls back to the default passed, and how values a property list cannot
 * hold are refused. The second test saves with synchronize(), reads the file back with
 * PropertyList, and calls resetForTesting() so the next standardUserDefaults() loads from disk. It
 * then polls for a save made without synchronize(). The third test hands an unreadable file to
 * create().
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform;

TEST(UserDefaults, TypedGettersFallBackToDefaults) {
  auto& d = UserDefaults::standardUserDefaults();
  d.setBool(true, "flag");
  d.setInteger(-42, "count");
  d.setDouble(2.5, "ratio");
  d.setObject("YES", "textFlag");
  d.setObject("17", "textNumber");
  d.setObject(Data{1, 2}, "blob");
  Value list = Value::emptyArray();
  list.push("a");
  d.setObject(list, "list");

  EXPECT_TRUE(d.boolForKey("flag"));
  EXPECT_TRUE(d.boolForKey("textFlag"));
  EXPECT_TRUE(d.boolForKey("missing", true));
  EXPECT_EQ(d.integerForKey("count"), -42);
  EXPECT_EQ(d.integerForKey("textNumber"), 17);
  EXPECT_EQ(d.integerForKey("missing", 9), 9);
  // An array is not turned into an integer, so the getter returns the default passed, 9.
  EXPECT_EQ(d.integerForKey("list", 9), 9);  // does not convert
  EXPECT_EQ(d.doubleForKey("ratio"), 2.5);
  EXPECT_EQ(d.stringForKey("count"), "-42");
  EXPECT_EQ(d.stringForKey("list"), std::nullopt);
  EXPECT_EQ(d.dataForKey("blob"), (Data{1, 2}));
  EXPECT_EQ(d.arrayForKey("list").size(), 1u);
  EXPECT_TRUE(d.dictionaryForKey("list").isNull());
  EXPECT_TRUE(d.objectForKey("missing").isNull());

  // Values a property list cannot hold are refused without change; null removes.
  Value withNull = Value::emptyArray();
  withNull.push(Value());
  // An array holding a null element cannot go into a property list, so setObject returns false and
  // the one-element list stored earlier stays.
  EXPECT_FALSE(d.setObject(withNull, "list"));
  EXPECT_EQ(d.arrayForKey("list").size(), 1u);
  EXPECT_TRUE(d.setObject(Value(), "list"));
  EXPECT_TRUE(d.objectForKey("list").isNull());
  d.removeObjectForKey("count");
  EXPECT_EQ(d.integerForKey("count", 5), 5);
}

TEST(UserDefaults, PersistsInThePreferencesFolderAndRereads) {
  auto& d = UserDefaults::standardUserDefaults();
  std::string path = Sandbox::libraryPath() + "/Preferences/" + UserDefaults::kStandardFileName;
  EXPECT_EQ(d.path(), path);
  d.setObject("小屋", "name");
  d.setInteger(1767225600, "newnextts");
  ASSERT_TRUE(d.synchronize());
  auto onDisk = PropertyList::readFromFile(path);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ((*onDisk)["name"].string(), "小屋");

  // A fresh instance (the next launch) reads what was saved.
  UserDefaults::resetForTesting();
  auto& again = UserDefaults::standardUserDefaults();
  EXPECT_EQ(again.stringForKey("name"), "小屋");
  EXPECT_EQ(again.integerForKey("newnextts"), 1767225600);

  // Changes are saved in the background without synchronize.
  again.setInteger(7, "later");
  auto saved = [&] {
    auto v = PropertyList::readFromFile(path);
    return v && (*v)["later"].intValue() == 7;
  };
  // Polls the file every 5 ms and gives up after 2000 tries (about 10 seconds), since the
  // background save gives no signal here.
  for (int i = 0; i < 2000 && !saved(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(saved());
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideAndDefaultsStartEmpty) {
  std::string path = Sandbox::documentsPath() + "/defaults.plist";
  ASSERT_TRUE(FileManager::writeInPlace(path, dataFromString("garbage")));
  auto d = UserDefaults::create(path);
  EXPECT_TRUE(d->dictionaryRepresentation().empty());
  // The unreadable bytes are kept at the path with ".corrupt" appended, and the instance starts
  // with no entries.
  EXPECT_EQ(FileManager::contentsAtPath(path + ".corrupt"), dataFromString("garbage"));
  d->setBool(true, "x");
  ASSERT_TRUE(d->synchronize());
  EXPECT_TRUE(UserDefaults::create(path)->boolForKey("x"));
}
