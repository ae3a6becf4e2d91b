// Business configuration: the defaults of the bundle's "default_config.json", the server overlay
// with its merge rules and its archive, the request parameter, and the check against the
// devserver's CGI backend over the long connection.

#include <gtest/gtest.h>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Config/THBizConfigService.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"

namespace {

using platform::Value;

// Builds the {items, updateTime} entry that both the server overlay and the backend world hold
// under each configuration name.
Value thBizConfigEntry(Value items, Value stamp) {
  Value v = Value::emptyDictionary();
  v.set("items", std::move(items));
  v.set("updateTime", std::move(stamp));
  return v;
}

// Returns a null Value when the bundled bytes do not parse; DefaultsAndTheFirstRequestParameter
// asserts a dictionary before using it.
Value thBizConfigDefaultsFile() {
  auto path = platform::Sandbox::pathForResource("default_config.json");
  EXPECT_TRUE(path);
  auto bytes = platform::FileManager::contentsAtPath(*path);
  return platform::Json::parse(*bytes).value_or(Value());
}

std::string thBizConfigLog() {
  // Flushes first, so messages logged just before the call are in the searched text.
  KynLogger::instance()->flush();
  return KynLogger::instance()->curLogString();
}

// The existence of this file shows whether an update was saved.
std::string thBizConfigArchive() { return platform::Sandbox::documentsPath() + "/biz_config.dat"; }

class THBizConfigLoaderTest : public ::testing::Test {
 protected:
  // The loader is reset before and after each test, so overlay state loaded in one test does not
  // carry into the next.
  void SetUp() override { THBizConfigLoader::resetForTesting(); }
  void TearDown() override { THBizConfigLoader::resetForTesting(); }
};

TEST_F(THBizConfigLoaderTest, DefaultsAndTheFirstRequestParameter) {
  const Value defaults = thBizConfigDefaultsFile();
  ASSERT_TRUE(defaults.isDictionary());
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config"), defaults["Poke_Count_Config"]["items"]);
  // The bundled Poke_Period_Config items hold three elements; the loopback test relies on that
  // count.
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Period_Config").size(), 3u);
  EXPECT_EQ(THBizConfigLoader::getConfigUpdateTime("Poke_Period_Config"),
            defaults["Poke_Period_Config"]["updateTime"]);
  EXPECT_TRUE(THBizConfigLoader::getBizConfig("Unknown_Config").isNull());

  // A first launch reports exactly the names and stamps of the defaults.
  auto sent = platform::Json::parse(THBizConfigLoader::buildConfigTimestampArgDict());
  // On a first launch the parameter maps every default name to its default updateTime and nothing
  // else; expected is rebuilt from the file.
  ASSERT_TRUE(sent);
  Value expected = Value::emptyDictionary();
  for (const auto& [name, config] : defaults.dictionary()) expected.set(name, config["updateTime"]);
  EXPECT_EQ(*sent, expected);

  EXPECT_TRUE(THBizConfigLoader::getBizConfig("").isNull());
  // An empty name gives null and logs the message checked here.
  EXPECT_NE(thBizConfigLog().find("configName cannot be empty"), std::string::npos);
}

TEST_F(THBizConfigLoaderTest, MergeRulesAndTheArchive) {
  const Value defaults = thBizConfigDefaultsFile();
  // Only a stamp: nothing changes, nothing is saved or logged.
  Value stampOnly = Value::emptyDictionary();
  Value justStamp = Value::emptyDictionary();
  // An entry with a stamp but no items is not an update: updateServerConfig returns false and
  // nothing is written or logged.
  justStamp.set("updateTime", 5);
  stampOnly.set("Poke_Count_Config", justStamp);
  EXPECT_FALSE(THBizConfigLoader::updateServerConfig(stampOnly));
  EXPECT_FALSE(platform::FileManager::fileExists(thBizConfigArchive()));
  EXPECT_EQ(thBizConfigLog().find("Found updated server config"), std::string::npos);

  // A whole configuration replaces the default, and a name the defaults lack is taken too.
  Value items = Value::emptyDictionary();
  items.set("maxPerDay", 99);
  Value update = Value::emptyDictionary();
  update.set("Poke_Count_Config", thBizConfigEntry(items, 1500000000));
  update.set("Server_Only_Config", thBizConfigEntry("x", 1));
  // A value that is not an object is skipped, so the log counts only the two entry objects.
  update.set("Not_An_Object", "skipped");
  EXPECT_TRUE(THBizConfigLoader::updateServerConfig(update));
  EXPECT_TRUE(platform::FileManager::fileExists(thBizConfigArchive()));
  EXPECT_NE(thBizConfigLog().find("Save updated server config successfully. Now have 2 configs."), std::string::npos);
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config"), items);
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Server_Only_Config"), Value("x"));
  auto sent = platform::Json::parse(THBizConfigLoader::buildConfigTimestampArgDict());
  ASSERT_TRUE(sent);
  // The sent stamp follows the server copy, 1500000000, but a name missing from the defaults is
  // never reported.
  EXPECT_EQ((*sent)["Poke_Count_Config"], Value(1500000000));
  EXPECT_FALSE(sent->contains("Server_Only_Config"));

  // The next launch reads the overlay from its archive.
  THBizConfigLoader::resetForTesting();
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config"), items);

  // An empty object withdraws the server copy: the default applies again, also after a launch.
  Value withdraw = Value::emptyDictionary();
  withdraw.set("Poke_Count_Config", Value::emptyDictionary());
  // Withdrawing one name leaves the others, so Server_Only_Config survives both the withdrawal and
  // the relaunch.
  EXPECT_TRUE(THBizConfigLoader::updateServerConfig(withdraw));
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config"), defaults["Poke_Count_Config"]["items"]);
  THBizConfigLoader::resetForTesting();
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config"), defaults["Poke_Count_Config"]["items"]);
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Server_Only_Config"), Value("x"));
}

TEST_F(THBizConfigLoaderTest, BoundsOnWhatComesFromOutside) {
  // The overlay keeps at most kMaxConfigs configurations; further names are skipped.
  Value many = Value::emptyDictionary();
  // Numbering from 1000 keeps the names four digits wide while kMaxConfigs + 10 stays within four
  // digits, so key order matches index order. The name at index kMaxConfigs is the first one
  // expected to be skipped.
  for (size_t i = 0; i < THBizConfigLoader::kMaxConfigs + 10; ++i)
    many.set("Config_" + std::to_string(1000 + i), thBizConfigEntry(static_cast<int64_t>(i), 1));
  EXPECT_TRUE(THBizConfigLoader::updateServerConfig(many));
  EXPECT_FALSE(THBizConfigLoader::getBizConfig("Config_1000").isNull());
  EXPECT_TRUE(THBizConfigLoader::getBizConfig("Config_" + std::to_string(1000 + THBizConfigLoader::kMaxConfigs))
                  .isNull());
  // An archive larger than the bound, or one that does not decode, is treated as absent.
  THBizConfigLoader::resetForTesting();
  // The archive is one byte over kMaxFileBytes; the loader ignores it, and the defaults still
  // answer.
  ASSERT_TRUE(platform::FileManager::writeAtomically(thBizConfigArchive(),
                                                     platform::Data(THBizConfigLoader::kMaxFileBytes + 1, 'a')));
  EXPECT_TRUE(THBizConfigLoader::getBizConfig("Config_1000").isNull());
  EXPECT_FALSE(THBizConfigLoader::getBizConfig("Poke_Count_Config").isNull());
  THBizConfigLoader::resetForTesting();
  // Bytes that do not decode are treated the same way as an oversized archive.
  ASSERT_TRUE(platform::FileManager::writeAtomically(thBizConfigArchive(), platform::dataFromString("garbage")));
  EXPECT_FALSE(THBizConfigLoader::getBizConfig("Poke_Count_Config").isNull());
}

class THBizConfigLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  // The loader and service are reset after the loopback base is up, and before it is torn down, in
  // reverse order.
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THBizConfigLoader::resetForTesting();
    THBizConfigService::resetForTesting();
  }
  void TearDown() override {
    THBizConfigService::resetForTesting();
    THBizConfigLoader::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
};

