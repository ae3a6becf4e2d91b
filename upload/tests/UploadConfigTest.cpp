// The configuration graph: defaults, archive round trip, unreadable archives, list validation,
// tuning fallbacks.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// A fresh temp directory holds no archive. The manager must therefore serve the built-in defaults
// from memory and create no file until a setter saves.
TEST(UploadConfigTest, FirstStartHasDefaultsAndWritesNothing) {
  const auto dir = platform::testing::tempDir().string();
  KSUploadConfigManager manager(dir);
  auto& g = manager.appConfig();
  EXPECT_EQ(g.version, 2);
  EXPECT_EQ(g.photoUploadCfg->connectTimeout, 20);
  EXPECT_EQ(g.photoUploadCfg->uploadPort, (std::vector<int>{80, 443, 8080, 14000}));
  EXPECT_EQ(g.photoSvrListCfg->photoURL1, KSUploadConfigManager::kDefaultPhotoURL1);
  EXPECT_FALSE(g.photoSvrListCfg->backupIP1);
  EXPECT_EQ(g.appSettingInfo->carrierType, 0);
  EXPECT_FALSE(platform::FileManager::fileExists(manager.appConfigPath()));
  EXPECT_EQ(manager.appConfigPath(), dir + "/kestrelApp.cfg");
}

// The inner scope ends the first manager before a second one opens the same directory.
TEST(UploadConfigTest, SavedGraphRoundTrips) {
  const auto dir = platform::testing::tempDir().string();
  {
    KSUploadConfigManager manager(dir);
    manager.appConfig().photoUploadCfg->dataTimeout = 33;
    // 4000000000 is above the signed 32-bit maximum, so the round trip checks that the uin
    // survives as unsigned.
    AppUserInfo user{4000000000u};
    manager.setAppUserInfo(&user);  // saves
    manager.setAppBasicInfo(nullptr);  // nothing
  }
  // This manager reads what the first one saved. The dataTimeout of 33 was never passed to a
  // setter, so the save wrote the whole graph.
  KSUploadConfigManager again(dir);
  EXPECT_EQ(again.appConfig().appUserInfo->CurUin, 4000000000u);
  EXPECT_EQ(again.appConfig().photoUploadCfg->dataTimeout, 33);
}

// Garbage in kestrelApp.cfg must yield defaults, with the file renamed to
// kestrelApp.cfg.unreadable rather than removed.
TEST(UploadConfigTest, UnreadableArchiveIsSetAsideNotDeleted) {
  const auto dir = platform::testing::tempDir().string();
  {
    std::ofstream out(dir + "/kestrelApp.cfg");
    out << "not an archive";
  }
  KSUploadConfigManager manager(dir);
  EXPECT_EQ(manager.appConfig().photoUploadCfg->connectTimeout, 20);
  EXPECT_FALSE(platform::FileManager::fileExists(dir + "/kestrelApp.cfg"));
  EXPECT_TRUE(platform::FileManager::fileExists(dir + "/kestrelApp.cfg.unreadable"));
  // A second unreadable archive goes beside the first, which keeps its bytes.
  {
    std::ofstream out(dir + "/kestrelApp.cfg");
    out << "another bad one";
  }
  // The second bad archive finds the .unreadable name taken and goes to .unreadable.1.
  KSUploadConfigManager second(dir);
  EXPECT_FALSE(platform::FileManager::fileExists(dir + "/kestrelApp.cfg"));
  auto first = platform::FileManager::contentsAtPath(dir + "/kestrelApp.cfg.unreadable");
  ASSERT_TRUE(first);
  EXPECT_EQ(platform::stringFromData(*first), "not an archive");
  auto next = platform::FileManager::contentsAtPath(dir + "/kestrelApp.cfg.unreadable.1");
  ASSERT_TRUE(next);
  EXPECT_EQ(platform::stringFromData(*next), "another bad one");
}

TEST(UploadConfigTest, AddressAndPortValidation) {
  KSUploadConfigManager manager(platform::testing::tempDir().string());
  struct Case {
    const char* ip;
    bool valid;
  } cases[] = {{"10.0.0.1", true}, {"010.000.000.001", true}, {"256.1.1.1", false}, {"1.2.3", false}, {"a.b.c.d", false}};
  // Each address is wrapped as a single-record list, since isValidIps checks a whole list.
  for (const auto& c : cases) EXPECT_EQ(KSUploadConfigManager::isValidIps({{c.ip}}), c.valid) << c.ip;

  std::vector<ConfigIpRecord> good{{"1.2.3.4"}}, empty;
  // An empty second list leaves optimumIP2 unset rather than stored as empty.
  manager.setOptimumIp(&good, &empty);
  EXPECT_EQ(manager.appConfig().photoSvrListCfg->optimumIP1->size(), 1u);
  EXPECT_FALSE(manager.appConfig().photoSvrListCfg->optimumIP2);
  std::vector<ConfigIpRecord> bad{{"1.2.3.400"}};
  // The bad second list throws only after the good first list was stored, so the update is
  // partial.
  EXPECT_THROW(manager.setBackupIp(&good, &bad), std::invalid_argument);
  EXPECT_TRUE(manager.appConfig().photoSvrListCfg->backupIP1);  // the first list was stored

  // 0, -1 and 65536 lie outside 1..65535. A list holding any of them is refused whole, and the
  // four default ports stay.
  for (int64_t port : {int64_t{0}, int64_t{-1}, int64_t{65536}}) {
    manager.setUploadPorts({80, port});
    EXPECT_EQ(manager.appConfig().photoUploadCfg->uploadPort.size(), 4u) << port;
  }
  // An empty list is not refused: it clears the ports.
  manager.setUploadPorts({});
  EXPECT_TRUE(manager.appConfig().photoUploadCfg->uploadPort.empty());
}

