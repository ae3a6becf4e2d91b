/*
 * Tests EVRHelper's standalone utilities: gzip, version comparison, UTF-16 length, MAC address and
 * Wi-Fi detection. It also tests the user and environment records that the helper builds from
 * platform state. The platform layer's setters supply what the helper reads: interfaces, carrier,
 * user defaults, the bundle's Info.plist, device model and screen. resetForTesting drops the
 * helper's cached state, so the next read acts like a new process over the same stored data.
 */
#include <net/if.h>
#include <sys/socket.h>

#include "EVRTestSupport.h"
#include "analytics/EVRHelper.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace {

using evrtest::EVRTest;

TEST(EVRHelperGzip, RoundTripsAndRefusesWhatIsNoStream) {
  for (size_t size : {1u, 255u, 8192u, 100000u}) {
    platform::Data input(size);
    // (i * 31) % 251 fills the buffer with a repeating, non-constant byte pattern.
    for (size_t i = 0; i < size; ++i) input[i] = static_cast<uint8_t>((i * 31) % 251);
    platform::Data compressed, restored;
    ASSERT_EQ(EVRHelper::GZip(input, &compressed), 0) << size;
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed[0], 0x1f);  // a gzip stream, not zlib
    EXPECT_EQ(compressed[1], 0x8b);
    ASSERT_EQ(EVRHelper::GUnzip(compressed, &restored), 0) << size;
    EXPECT_EQ(restored, input) << size;
  }
  platform::Data out;
  // Empty input and a null output are both errors and return -1.
  EXPECT_EQ(EVRHelper::GZip({}, &out), -1);
  EXPECT_EQ(EVRHelper::GZip(platform::dataFromString("x"), nullptr), -1);
  EXPECT_EQ(EVRHelper::GUnzip({}, &out), -1);
  EXPECT_EQ(EVRHelper::GUnzip(platform::dataFromString("not a gzip stream"), &out), -1);
  platform::Data cut;
  EVRHelper::GZip(platform::dataFromString(std::string(1000, 'a')), &cut);
  // A valid stream cut in half must also fail to decode.
  cut.resize(cut.size() / 2);
  EXPECT_EQ(EVRHelper::GUnzip(cut, &out), -1);
}

