/*
 * Exercises the app registration record that PXApiRegister publishes on the persistent
 * "parley_register" pasteboard, how that record picks the bundle's icon and name, and how
 * AppRegisterInfo and AppSettingItem round-trip through keyed archiving. The fixture installs a
 * ManualClock, so launch times stay fixed until a test advances the clock and expected strings can
 * be computed from a saved start. The registry() helper reads back the whole dictionary of app
 * records through getRegisterDictionary. Bundle files and Info.plist must be written before the
 * registration code reads them, so each test writes first and then calls.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/GraphicsSettings.h"
#include "share/AppRegisterInfo.h"
#include "share/AppSettingItem.h"
#include "share/PXApiRegister.h"
#include "share/PYApi.h"
#include "share/ParleyApiUtil.h"
#include "share/tests/ShareTestFixture.h"

using platform::Data;
using platform::Value;

namespace {

class PXApiRegisterTest : public ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    // A manual clock returns the same wall time until advance is called, which lets the first and
    // last launch times be predicted exactly.
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock_);
  }
  void writeFile(const std::string& name, const std::string& content) {
    ASSERT_TRUE(platform::FileManager::writeAtomically(bundleDir() + "/" + name, platform::dataFromString(content)));
  }
  static Value registry() {
    // Passing false only looks up an existing board, so registry() yields an empty Value when
    // nothing has been published yet.
    auto board = platform::Pasteboard::pasteboardWithName("parley_register", false);
    if (!board) return Value();
    return PXApiRegister::getRegisterDictionary(board);
  }
  std::shared_ptr<platform::ManualClock> clock_;
};

}  // namespace

TEST_F(PXApiRegisterTest, PublishesTheAppRecordAndKeepsTheFirstLaunchTime) {
  writeFile("Icon.png", "icon bytes");
  double start = platform::Clock::wallTime();
  // The record's appName comes from the CFBundleDisplayName "Twynhome" that ShareTest::SetUp
  // wrote; the second argument becomes appDescriptionSDK.
  ASSERT_TRUE(PYApi::registerApp(kAppId, "情侣空间"));
  EXPECT_EQ(PYApi::registeredAppId(), kAppId);

  auto board = platform::Pasteboard::pasteboardWithName("parley_register", false);
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->isPersistent());
  platform::PropertyList::Format format;
  // Reading back with a format out-parameter checks that the content is stored as a binary
  // property list, not merely that it parses.
  ASSERT_TRUE(platform::PropertyList::read(*board->dataForPasteboardType("content"), nullptr, &format).has_value());
  EXPECT_EQ(format, platform::PropertyList::Format::Binary);

  Value record = registry()[kAppId];
  // Launch times are stored as strings of whole seconds, so start is truncated the same way; for
  // example 1700.9 becomes "1700".
  std::string first = std::to_string(static_cast<long>(start));
  EXPECT_EQ(record["appID"], Value(kAppId));
  EXPECT_EQ(record["appIcon"], Value(platform::dataFromString("icon bytes")));
  EXPECT_EQ(record["appIdentifier"], Value(kBundleIdentifier));
  EXPECT_EQ(record["appName"], Value("Twynhome"));
  EXPECT_EQ(record["firstLaunchTime"], Value(first));
  // The key laststLaunchTime is checked with the spelling the code writes; on the first
  // registration it equals firstLaunchTime.
  EXPECT_EQ(record["laststLaunchTime"], Value(first));
  EXPECT_EQ(record["appDescriptionSDK"], Value("情侣空间"));

  // The next launch keeps the first launch time; other apps' records stay.
  Value other = registry();
  // Adds another app's record straight into the pasteboard content, in the same binary format, to
  // show that a later registration merges into the dictionary rather than replacing it.
  Value otherRecord = Value::emptyDictionary();
  otherRecord.set("appID", "py-other");
  other.set("py-other", otherRecord);
  board->setDataForPasteboardType(*platform::PropertyList::write(other, platform::PropertyList::Format::Binary),
                                  "content");
  // After one hour, the last launch time becomes start + 3600 while firstLaunchTime keeps its
  // first value.
  clock_->advance(platform::seconds(3600));
  // Registering without a description removes appDescriptionSDK (checked below), so an earlier
  // description does not carry over.
  ASSERT_TRUE(PXApiRegister::registerApp(kAppId));
  record = registry()[kAppId];
  EXPECT_EQ(record["firstLaunchTime"], Value(first));
  EXPECT_EQ(record["laststLaunchTime"], Value(std::to_string(static_cast<long>(start) + 3600)));
  EXPECT_FALSE(record.contains("appDescriptionSDK"));
  EXPECT_TRUE(registry().contains("py-other"));

  // A description of 1025 characters still registers, without it; 1024 are kept.
  ASSERT_TRUE(PYApi::registerApp(kAppId, std::string(1025, 'd')));
  EXPECT_FALSE(registry()[kAppId].contains("appDescriptionSDK"));
  // 1025 characters is one over the limit and registers with no description; 1024 is the longest
  // description kept.
  ASSERT_TRUE(PYApi::registerApp(kAppId, std::string(1024, 'd')));
  EXPECT_EQ(registry()[kAppId]["appDescriptionSDK"].string().size(), 1024u);

  // An empty app id is refused.
  EXPECT_FALSE(PXApiRegister::registerApp(""));
}

TEST_F(PXApiRegisterTest, ChoosesTheIconAndTheName) {
  auto infoWith = [](std::initializer_list<std::pair<const char*, Value>> entries) {
    Value info = Value::emptyDictionary();
    for (const auto& [k, v] : entries) info.set(k, v);
    return info;
  };
  // The list holds a plain name, an @2x name and a third name, so the scale cases can show which
  // entry is chosen.
  Value files = Value(Value::Array{Value("App.png"), Value("App@2x.png"), Value("Small.png")});
  struct Case {
    const char* what;
    Value info;
    double scale;
    std::string icon;
  };
  const Case cases[] = {
      {"2x list", infoWith({{"CFBundleIconFiles", files}}), 2, "App@2x.png"},
      {"1x list", infoWith({{"CFBundleIconFiles", files}}), 1, "App.png"},
      {"2x list without 2x", infoWith({{"CFBundleIconFiles", Value(Value::Array{Value("A.png"), Value("B.png")})}}), 2,
       "B.png"},
      {"single file", infoWith({{"CFBundleIconFile", "One.png"}}), 2, "One.png"},
      {"nothing 2x", infoWith({}), 2, "Icon@2x.png"},
      {"nothing 1x", infoWith({}), 1, "Icon.png"},
  };
  for (const Case& c : cases) {
    writeInfoPlist(c.info);
    // Resetting between cases keeps state from the previous Info.plist and scale out of the next
    // case.
    ParleyApiUtil::resetForTesting();
    platform::GraphicsSettings::setScreenScale(c.scale);
    // The result is the full path under the bundle directory; none of these icon files exist, so
    // the choice is made from Info.plist and scale alone.
    EXPECT_EQ(PXApiRegister::getIconString(), bundleDir() + "/" + c.icon) << c.what;
  }

  // A missing icon file falls back to the bundle's Icon.png, then to no icon.
  writeInfoPlist(
      infoWith({{"CFBundleIconFile", "Missing.png"}, {"CFBundleName", "twynhome"}, {"CFBundleDisplayName", ""}}));
  // This Info.plist names a missing icon and has no CFBundleIdentifier, so appIcon and
  // appIdentifier are absent. The empty CFBundleDisplayName falls back to CFBundleName.
  Value record = PXApiRegister::buildAppDictionary(kAppId, Value());
  EXPECT_FALSE(record.contains("appIcon"));
  EXPECT_FALSE(record.contains("appIdentifier"));
  EXPECT_EQ(record["appName"], Value("twynhome"));
  // Once Icon.png exists, its bytes become appIcon even though CFBundleIconFile still names the
  // missing file.
  writeFile("Icon.png", "fallback");
  EXPECT_EQ(PXApiRegister::buildAppDictionary(kAppId, Value())["appIcon"], Value(platform::dataFromString("fallback")));
}

TEST_F(PXApiRegisterTest, RegistrationRecordsArchiveByKey) {
  auto info = std::make_shared<AppRegisterInfo>();
  // Unset name and app id print as (null).
  EXPECT_EQ(info->description(), "{ name:(null) appid:(null)}");
  info->setAppName("Twynhome");
  info->setAppID(kAppId);
  info->setAppInfoVer(3);
  info->setNeedUpdateWatermark(true);
  info->setAppDescription("情侣空间");
  info->setAppInstallUrl("https://twyn.example.com/install");
  // These values exceed INT32_MAX, so the round trip shows the unsigned 32-bit fields keep their
  // high bit.
  info->setLastUpdateIconTime(4000000000u);
  info->setAppInfoFlag(0xFFFFFFF0u);
  info->setIsNewApp(true);
  EXPECT_EQ(info->description(), "{ name:Twynhome appid:pyd2c41a7e30b5f16}");

  // archivedData takes a pointer to const platform::Coding, hence the cast.
  Data archive = platform::KeyedArchiver::archivedData(std::static_pointer_cast<const platform::Coding>(info));
  ASSERT_FALSE(archive.empty());
  auto back = platform::KeyedUnarchiver::unarchiveObjectOfClass<AppRegisterInfo>(archive);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->appName(), "Twynhome");
  EXPECT_EQ(back->appID(), kAppId);
  EXPECT_EQ(back->appInfoVer(), 3u);
  EXPECT_TRUE(back->needUpdateWatermark());
  // needUpdateIcon was never set, so false here is its default surviving the archive.
  EXPECT_FALSE(back->needUpdateIcon());
  EXPECT_EQ(back->appDescription(), "情侣空间");
  EXPECT_EQ(back->appInstallUrl(), "https://twyn.example.com/install");
  EXPECT_EQ(back->lastUpdateIconTime(), 4000000000u);
  EXPECT_EQ(back->appInfoFlag(), 0xFFFFFFF0u);
  EXPECT_TRUE(back->isNewApp());

  auto item = std::make_shared<AppSettingItem>();
  item->setAppID(kAppId);
  item->setOpenID("open-1");
  item->setFlag(7);
  item->setAppAddedByUser(true);
  auto itemBack = platform::KeyedUnarchiver::unarchiveObjectOfClass<AppSettingItem>(
      platform::KeyedArchiver::archivedData(std::static_pointer_cast<const platform::Coding>(item)));
  ASSERT_NE(itemBack, nullptr);
  EXPECT_EQ(itemBack->openID(), "open-1");
  EXPECT_EQ(itemBack->flag(), 7u);
  EXPECT_TRUE(itemBack->appAddedByUser());
}