TEST(UploadUtilTest, TuningFallbacks) {
  // This mutates the shared instance, so the config is saved here and restored at the end for
  // other tests.
  auto& cfg = *KSUploadConfigManager::sharedInstance().appConfig().photoUploadCfg;
  const PhotoUploadConfig saved = cfg;
  // A value-initialized config reads as zeros, which sends every getter to its fallback.
  cfg = PhotoUploadConfig{};
  EXPECT_EQ(KSUploadUtil::connectTimeoutSecs(), 20);
  EXPECT_EQ(KSUploadUtil::dataTimeoutSecs(), 70);
  EXPECT_EQ(KSUploadUtil::videoPartSize(), 262144);
  EXPECT_EQ(KSUploadUtil::keepConnectionSeconds(), 300);
  EXPECT_FALSE(KSUploadUtil::keepConnectionAlive());
  EXPECT_EQ(KSUploadUtil::noRouteToHostTimeoutSeconds(), 0);
  cfg.dataTimeout = 5;
  cfg.keepConnectionSeconds = -4;
  cfg.connectTimeout = -2;
  cfg.keepConnectionAlive = 2;
  // A data timeout of 5 reads back as 15: neither the raw value nor the 70 used for zero.
  EXPECT_EQ(KSUploadUtil::dataTimeoutSecs(), 15);
  EXPECT_EQ(KSUploadUtil::keepConnectionSeconds(), 300);  // below 1
  EXPECT_EQ(KSUploadUtil::connectTimeoutSecs(), -2);      // only 0 falls back
  EXPECT_FALSE(KSUploadUtil::keepConnectionAlive());      // only exactly 1
  cfg = saved;
}

// With MCC 460, MNC 00 and 07 give 1, 01 gives 2, 03 gives 3, and 04 and 08 give 0. Another
// country gives 0.
TEST(UploadUtilTest, CarrierCodesAndAddresses) {
  struct Case {
    const char* mcc;
    const char* mnc;
    int code;
  } cases[] = {{"460", "00", 1}, {"460", "01", 2}, {"460", "03", 3}, {"460", "04", 0}, {"460", "07", 1},
               {"460", "08", 0}, {"310", "00", 0}};
  for (const auto& c : cases) {
    platform::Carrier::setMobileCountryCode(c.mcc);
    platform::Carrier::setMobileNetworkCode(c.mnc);
    EXPECT_EQ(KSUploadUtil::GetCarrierType(), c.code) << c.mcc << c.mnc;
  }
  EXPECT_TRUE(KSUploadUtil::isValidIp("127.0.0.1"));
  // Trailing characters fail, and host names are not resolved.
  EXPECT_FALSE(KSUploadUtil::isValidIp("127.0.0.1x"));
  EXPECT_FALSE(KSUploadUtil::isValidIp("host.name"));
  EXPECT_EQ(KSUploadUtil::getPathFileName("/a/b.jpg"), "b.jpg");
  // A path without a slash comes back unchanged.
  EXPECT_EQ(KSUploadUtil::getPathFileName("b.jpg"), "b.jpg");
}

TEST(UploadUtilTest, PictureSizeRule) {
  // Only exactly two numbers joined by "*" parse. One number or three parts give an empty size.
  EXPECT_EQ(KSUploadUtil::parseConfigSize("640*10000"), (KSIntSize{640, 10000}));
  EXPECT_EQ(KSUploadUtil::parseConfigSize("640"), (KSIntSize{}));
  EXPECT_EQ(KSUploadUtil::parseConfigSize("1*2*3"), (KSIntSize{}));
  // The chosen network decides which entry configSizeString reads. On Wi-Fi it takes the third, so
  // a two-entry list gives nothing.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  EXPECT_EQ(KSUploadUtil::configSizeString({"a", "b", "c"}), "c");
  EXPECT_FALSE(KSUploadUtil::configSizeString({"a", "b"}));
  // The size is fitted inside the box keeping its ratio. 100x50 already fits and is unchanged;
  // 400x200 is scaled by 0.5 to 200x100.
  EXPECT_EQ(KSUploadUtil::realSize({100, 50}, {200, 200}), (KSFloatSize{100, 50}));
  EXPECT_EQ(KSUploadUtil::realSize({400, 200}, {200, 200}), (KSFloatSize{200, 100}));
  EXPECT_EQ(KSUploadUtil::realSize({200, 400}, {200, 200}), (KSFloatSize{100, 200}));
  // Defaults: low box 640 x 10000; a wide 2000 x 1000 picture fits 10000 x 640.
  EXPECT_EQ(KSUploadUtil::uploadFileSize({2000, 1000}, 0), (KSFloatSize{1280, 640}));
  // Mid reads the same low resolutions: a square box of 640 for ratios between 0.5 and 2.
  EXPECT_EQ(KSUploadUtil::uploadFileSize({3000, 3000}, 1), (KSFloatSize{640, 640}));
  // Quality level 7 is not a known level and gives an empty size.
  EXPECT_EQ(KSUploadUtil::uploadFileSize({10, 10}, 7), (KSFloatSize{}));
}