TEST(EVRHelperVersion, ComparesDottedPartsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"1.2.1", "1.2.1", 0},  {"1.2.2", "1.2.1", 1},   {"1.10", "1.2.1", 1}, {"1.2", "1.2.1", -1},
               {"1.2.0", "1.2.1", -1}, {"1.2.1.0", "1.2.1", 0}, {"2", "1.99.99", 1},  {"", "0", 0}};
  for (const auto& c : cases) {
    int r = EVRHelper::compareVersion(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(EVRHelperText, CountsUTF16Units) {
  EXPECT_EQ(EVRHelper::utf16Length("abc"), 3u);
  // Each of these characters takes three UTF-8 bytes but one UTF-16 unit.
  EXPECT_EQ(EVRHelper::utf16Length("纪念日"), 3u);
  EXPECT_EQ(EVRHelper::utf16Length("\xF0\x9F\x98\x80"), 2u);  // one emoji outside the basic plane
}

TEST(EVRHelperDevice, MacAddressAndWiFiTestReadEn0) {
  platform::NetworkInterface en0;
  en0.name = "en0";
  en0.flags = IFF_UP;
  en0.linkAddress = platform::Data{0x00, 0x1a, 0x2b, 0x0c, 0x4d, 0xff};
  en0.addresses.push_back({AF_INET, "10.0.0.2", platform::Data{10, 0, 0, 2}});
  platform::Device::setInterfaces(std::vector<platform::NetworkInterface>{en0});
  // The link-address bytes are printed as uppercase hex pairs joined by colons.
  EXPECT_EQ(EVRHelper::getMacAddress(), "00:1A:2B:0C:4D:FF");
  // Wi-Fi counts as available when en0 is up with an IPv4 address.
  EXPECT_TRUE(EVRHelper::isWiFiAvailable());

  en0.addresses = {{AF_INET6, "fe80::1", platform::Data(16, 0)}};
  platform::Device::setInterfaces(std::vector<platform::NetworkInterface>{en0});
  // An IPv6 address alone on en0 is not enough.
  EXPECT_FALSE(EVRHelper::isWiFiAvailable());

  platform::NetworkInterface eth0 = en0;
  eth0.name = "eth0";
  platform::Device::setInterfaces(std::vector<platform::NetworkInterface>{eth0});
  // Without en0, the MAC lookup returns this error text in place of an address.
  EXPECT_EQ(EVRHelper::getMacAddress(), "if_nametoindex failure");
  EXPECT_FALSE(EVRHelper::isWiFiAvailable());
}

class EVRUserRules : public EVRTest {
 protected:
  static constexpr double kDay = 86400;
  // 2025-01-10 12:00 UTC and friends.
  static constexpr double kJan10_2025 = 1736510400;
  static constexpr double kDec31_2025 = 1767182400;

  std::shared_ptr<EVRUser> user() { return EVRHelper::getInstance()->getUser(); }
  // Writes an Info.plist with the given short version into a temporary bundle and points the
  // sandbox at it, so the helper reads that version as the app version.
  void writeAppVersion(const std::string& version) {
    auto bundle = platform::testing::tempDir() / "bundle";
    platform::FileManager::createDirectory(bundle.string());
    platform::Value info = platform::Value::emptyDictionary();
    info.set("CFBundleShortVersionString", version);
    ASSERT_TRUE(platform::PropertyList::writeToFile(info, (bundle / "Info.plist").string()));
    platform::Sandbox::setBundlePath(bundle.string());
  }
};

TEST_F(EVRUserRules, TypeIsZeroOnTheFirstDayAndOneOnLaterDaysByDayOfYear) {
  platform::ManualClockScope clock(kDec31_2025);
  auto first = user();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->userType(), 0);
  // The user's uid is the device id.
  EXPECT_EQ(first->uid(), EVRHelper::getInstance()->getEnv().deviceid());
  clock->advanceSeconds(3600);
  EXPECT_EQ(user()->userType(), 0);  // same day
  // 31 December (day 364) against 1 January (day 0) of the next year.
  clock->setWallTime(kDec31_2025 + kDay);
  // The day of year differs, so the user is no longer on its first day.
  EXPECT_EQ(user()->userType(), 1);
  // idle() lets the changed user be stored before the reset.
  ASSERT_TRUE(idle());

  // The changed user was stored: a fresh process reads type 1 back.
  EVRHelper::resetForTesting();
  EXPECT_EQ(user()->userType(), 1);
}

TEST_F(EVRUserRules, SameDayOfYearInTheNextYearChangesNothing) {
  platform::ManualClockScope clock(kJan10_2025);
  EXPECT_EQ(user()->userType(), 0);
  clock->setWallTime(kJan10_2025 + 365 * kDay);
  // Only the day of year is compared, so a date one year later, on the same day of year, still
  // gives 0.
  EXPECT_EQ(user()->userType(), 0);
}

TEST_F(EVRUserRules, AppVersionChangeAddsBitTwoUntilTheNextDay) {
  platform::ManualClockScope clock(kJan10_2025);
  writeAppVersion("1.0");
  EXPECT_EQ(user()->userType(), 0);
  // The first app version is stored with the user.
  ASSERT_TRUE(idle());

  EVRHelper::resetForTesting();
  writeAppVersion("1.1");
  auto changed = user();
  // A changed app version adds the value 2 and stores the new version.
  EXPECT_EQ(changed->userType(), 2);
  EXPECT_EQ(changed->appVer(), "1.1");
  clock->setWallTime(kJan10_2025 + kDay);
  // On the next day the version bit is gone, and the later-day value 1 remains.
  EXPECT_EQ(user()->userType(), 1);
}

TEST_F(EVRUserRules, EnvironmentComesFromThePlatform) {
  platform::Carrier::setMobileCountryCode("460");
  platform::Carrier::setMobileNetworkCode("00");
  platform::UserDefaults::standardUserDefaults().setObject(
      platform::Value(platform::Value::Array{platform::Value("zh-Hans"), platform::Value("en")}), "AppleLanguages");
  writeAppVersion("3.2");
  platform::UIDevice::currentDevice()->setModel("iPhone5,2");
  platform::Screen::mainScreen()->setBounds(platform::Rect(0, 0, 320, 568));
  const EVREnv& env = EVRHelper::getInstance()->getEnv();
  // The country and network codes are concatenated.
  EXPECT_EQ(env.mccmnc(), "46000");
  // The first preferred language is used.
  EXPECT_EQ(env.language(), "zh-Hans");
  EXPECT_EQ(env.app_version(), "3.2");
  EXPECT_EQ(env.sdk_version(), "1.2.1");
  EXPECT_EQ(env.timezone(), "UTC");
  EXPECT_EQ(env.devicename(), platform::Device::machine());
  EXPECT_EQ(env.modulename(), "iPhone5,2");
  EXPECT_EQ(env.platform(), platform::UIDevice::currentDevice()->systemName());
  EXPECT_EQ(env.os_version(), platform::UIDevice::currentDevice()->systemVersion());
  // The 320x568 bounds come out doubled, because resolution is reported in pixels.
  EXPECT_EQ(env.resolution(), "640x1136");
  std::string deviceId = env.deviceid();
  // The device id is 40 characters long.
  EXPECT_EQ(deviceId.size(), 40u);
  // The device id is the same for the next process (and for other apps of the device).
  EVRHelper::resetForTesting();
  EXPECT_EQ(EVRHelper::getInstance()->getEnv().deviceid(), deviceId);
}

}  // namespace