TEST_F(THBizConfigLoopbackTest, TheServersNewerConfigurationReplacesTheDefault) {
  Value items = Value::emptyDictionary();
  items.set("maxPerDay", 7);
  backend->withWorld([&](CgiCoupleWorld& world) {
    world.bizConfigs["Poke_Count_Config"] = thBizConfigEntry(items, 1600000000);
    // The same stamp as the default: the answer carries only the stamp.
    world.bizConfigs["Poke_Period_Config"] =
        thBizConfigEntry("ignored", thBizConfigDefaultsFile()["Poke_Period_Config"]["updateTime"]);
    return 0;
  });
  // The call only starts the check; the result arrives asynchronously, so pump polls until the
  // overlay shows the server items.
  ASSERT_TRUE(THBizConfigService::sharedService()->updateBizConfig());
  ASSERT_TRUE(pump([&] { return THBizConfigLoader::getBizConfig("Poke_Count_Config") == items; }));
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Period_Config").size(), 3u);
  EXPECT_TRUE(platform::FileManager::fileExists(thBizConfigArchive()));

  // Withdrawn on the server: the next check brings the default back.
  backend->withWorld([&](CgiCoupleWorld& world) { return world.bizConfigs.erase("Poke_Count_Config"); });
  ASSERT_TRUE(THBizConfigService::sharedService()->updateBizConfig());
  ASSERT_TRUE(pump([&] { return THBizConfigLoader::getBizConfig("Poke_Count_Config")["maxPerDay"] == Value(50); }));
}

TEST_F(THBizConfigLoopbackTest, FailedChecksAreLoggedAndChangeNothing) {
  // A bare ok reply is logged with code 0 and "Failed to resolve config content".
  backend->setHandler("twyn_app_config", [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::ok(); });
  ASSERT_TRUE(THBizConfigService::sharedService()->updateBizConfig());
  ASSERT_TRUE(pump([&] {
    return thBizConfigLog().find("Check biz config update failed. <0 :: Failed to resolve config content>") !=
           std::string::npos;
  }));
  backend->setHandler("twyn_app_config",
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(-17, "busy"); });
  ASSERT_TRUE(THBizConfigService::sharedService()->updateBizConfig());
  ASSERT_TRUE(pump([&] { return thBizConfigLog().find("Check biz config update failed. <-17 :: busy>") !=
                                std::string::npos; }));
  // Neither failure writes the archive or changes the default.
  EXPECT_FALSE(platform::FileManager::fileExists(thBizConfigArchive()));
  EXPECT_EQ(THBizConfigLoader::getBizConfig("Poke_Count_Config")["maxPerDay"], Value(50));
}

}  // namespace
