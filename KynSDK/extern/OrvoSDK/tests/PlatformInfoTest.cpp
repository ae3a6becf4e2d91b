/*
 * Tests the SDK's shared platform information object. It is built from faked device facts, network
 * interfaces and a faked secure store, and kept alive by acquire and release counts. It persists
 * its configuration and tickets under the sandbox's OrvoConf folder. Writes go through
 * OrvoStoreWriter, so file checks first wait for queued writes. SetUp installs the fakes, and
 * TearDown drops every reference, so each test starts from what is on disk. restart imitates a new
 * launch by releasing all references and acquiring again, so values must come back from the files.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FailingSecureItemStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecureItemStore.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;

// Builds a fake interface with one AF_INET address per text, its 4 bytes parsed by inet_pton. An
// empty link argument means the interface has no hardware address.
platform::NetworkInterface interface(const std::string& name, uint32_t flags, std::vector<std::string> ipv4,
                                     Data link = {}) {
  platform::NetworkInterface i;
  i.name = name;
  i.flags = flags;
  for (const auto& text : ipv4) {
    platform::InterfaceAddress address;
    address.family = AF_INET;
    address.text = text;
    address.bytes.resize(4);
    inet_pton(AF_INET, text.c_str(), address.bytes.data());
    i.addresses.push_back(address);
  }
  i.linkAddress = std::move(link);
  return i;
}

// The MAC's uppercase hex text, "021A2B3C4D5E", is what the GUID is the MD5 of.
const Data kMac = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

// This mix covers a loopback interface with an all-zero hardware address, an interface with two
// addresses, an alias, an interface that is down, and an up interface without a link address.
std::vector<platform::NetworkInterface> hostInterfaces(Data mac = kMac) {
  return {
      interface("lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}, Data(6, 0)),
      interface("eth0", IFF_UP, {"192.168.1.5", "192.168.1.6"}, mac),
      interface("eth0:1", IFF_UP, {"192.168.7.7"}),                   // an alias of eth0
      interface("wlan0", 0, {"10.0.0.2"}, {0x02, 0, 0, 0, 0, 0x09}),  // down
      interface("eth1", IFF_UP, {"172.16.0.3"}),
  };
}

// Returns the 16-byte MD5 digest of the text's bytes, the form in which the GUID is expected.
Data md5Of(const std::string& text) {
  Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

class OrvoPlatformInfoTest : public ::testing::Test {
 protected:
  // "iPhone3,3" is a machine id that the model table maps to "iPhone 4". The fixture's own failing
  // store is made the shared one, so tests can seed entries in it or make its reads fail.
  void SetUp() override {
    platform::Device::setFacts(platform::DeviceFacts{"iPhone3,3", "Phone", "iPhone OS", "6.1", "host"});
    platform::Device::setInterfaces(hostInterfaces());
    platform::SecureItemStore::setShared(keychain);
  }
  void TearDown() override { releaseAll(); }

  // Releases until no shared object remains, dropping references a test left behind, so the next
  // acquire builds a new object.
  static void releaseAll() {
    while (auto info = orvo_platform_info_shared()) orvo_platform_info_release(info);
  }
  std::shared_ptr<OrvoPlatformInfo> start() { return orvo_platform_info_acquire(); }
  // Releases the object and starts it again from its files, as the next launch does.
  std::shared_ptr<OrvoPlatformInfo> restart() {
    releaseAll();
    return start();
  }
  // A stored file's path, once what the SDK asked to be written is on the disk.
  std::string confPath(const std::string& name) const {
    // An empty name gives the OrvoConf folder itself, which the permission check uses.
    OrvoStoreWriter::shared().waitForWrites();
    return platform::Sandbox::homeDirectory() + "/Library/OrvoConf/" + name;
  }
  platform::Value configFile() const {
    // A missing or unreadable file yields an empty Value, so comparisons still work when nothing
    // has been written.
    return platform::PropertyList::readFromFile(confPath("orvo_config_file")).value_or(platform::Value());
  }

  std::shared_ptr<platform::FailingSecureItemStore> keychain = std::make_shared<platform::FailingSecureItemStore>();
};

// The memories of sealed answers an earlier version kept beside the tickets (and their lock files)
// are removed at start; nothing reads them.
TEST_F(OrvoPlatformInfoTest, AnEarlierVersionsMemoriesOfSealedAnswersAreRemovedAtStart) {
  // These files sit directly in the library path, not in OrvoConf.
  const std::string library = platform::Sandbox::libraryPath() + "/";
  const char* names[] = {"orvo_taken_ticket_lists", "orvo_taken_ticket_lists.lock", "orvo_taken_transfer_payloads",
                         "orvo_taken_transfer_payloads.lock"};
  for (const char* name : names) ASSERT_TRUE(platform::FileManager::writeAtomically(library + name, Data(32, 7)));
  ASSERT_TRUE(start());
  // The test waits for the writer so that removals queued at start are done before the files are
  // checked.
  OrvoStoreWriter::shared().waitForWrites();
  for (const char* name : names) EXPECT_FALSE(platform::FileManager::fileExists(library + name)) << name;
}

// On a first start with a usable MAC, cIsNew and cIsGetGuid are 1. The configuration holds only
// the GUID, and with no accounts no ticket file is written.
TEST_F(OrvoPlatformInfoTest, FirstAndSecondStart) {
  auto info = start();
  ASSERT_TRUE(info);
  EXPECT_EQ(OrvoPlatformFacts::current(), info);
  EXPECT_EQ(info->cIsNew(), 1);
  EXPECT_EQ(info->cIsGetGuid(), 1);
  EXPECT_EQ(info->cIsDiff(), 0);
  EXPECT_EQ(info->macAddr(), "021A2B3C4D5E");
  EXPECT_EQ(info->guid(), md5Of("021A2B3C4D5E"));
  EXPECT_EQ(info->guidForReport(), platform::base64Encode(md5Of("021A2B3C4D5E")));
  // 16 digest bytes make six base64 groups of 4 characters, 24 in all.
  EXPECT_EQ(info->guidForReport().size(), 24u);
  platform::Value config = configFile();
  ASSERT_TRUE(config.isDictionary());
  EXPECT_EQ(config.size(), 1u);
  EXPECT_EQ(config["GUID"].data(), md5Of("021A2B3C4D5E"));
  EXPECT_TRUE(info->sigDictionary().empty());
  EXPECT_FALSE(platform::FileManager::fileExists(confPath("orvo_login_sig_file")));

  // Device facts.
  EXPECT_EQ(info->devType(), "iPhone 4");
  EXPECT_EQ(info->osName(), "iPhone OS");
  EXPECT_EQ(info->iosVer(), "6.1");
  // orvoBigVer is the first number of the SDK version text.
  EXPECT_EQ(info->orvoIosSdkVer(), "4.2.7.1015");
  EXPECT_EQ(info->orvoBigVer(), 4u);
  // IPv4 list: each interface once by its first address, up ones only, aliases as their interface.
  EXPECT_EQ(info->nextAddr(), 3);
  EXPECT_EQ(info->if_names()[0], "lo");
  EXPECT_EQ(info->if_names()[1], "eth0");
  EXPECT_EQ(info->if_names()[2], "eth1");
  EXPECT_EQ(info->ip_names()[1], "192.168.1.5");
  EXPECT_EQ(info->ipStr(), "192.168.1.5");
  // The client IP is compared with inet_pton's output, the address's bytes in network order as
  // laid out in memory.
  uint32_t expectedIp = 0;
  inet_pton(AF_INET, "192.168.1.5", &expectedIp);
  EXPECT_EQ(info->clientIp(), expectedIp);
  // Hardware addresses are printed as lowercase hex without leading zeros, so 0x02 becomes "2" and
  // 0x1a becomes "1a".
  EXPECT_EQ(info->hw_addrs()[0], "0:0:0:0:0:0");
  EXPECT_EQ(info->hw_addrs()[1], "2:1a:2b:3c:4d:5e");
  EXPECT_EQ(info->hw_addrs()[2], "2:0:0:0:0:9");

  // The configuration folder and files are the owner's alone.
  EXPECT_EQ(platform::FileManager::attributesOfItem(confPath(""))->permissions & 0777, 0700u);
  EXPECT_EQ(platform::FileManager::attributesOfItem(confPath("orvo_config_file"))->permissions & 0777, 0600u);

  // References: the object lives while one is held.
  orvo_platform_info_release(orvo_platform_info_acquire());
  // One acquire followed by one release leaves the count as before. Releasing the reference that
  // start took is the last release, which clears both the shared object and the current facts,
  // although the local pointer still holds it.
  EXPECT_EQ(orvo_platform_info_shared(), info);
  orvo_platform_info_release(info);
  EXPECT_FALSE(orvo_platform_info_shared());
  EXPECT_FALSE(OrvoPlatformFacts::current());

  // The files from the first start make this start not new, and the stored GUID still matches the
  // MD5 of the same MAC.
  info = start();
  EXPECT_EQ(info->cIsNew(), 0);
  EXPECT_EQ(info->cIsGetGuid(), 1);
  EXPECT_EQ(info->cIsDiff(), 0);
  EXPECT_EQ(info->guid(), md5Of("021A2B3C4D5E"));
}

TEST_F(OrvoPlatformInfoTest, GuidWithoutAUsableMac) {
  // Only a loopback and an all-zero hardware address.
  platform::Device::setInterfaces(std::vector<platform::NetworkInterface>{
      interface("lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}), interface("eth0", IFF_UP, {"10.1.1.1"}, Data(6, 0))});
  // Without a usable MAC, cIsGetGuid is 0 but a GUID is still made and stored.
  auto info = start();
  EXPECT_EQ(info->cIsGetGuid(), 0);
  Data first = info->guid();
  EXPECT_EQ(configFile()["GUID"].data(), first);

  // On a restart, the GUID is read back from the file. In both restarts here it is not the MD5 of
  // a current MAC, and cIsDiff is 1.
  info = restart();
  EXPECT_EQ(info->cIsGetGuid(), 1);
  EXPECT_EQ(info->cIsDiff(), 1);
  EXPECT_EQ(info->guid(), first);

  // A MAC that appears later does not replace the stored GUID.
  platform::Device::setInterfaces(hostInterfaces());
  info = restart();
  EXPECT_EQ(info->cIsDiff(), 1);
  EXPECT_EQ(info->guid(), first);
}

TEST_F(OrvoPlatformInfoTest, DeviceModelTable) {
  // One object serves all cases, and each call reads the facts as they are at that time. Machine
  // ids missing from the table come back unchanged.
  OrvoPlatformInfo info;
  struct Case {
    const char* machine;
    const char* model;
  } cases[] = {{"iPhone3,3", "iPhone 4"},    {"iPhone4,1", "iPhone 4S"},     {"iPad1,1", "iPad"},
               {"iPod4,1", "iPod Touch 4G"}, {"x86_64", "iPhone Simulator"}, {"iPad2,2", "iPad2,2"},
               {"iPhone5,1", "iPhone5,1"}};
  for (const auto& c : cases) {
    platform::Device::setFacts(platform::DeviceFacts{c.machine, "", "Linux", "6", "h"});
    EXPECT_EQ(info.getDeviceVersion(), c.model) << c.machine;
  }
}

// Of 40 up interfaces, 32 are kept. Index 31 holds veth31, whose last MAC byte 31 prints as "1f".
TEST_F(OrvoPlatformInfoTest, AtMost32InterfacesAreListed) {
  std::vector<platform::NetworkInterface> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(interface("veth" + std::to_string(i), IFF_UP, {"10.9.0." + std::to_string(i + 1)},
                             {0x02, 0, 0, 0, 0, static_cast<uint8_t>(i)}));
  }
  platform::Device::setInterfaces(many);
  auto info = start();
  EXPECT_EQ(info->nextAddr(), 32);
  EXPECT_EQ(info->if_names()[31], "veth31");
  EXPECT_EQ(info->hw_addrs()[31], "2:0:0:0:0:1f");
}

TEST_F(OrvoPlatformInfoTest, NetworkStateAndCarrier) {
  using Status = platform::Reachability::Status;
  struct Case {
    Status status;
    int32_t state;
  } cases[] = {{Status::ReachableViaWiFi, 2}, {Status::ReachableViaWWAN, 1}, {Status::NotReachable, 1}};
  // Wi-Fi reports 2, and both WWAN and no network report 1.
  for (const auto& c : cases) {
    platform::Reachability::setNetworkStatus(c.status);
    EXPECT_EQ(OrvoPlatformInfo::orvoNetState(), c.state);
  }
  // With no carrier name, or an empty one, the result is "Unknown". Any other name passes through
  // as given, including non-ASCII text.
  EXPECT_EQ(OrvoPlatformInfo::orvoCrtCarrierName(), "Unknown");
  platform::Carrier::setCarrierName("");
  EXPECT_EQ(OrvoPlatformInfo::orvoCrtCarrierName(), "Unknown");
  platform::Carrier::setCarrierName("中国联通");
  EXPECT_EQ(OrvoPlatformInfo::orvoCrtCarrierName(), "中国联通");
}

// Collects every log line, so the end of the configuration test can check that no secret value was
// logged.
struct PlatformInfoCapturingSink : OrvoErrorLogSink {
  int32_t writeLog(const std::string& line) override {
    lines.push_back(line);
    return 0;
  }
  uint32_t uin_() const override { return 0; }
  std::vector<std::string> lines;
};

TEST_F(OrvoPlatformInfoTest, ConfigurationKeysAreWrittenAtOnceAndReread) {
  auto sink = std::make_shared<PlatformInfoCapturingSink>();
  OrvoLog::setErrorLogSink(sink);
  // The clock is fixed, so the stored last login time equals this value.
  platform::ManualClockScope clock(1388577600.0);
  auto info = start();
  platform::Value before = configFile();

  // Reads of keys never set, and clears before their dictionary exists.
  EXPECT_EQ(info->lastLoginSdkVer(), "");
  EXPECT_EQ(info->lastLoginAppVer(), "");
  EXPECT_EQ(info->lastLoginTime(), 0u);
  EXPECT_EQ(info->sigVailidateBySigType(0x10a), 0u);
  EXPECT_FALSE(info->pwdSigUser(10001));
  info->clearPwdSigUser(10001);
  info->clearNameToUin("lover");
  // Reads of unset keys return empty values, and clears of dictionaries that do not exist yet
  // leave the file as it was.
  EXPECT_EQ(configFile(), before);

  // The SECRET marker in these values is what the final loop searches the log lines for.
  const Data ksid = platform::dataFromString("SECRET-KSID");
  const Data pwdSig = platform::dataFromString("SECRET-PWDSIG");
  EXPECT_TRUE(info->setKsidToConfig(ksid, "10001"));
  EXPECT_TRUE(info->setSavePwdSigToConfig(pwdSig, 10001));
  EXPECT_TRUE(info->setNameToConfig("lover", 3000000000u));
  EXPECT_TRUE(info->setSigVailidateTime(86400, 0x10a));
  // resetLastLoginInfo records the clock's time and the SDK version under OrvoLastInfo.
  EXPECT_TRUE(info->resetLastLoginInfo());
  EXPECT_EQ(info->pwdSigUser(10001), pwdSig);

  platform::Value config = configFile();
  EXPECT_EQ(config["OrvoUserKsid"]["10001"].data(), ksid);
  EXPECT_EQ(config["OrvoUserPwdSig"]["10001"].data(), pwdSig);
  // The uin 3000000000 is above the signed 32-bit range and is stored as decimal text.
  EXPECT_EQ(config["OrvoUserName"]["lover"].string(), "3000000000");
  // The signature type is stored under its decimal text: 0x10a is 266.
  EXPECT_EQ(config["OrvoSigTime"]["266"].unsignedIntValue(), 86400u);
  EXPECT_EQ(config["OrvoLastInfo"]["LoginTime"].unsignedIntValue(), 1388577600u);
  EXPECT_EQ(config["OrvoLastInfo"]["LoginSdkVer"].string(), "4.2.7.1015");

  info = restart();
  EXPECT_EQ(info->ksidForUser("10001"), ksid);
  EXPECT_EQ(info->pwdSigUser(10001), pwdSig);
  EXPECT_EQ(info->nameDictionary()["lover"].string(), "3000000000");
  EXPECT_EQ(info->sigVailidateBySigType(0x10a), 86400u);
  EXPECT_EQ(info->lastLoginTime(), 1388577600u);
  EXPECT_EQ(info->lastLoginSdkVer(), "4.2.7.1015");

  // Clearing takes effect at once and, as the restart shows, in the file too.
  info->clearPwdSigUser(10001);
  info->clearNameToUin("lover");
  EXPECT_FALSE(info->pwdSigUser(10001));
  info = restart();
  EXPECT_FALSE(info->pwdSigUser(10001));
  EXPECT_TRUE(info->nameDictionary().empty());

  // Without a ksid of its own an account gets the secure store's.
  EXPECT_EQ(info->ksidForUser("10002"), Data{});
  EXPECT_TRUE(info->setKsidToKeyChain(platform::dataFromString("SECRET-STORE-KSID")));
  EXPECT_EQ(info->ksidForUser("10002"), platform::dataFromString("SECRET-STORE-KSID"));

  for (const auto& line : sink->lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// A file that fails to parse is kept beside the new one as .damaged, with its bytes unchanged. A
// new configuration is made with the GUID from the MAC and remains writable across a restart.
TEST_F(OrvoPlatformInfoTest, ADamagedConfigurationIsSetAsideAndMadeAnew) {
  orvo_platform_info_release(start());
  ASSERT_TRUE(platform::FileManager::writeAtomically(confPath("orvo_config_file"), platform::dataFromString("<junk")));

  auto info = start();
  EXPECT_TRUE(info->hasConfiguration());
  EXPECT_EQ(info->cIsNew(), 0);
  EXPECT_EQ(platform::FileManager::contentsAtPath(confPath("orvo_config_file.damaged")),
            platform::dataFromString("<junk"));
  EXPECT_EQ(configFile()["GUID"].data(), md5Of("021A2B3C4D5E"));
  EXPECT_TRUE(info->setNameToConfig("lover", 7));
  EXPECT_EQ(restart()->nameDictionary()["lover"].string(), "7");
}

// Each call rereads Info.plist. A 40-character short version keeps its last 32 characters,
// dropping the first 8. A missing short version falls back to CFBundleVersion, and then to
// "default_1.0". An empty short version is returned as it is, without a fallback.
TEST_F(OrvoPlatformInfoTest, BundleTextsAreCutToTheirLast32Characters) {
  std::string bundle = (platform::testing::tempDir() / "bundle").string();
  ASSERT_TRUE(platform::FileManager::createDirectory(bundle));
  platform::Sandbox::setBundlePath(bundle);
  auto writeInfo = [&](platform::Value info) {
    ASSERT_TRUE(platform::PropertyList::writeToFile(info, bundle + "/Info.plist"));
  };
  OrvoPlatformInfo info;

  std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  platform::Value dictionary = platform::Value::emptyDictionary();
  dictionary.set("CFBundleShortVersionString", forty);
  dictionary.set("CFBundleVersion", "1015");
  dictionary.set("CFBundleIdentifier", "com.example.twynhome");
  writeInfo(dictionary);
  EXPECT_EQ(info.appBundleShortVersionString(), forty.substr(8));
  EXPECT_EQ(info.appBundleVersion(), "1015");
  EXPECT_EQ(info.appMainBundleIndentify(), "com.example.twynhome");

  dictionary.erase("CFBundleShortVersionString");
  writeInfo(dictionary);
  EXPECT_EQ(info.appBundleShortVersionString(), "1015");
  dictionary.erase("CFBundleVersion");
  writeInfo(dictionary);
  EXPECT_EQ(info.appBundleShortVersionString(), "default_1.0");
  EXPECT_EQ(info.appBundleVersion(), std::nullopt);
  dictionary.set("CFBundleShortVersionString", "");
  writeInfo(dictionary);
  EXPECT_EQ(info.appBundleShortVersionString(), "");
}

// Builds an account with the given number of tickets, named T0, T1 and so on. Their appids cycle
// through 16 to 20 by i % 5, and ticket i's bytes all equal i.
std::shared_ptr<MemUserAppidSig> account(uint32_t uin, size_t tickets, size_t ticketLength = 16) {
  auto user = MemUserAppidSig::initWithBasicInfo(0, 0, 0);
  user->setUserUin(uin);
  for (size_t i = 0; i < tickets; ++i) {
    user->setSig(std::make_shared<MemSig>("T" + std::to_string(i), static_cast<uint32_t>(16 + i % 5),
                                          Data(ticketLength, static_cast<uint8_t>(i)),
                                          platform::dataFromString("0123456789abcdef")));
  }
  return user;
}

// The file starts with "OSIG", and byte 5 tells how it was stored. Mode 0 is plain, used when the
// store cannot be read. Mode 1 uses the first 16 bytes of a stored entry that is long enough. Mode
// 2 uses the built-in key when the entry is empty or short. 400 tickets of 64 bytes go well beyond
// 10240 bytes.
TEST_F(OrvoPlatformInfoTest, TicketFileRoundTrips) {
  const Data longKey = platform::dataFromString("TGTGT-KEY-0123456789");
  struct Case {
    const char* name;
    std::optional<Data> tgtgt;  // none: the store's reads fail, so it holds no entry
    uint8_t mode;
    size_t tickets;
  } cases[] = {
      {"never written entry: built-in key", Data{}, 2, 3},
      {"short entry: built-in key", Data(10, 7), 2, 3},
      {"long entry: its first 16 bytes", longKey, 1, 3},
      {"no entry: plain", std::nullopt, 0, 3},
      {"large, enciphered", longKey, 1, 400},
      {"large, plain", std::nullopt, 0, 400},
  };
  uint32_t uin = 10000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own store, so one case's entry or failing reads do not carry over to the
    // next.
    keychain = std::make_shared<platform::FailingSecureItemStore>();
    platform::SecureItemStore::setShared(keychain);
    // An empty entry is never written, which covers the "never written" case.
    if (c.tgtgt && !c.tgtgt->empty()) keychain->write("Ksid", {*c.tgtgt, {}});
    keychain->setFailsReads(!c.tgtgt);

    auto info = start();
    ++uin;
    info->sigDictionary()[std::to_string(uin)] = account(uin, c.tickets, 64);
    info->writeSigDataTofile();
    auto file = platform::FileManager::contentsAtPath(confPath("orvo_login_sig_file"));
    ASSERT_TRUE(file);
    ASSERT_GE(file->size(), 6u);
    EXPECT_EQ(platform::stringFromData(platform::ByteView(*file).first(4)), "OSIG");
    EXPECT_EQ((*file)[5], c.mode);
    if (c.tickets > 100) {
      EXPECT_GT(file->size(), 10240u);
    }
    EXPECT_EQ(platform::FileManager::attributesOfItem(confPath("orvo_login_sig_file"))->permissions & 0777, 0600u);
    if (c.mode == 2) {
      auto plain = lumoDecryptData(platform::ByteView(*file).subspan(6),
                                   platform::dataFromString(OrvoSdkSettings::builtInKey()));
      EXPECT_TRUE(plain);
    }

    info = restart();
    ASSERT_EQ(info->sigDictionary().count(std::to_string(uin)), 1u);
    auto restored = info->sigDictionary()[std::to_string(uin)];
    EXPECT_EQ(restored->userUin(), uin);
    // T0 has appid 16 and zero bytes. For 400 tickets the last is T399, with appid 16 + 399 % 5 =
    // 20 and bytes equal to 399 cast to uint8, which is 143.
    EXPECT_EQ(restored->sigByAppid(16, "T0")->sig(), Data(64, 0));
    EXPECT_EQ(restored->sigByAppid(16 + (c.tickets - 1) % 5, "T" + std::to_string(c.tickets - 1))->sig(),
              Data(64, static_cast<uint8_t>(c.tickets - 1)));
    // Releasing and deleting the file lets the next case start with no tickets.
    releaseAll();
    platform::FileManager::removeItem(confPath("orvo_login_sig_file"));
  }
}

TEST_F(OrvoPlatformInfoTest, TicketFileSurvivesAChangeOfTheSecureStore) {
  // Written plain while the store could not be read, read back once it holds a long TGTGT key.
  keychain->write("Ksid", {platform::dataFromString("TGTGT-KEY-0123456789"), {}});
  // Reading back uses the mode byte stored in the file, so a file stays readable after the store
  // changes.
  keychain->setFailsReads(true);
  auto info = start();
  info->sigDictionary()["10001"] = account(10001, 2);
  info->writeSigDataTofile();
  keychain->setFailsReads(false);
  EXPECT_EQ(restart()->sigDictionary().size(), 1u);

  // Written under the built-in key (short entry), read back after a long key was stored.
  keychain->write("Ksid", {Data(4, 1), {}});
  info = restart();
  info->writeSigDataTofile();
  keychain->write("Ksid", {platform::dataFromString("ANOTHER-TGTGT-KEY"), {}});
  EXPECT_EQ(restart()->sigDictionary().size(), 1u);

  // A file of another format starts an empty ticket set and is left alone until the next write.
  ASSERT_TRUE(platform::FileManager::writeAtomically(confPath("orvo_login_sig_file"), Data(64, 9)));
  EXPECT_TRUE(restart()->sigDictionary().empty());
  EXPECT_EQ(platform::FileManager::contentsAtPath(confPath("orvo_login_sig_file")), Data(64, 9));
}

// The first acquire installs the error log report as the log sink. Lines logged afterwards can
// then be read back from it in batches.
TEST_F(OrvoPlatformInfoTest, TheFirstAcquireMakesTheErrorLogTheHomeOfEveryLine) {
  platform::ManualClockScope clock(1388577600.0);
  start();
  EXPECT_EQ(OrvoLog::errorLogSink(), ErrorLogReport::singleton());
  for (int i = 0; i < 10; ++i) ORVO_LOG(3, "line {}", i);
  auto batches = ErrorLogReport::singleton()->readLog();
  ASSERT_TRUE(batches);
  EXPECT_FALSE(batches->empty());
}

// A holder of an earlier test gives its reference back only after the reset between tests and the
// next test's acquire: the object of the next test stays shared and current.
TEST_F(OrvoPlatformInfoTest, AReleaseFromBeforeAResetLeavesTheNewObjectAlone) {
  // Two references to the earlier object are taken before the reset. After it, the new acquire
  // must return a different object.
  auto earlier = start();
  auto alsoEarlier = start();
  OrvoPlatformInfo::resetForTesting();
  auto later = start();
  ASSERT_NE(later, earlier);
  // These releases count against the earlier object only.
  orvo_platform_info_release(earlier);
  orvo_platform_info_release(alsoEarlier);
  EXPECT_EQ(orvo_platform_info_shared(), later);
  EXPECT_EQ(OrvoPlatformFacts::current(), later);

  // The new object's own references still count: its last release forgets it.
  orvo_platform_info_release(later);
  EXPECT_FALSE(orvo_platform_info_shared());
  EXPECT_FALSE(OrvoPlatformFacts::current());
}

}  // namespace
