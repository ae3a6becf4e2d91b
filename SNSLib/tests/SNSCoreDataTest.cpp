/*
 * Tests SNSCoreData, the shared stack that opens one SQLite file in Documents for an account or a
 * couple, and SLCoreDataManager, whose fetch and edit helpers work on the stack's current context.
 * SetUp resets the application, stack and console singletons and registers itemModel for the app
 * model, so each store opened here has an Item entity with uid, name and when. A store is chosen
 * only through setSQLiteFileName, which checks the name's shape, and switching names saves the old
 * context before opening the new file. Messages are logged to SLConsole, which the tests read
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/CoreData/SLCoreDataManager.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SLConsole.h"
#include "platform/data/EntityDescription.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

using platform::AttributeType;
using platform::Value;

namespace {

// The mismatch test relies on uid being Integer32 here.
void itemModel(platform::ManagedObjectModel& model) {
  auto& item = model.addEntity("Item");
  item.addAttribute("uid", AttributeType::Integer32);
  item.addAttribute("name", AttributeType::String);
  item.addAttribute("when", AttributeType::Date);
}

class SNSCoreDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Application::resetForTesting();
    SNSCoreData::resetForTesting();
    SLConsole::resetForTesting();
    SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, itemModel);
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  }
  // Resets KynLogger as well, so no logger state carries over between tests.
  void TearDown() override {
    SNSCoreData::resetForTesting();
    SLConsole::resetForTesting();
    KynLogger::resetForTesting();
    platform::Application::resetForTesting();
  }
  static std::filesystem::path docs(const std::string& name) {
    return std::filesystem::path(platform::Sandbox::documentsPath()) / name;
  }
  // Inserts into whatever context the stack currently has, so it must follow a successful
  // setSQLiteFileName.
  static std::shared_ptr<platform::ManagedObject> addItem(int uid, const std::string& name) {
    auto item = SLCoreDataManager::sharedInstance().createAndAddDataByEntityName("Item");
    item->setValue(Value(uid), "uid");
    item->setValue(Value(name), "name");
    return item;
  }
};

}  // namespace

// Names are built only from decimal account numbers. Empty, non-digit, signed, padded, path-like
// or 21-digit values give no name. A missing partner becomes the literal "(null)" part, but
// "(null)" as the first account is refused.
TEST_F(SNSCoreDataTest, StoreFileNamesOnlyFromDecimalAccountNumbers) {
  EXPECT_EQ(SNSCoreData::fileNameForCouple("10001", std::string("10002")), "Twynhome_10001_10002.sqlite");
  EXPECT_EQ(SNSCoreData::fileNameForCouple("10001", std::nullopt), "Twynhome_10001_(null).sqlite");
  EXPECT_EQ(SNSCoreData::fileNameForAccount("10001"), "Twynhome_10001.sqlite");
  for (const char* bad : {"", "12a", "../1", "1/2", "-5", " 1", "123456789012345678901"}) {
    EXPECT_FALSE(SNSCoreData::fileNameForAccount(bad)) << bad;
    EXPECT_FALSE(SNSCoreData::fileNameForCouple("1", std::string(bad))) << bad;
  }
  EXPECT_FALSE(SNSCoreData::fileNameForCouple("(null)", std::string("2")));

  auto stack = SNSCoreData::sharedCoreData();
  // Only the account or couple shape is accepted. Anything else, including a trailing "/.." or a
  // "(null)" first part, is refused and leaves no file name set.
  for (const char* bad : {"Twynhome_1_../../x.sqlite", "Twynhome_.sqlite", "Twynhome_1_2_3.sqlite", "other.sqlite",
                          "Twynhome_1_2.sqlite/..", "Twynhome_(null).sqlite"}) {
    EXPECT_FALSE(stack->setSQLiteFileName(bad)) << bad;
    EXPECT_FALSE(stack->databaseFileName().has_value());
  }
  EXPECT_TRUE(stack->setSQLiteFileName("Twynhome_1_(null).sqlite"));
}

// Without a file name, the stack hands out no context or results. The four calls before the check
// leave exactly three log lines, each with kNoFileNameMessage.
TEST_F(SNSCoreDataTest, WithoutAFileNameEveryOperationLogsAndAnswersNothing) {
  auto stack = SNSCoreData::sharedCoreData();
  EXPECT_FALSE(stack->context());
  EXPECT_FALSE(stack->objectsWithFetchRequest(platform::FetchRequest("Item")).has_value());
  EXPECT_FALSE(stack->objectWithEntityName("Item"));
  stack->save();
  auto logs = SLConsole::allLogs();
  ASSERT_EQ(logs.size(), 3u);
  for (const auto& entry : logs) EXPECT_EQ(entry.message, SNSCoreData::kNoFileNameMessage);
  EXPECT_TRUE(SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0).empty());
}

TEST_F(SNSCoreDataTest, SwitchSavesClosesAndReopensByFileName) {
  auto stack = SNSCoreData::sharedCoreData();
  ASSERT_TRUE(stack->setSQLiteFileName(*SNSCoreData::fileNameForAccount("1")));
  auto first = stack->context();
  ASSERT_TRUE(first);
  // Undo registration is off in the opened context.
  EXPECT_FALSE(first->undoManager()->isUndoRegistrationEnabled());
  addItem(1, "alone");
  // The same name keeps the same context and its unsaved objects.
  ASSERT_TRUE(stack->setSQLiteFileName("Twynhome_1.sqlite"));
  EXPECT_EQ(stack->context(), first);
  EXPECT_TRUE(first->hasChanges());

  // Switching to the couple saves the pending change into the first file.
  ASSERT_TRUE(stack->setSQLiteFileName(*SNSCoreData::fileNameForCouple("1", std::string("2"))));
  EXPECT_TRUE(std::filesystem::exists(docs("Twynhome_1.sqlite")));
  auto couple = stack->context();
  ASSERT_TRUE(couple);
  EXPECT_NE(couple, first);
  EXPECT_TRUE(std::filesystem::exists(docs("Twynhome_1_2.sqlite")));
  // The new file starts empty; the object added to the first file is not carried over.
  EXPECT_TRUE(SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0).empty());
  addItem(2, "couple");
  stack->save();

  // The unpaired user's store is another file.
  first.reset();
  couple.reset();
  ASSERT_TRUE(stack->setSQLiteFileName(*SNSCoreData::fileNameForCouple("1", std::nullopt)));
  EXPECT_TRUE(SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0).empty());
  EXPECT_TRUE(std::filesystem::exists(docs("Twynhome_1_(null).sqlite")));

  // Back to each earlier file: its objects are there.
  ASSERT_TRUE(stack->setSQLiteFileName("Twynhome_1.sqlite"));
  auto alone = SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0]->valueForKey("name").string(), "alone");
  ASSERT_TRUE(stack->setSQLiteFileName("Twynhome_1_2.sqlite"));
  auto both = SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0);
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0]->valueForKey("name").string(), "couple");
}

TEST_F(SNSCoreDataTest, FetchHelpersByValueKind) {
  auto stack = SNSCoreData::sharedCoreData();
  ASSERT_TRUE(stack->setSQLiteFileName("Twynhome_7_8.sqlite"));
  auto& manager = SLCoreDataManager::sharedInstance();
  EXPECT_EQ(manager.nextUniqueIdWithEntityName("Item", "uid"), 0);
  // Uids 1 to 9 (five of them named "odd"), a second uid 7 and a dated uid 20 make 11 objects.
  for (int i = 1; i <= 9; ++i) addItem(i, i % 2 ? "odd" : "even");
  addItem(7, "seven again");
  auto when = platform::Date(1400000000.0);
  addItem(20, "dated")->setValue(Value(when), "when");
  manager.save();

  struct Case {
    const char* key;
    Value value;
    size_t expected;
  } cases[] = {
      {"uid", Value(7), 2},                    // a number compares by its int value
      {"uid", Value(7.9), 2},                  // ... so 7.9 is 7
      {"uid", Value(true), 1},                 // a boolean number is 1
      {"name", Value(std::string("odd")), 5},  // a text as it is
      {"when", Value(when), 1},                // a date as it is
      {"uid", Value::emptyArray(), 11},        // any other value: every object
      {"uid", Value(), 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manager.dataWithEntityName("Item", c.key, c.value).size(), c.expected)
        << c.key << " " << c.value.description();
  }
  // With two objects at uid 7, the lookup returns "seven again", the one added later.
  auto last = manager.dataWithUniqueIdKey("uid", Value(7), "Item");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->valueForKey("name").string(), "seven again");
  EXPECT_FALSE(manager.dataWithUniqueIdKey("uid", Value(99), "Item"));
  EXPECT_EQ(manager.dataToEditWithUniqueIdKey("uid", Value(7), "Item"), last);
  // When nothing matches, this inserts a new Item with its uid left null rather than set to the
  // requested value.
  auto fresh = manager.dataToEditWithUniqueIdKey("uid", Value(99), "Item");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->valueForKey("uid").isNull());
  manager.removeData(fresh);
  // The highest uid is 20, from the dated item, so the next id is 21; the removed blank object is
  // not counted.
  EXPECT_EQ(manager.nextUniqueIdWithEntityName("Item", "uid"), 21);

  // uid < 4, sorted on uid with false for ascending and a limit of 2, gives uids 3 and then 2.
  auto sorted =
      manager.dataWithPredicate(platform::Predicate::withFormat("uid < %d", {Value(4)}), "Item", "uid", false, 2);
  ASSERT_TRUE(sorted);
  ASSERT_EQ(sorted->size(), 2u);
  EXPECT_EQ((*sorted)[0]->valueForKey("uid").intValue(), 3);
  // A limit of 3 caps the count; 0, used everywhere else in these tests, returns every object.
  EXPECT_EQ(manager.allDataWithEntityName("Item", 3).size(), 3u);
  // An unknown key is an error kept in the manager, not a crash.
  EXPECT_FALSE(manager.dataWithPredicateString("nokey == 1", "Item", 0).has_value());
  EXPECT_TRUE(manager.lastError());

  // Every Item is deleted, and the save writes that to the file.
  manager.removeDataByEntityName("Item");
  manager.save();
  EXPECT_TRUE(manager.allDataWithEntityName("Item", 0).empty());
}

// A store written with uid as String cannot be opened by this model. setSQLiteFileName still
// accepts the name, but the stack keeps no context and shows one alert. The exit handler runs only
// when the alert's button is tapped, so the test counts exits instead of quitting.
TEST_F(SNSCoreDataTest, ModelMismatchShowsTheAlertAndExitsInOrder) {
  // A file written by a model whose "uid" was text cannot be opened by this model.
  {
    auto old = std::make_shared<platform::ManagedObjectModel>();
    auto& item = old->addEntity("Item");
    item.addAttribute("uid", AttributeType::String);
    ASSERT_TRUE(old->validate());
    // The scope ends and releases the old model's store before the stack opens the same file.
    ASSERT_TRUE(platform::PersistentStore::open(docs("Twynhome_3_4.sqlite"), old));
  }
  int exits = 0;
  SNSCoreData::setExitHandler([&] { ++exits; });
  auto stack = SNSCoreData::sharedCoreData();
  ASSERT_TRUE(stack->setSQLiteFileName("Twynhome_3_4.sqlite"));
  EXPECT_FALSE(stack->context());
  auto alert = stack->mismatchAlert();
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->title(), "错误");
  EXPECT_EQ(alert->message(), "CoreData 数据模型不匹配，需要卸载应用后重新安装。");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "退出应用");
  // The app runs on with nothing persisted, and no second alert.
  EXPECT_FALSE(stack->context());
  EXPECT_EQ(stack->mismatchAlert(), alert);
  EXPECT_TRUE(SLCoreDataManager::sharedInstance().allDataWithEntityName("Item", 0).empty());
  alert->tapButtonAtIndex(0);
  EXPECT_EQ(exits, 1);
}
