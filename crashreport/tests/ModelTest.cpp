/*
 * Tests the default AnaModel against bundle Info.plist contents and stored defaults. It covers app
 * facts, launch counters across runs and version changes, the device id, the numeric uin and
 * collected locale data. freshModel resets the singleton and waits for background work, so each
 * call acts as a new process that reads what earlier calls stored.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace {

class ModelTest : public CrashReportTest {
 protected:
  // A bundle whose Info.plist holds the given entries.
  void writeInfo(const platform::Value& info) {
    // Writes Info.plist into a temp bundle directory and points the sandbox's bundle path at it.
    // It must run before freshModel for the new entries to be read.
    auto bundle = platform::testing::tempDir() / "bundle";
    platform::FileManager::createDirectory(bundle.string());
    ASSERT_TRUE(platform::PropertyList::writeToFile(info, (bundle / "Info.plist").string()));
    platform::Sandbox::setBundlePath(bundle.string());
  }

  std::shared_ptr<AnaModel> freshModel() {
    AnaModel::resetForTesting();
    auto model = AnaModel::getDefualtAnaModel();
    AnaBackgroundWork::waitForIdle();
    return model;
  }
};

// Builds a dictionary with a string value for each key/value pair.
platform::Value info(std::initializer_list<std::pair<const char*, const char*>> entries) {
  platform::Value dictionary = platform::Value::emptyDictionary();
  for (const auto& [key, value] : entries) dictionary.set(key, platform::Value(value));
  return dictionary;
}

}  // namespace

TEST_F(ModelTest, BundleFactsAndDefaults) {
  writeInfo(info({{"CFBundleIdentifier", "com.twynhome.app"},
                  {"CFBundleVersion", "2.3.1"},
                  {"CFBundleExecutable", "TwynhomeExecutable"},
                  {"CHANNEL_MIRELO", "store"}}));
  auto model = freshModel();
  EXPECT_EQ(model->appId(), "com.twynhome.app");
  EXPECT_EQ(model->bundleId(), "com.twynhome.app");
  EXPECT_EQ(model->appVersion(), "2.3.1");
  EXPECT_EQ(model->executeable(), "TwynhomeExecutab");  // 18 characters cut to 16
  EXPECT_EQ(model->channel_id(), "store");
  EXPECT_EQ(model->sdkId(), "corvane.lumo.analytics");
  EXPECT_EQ(model->sdkVersion(), "1.6.2");
  EXPECT_EQ(model->xua(), "10000");
  EXPECT_EQ(model->gatewayIP(), "unknown");
  EXPECT_FALSE(model->appVerbuild());
  ASSERT_TRUE(model->hardwareOs());
  // The hardware OS string starts with the device machine name followed by a semicolon.
  EXPECT_EQ(model->hardwareOs()->find(platform::Device::machine() + ";"), 0u);

  // With an app key in the plist, appId takes the key while bundleId keeps the identifier, and the
  // build entry fills appVerbuild.
  writeInfo(info(
      {{"CFBundleIdentifier", "com.twynhome.app"}, {"APPKEY_MIRELO", "KEY1"}, {"com.corvane.xbp.uuid", "build-7"}}));
  model = freshModel();
  EXPECT_EQ(model->appId(), "KEY1");
  EXPECT_EQ(model->bundleId(), "com.twynhome.app");
  EXPECT_EQ(model->appVerbuild(), "build-7");
}

TEST_F(ModelTest, LaunchCountersAcrossRunsAndUpdates) {
  writeInfo(info({{"CFBundleVersion", "1.0"}}));
  auto& defaults = platform::UserDefaults::standardUserDefaults();

  auto first = freshModel();  // first run: nothing stored, counts as a change
  EXPECT_TRUE(first->isVersionChanged());
  EXPECT_EQ(first->appStartCount(), 1);
  EXPECT_EQ(first->appStartCountCurrVersion(), 1);
  // The version hash is stored as a double under ana_ver_hash and equals versionuuid once cast to
  // int32.
  EXPECT_EQ(static_cast<int32_t>(defaults.doubleForKey("ana_ver_hash")), first->versionuuid());

  auto second = freshModel();
  EXPECT_FALSE(second->isVersionChanged());
  EXPECT_EQ(second->appStartCount(), 2);
  EXPECT_EQ(second->appStartCountCurrVersion(), 2);

  // After the version change, the total start count rises to 3 while the per-version count
  // restarts at 1.
  writeInfo(info({{"CFBundleVersion", "1.1"}}));  // an update
  auto updated = freshModel();
  EXPECT_TRUE(updated->isVersionChanged());
  EXPECT_EQ(updated->appStartCount(), 3);
  EXPECT_EQ(updated->appStartCountCurrVersion(), 1);
}

TEST_F(ModelTest, DeviceIdUinAndCollectedData) {
  auto model = freshModel();
  std::string udid = model->getOpenUdid();
  EXPECT_EQ(udid.size(), 36u);
  EXPECT_EQ(freshModel()->getOpenUdid(), udid);  // stored for the next process

  // Leading digits are parsed: "123abc" gives 123, while "abc" and a missing value give 0. uin
  // agrees with getIntUin in every case.
  const std::pair<std::optional<std::string>, uint32_t> uins[] = {
      {std::string("123abc"), 123}, {std::string("10000"), 10000}, {std::string("abc"), 0}, {std::nullopt, 0}};
  for (const auto& [text, value] : uins) {
    model->setXua(text);
    EXPECT_EQ(model->getIntUin(), value);
    EXPECT_EQ(model->uin(), value);
  }

  // With the zh_CN locale, language and country come from its two halves.
  platform::Calendar::setDefaultLocale("zh_CN");
  model->initCollectData();
  EXPECT_TRUE(model->collectDataInited());
  EXPECT_TRUE(model->isnew());
  EXPECT_EQ(model->language(), "zh");
  EXPECT_EQ(model->country(), "CN");
  // isFirstUsage is false for a model built after an earlier one has run.
  EXPECT_FALSE(freshModel()->isFirstUsage());
}
