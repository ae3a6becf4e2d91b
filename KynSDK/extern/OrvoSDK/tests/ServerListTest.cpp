/*
 * Checks how the SDK picks servers. TryServerSet fills five host slots for one network (mobile or
 * Wi-Fi) and one transport (binary or HTTP). The slots come from a property-list file in the
 * data-safe directory when one exists, and otherwise from OrvoSdkSettings::serverTable rows chosen
 * by carrier and a random start. getRemortHost and getNextRemortHost walk the slots in a fixed
 * order, and setNowIp writes confirmed addresses back. RemortServerList holds a set per network
 * and transport, picks one from the reachability status and its network type, and adds a fixed
 * host and a timeout override. Carrier, Random and Reachability are set process-wide before sets
 * are built.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Server/TryServerSet.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Reachability.h"

namespace {

using Status = platform::Reachability::Status;

// A 31-character name still fits. This one shows how each path handles an oversized host: an empty
// slot from a file, a refused suggestion, a refused used address and a refused fixed host.
const std::string kLong32(32, 'h');  // one byte more than a host field holds

// Found is the call's return and the rest are its out-parameters; the defaulted == compares all
// four, so one EXPECT_EQ checks a whole answer.
struct Answer {
  bool found = false;
  std::string host;
  uint16_t port = 0;
  uint16_t timeout = 0;
  bool operator==(const Answer&) const = default;
};

// getRemortHost answers the entry at the current try index without moving it, while
// getNextRemortHost steps forward first and returns false when there is nowhere to go.
template <typename Source>
Answer first(Source& source) {
  Answer a;
  a.found = source.getRemortHost(a.host, a.port, a.timeout);
  return a;
}

template <typename Source>
Answer next(Source& source) {
  Answer a;
  a.found = source.getNextRemortHost(a.host, a.port, a.timeout);
  return a;
}

Answer slotAnswer(const ServerHostEntry& entry) {
  return {true, entry.acHostName, entry.wPort, entry.wTimeout};
}

std::string setPath(const std::string& name) {
  return OrvoPlatformInfo::dataSafeFilePathWithName(name);
}

void writeSetFile(const std::string& name, const platform::Value& dictionary) {
  ASSERT_TRUE(platform::PropertyList::writeToFile(dictionary, setPath(name)));
}

// A missing or unreadable file gives a default Value rather than an empty optional, so the field
// checks still run and simply fail to match.
platform::Value readSetFile(const std::string& name) {
  return platform::PropertyList::readFromFile(setPath(name)).value_or(platform::Value());
}

// For each case and seeds 1 to 6, a reference generator with the same seed replays the set's
// draws: uniform(n) gives the start r in the carrier's rows and uniform(2) the order u of the
// named pair. With rows {13, 14, 15} and r = 1, slots 0, 1 and 4 get rows 14, 15 and 13; with u =
// 1 slot 2 gets row 4 and slot 3 row 3.
TEST(OrvoServerSet, WithoutAFileSlotsComeFromTheCarriersRowsAtARandomStart) {
  struct Case {
    std::optional<std::string> carrier;
    int32_t networkType;
    int32_t hostType;
    std::vector<size_t> rows;
    size_t named[2];
  } cases[] = {
      {"中国联通", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile, {13, 14, 15}, {3, 4}},
      {"中国联通", TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostMobile, {11, 12}, {7, 8}},
      {"中国移动", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile, {9, 10}, {3, 4}},
      {"中国移动", TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostMobile, {0}, {7, 8}},
      {"中国电信", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile, {1, 2}, {3, 4}},
      {std::nullopt, TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostMobile, {5, 6}, {7, 8}},
      // Wi-Fi sets use the default rows whatever the carrier.
      {"中国联通", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostWifi, {1, 2}, {3, 4}},
      {"中国移动", TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostWifi, {5, 6}, {7, 8}},
  };
  auto table = OrvoSdkSettings::serverTable();
  // Each set gets a new name (Set0, Set1, ...) so that no file written by these tests is read and
  // every slot comes from the table.
  int file = 0;
  for (const auto& c : cases) {
    platform::Carrier::setCarrierName(c.carrier);
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(c.carrier.value_or("none") + " net " + std::to_string(c.networkType) + " host " +
                   std::to_string(c.hostType) + " seed " + std::to_string(seed));
      platform::Random::shared().seed(seed);
      platform::Random reference(seed);
      size_t n = c.rows.size();
      size_t r = reference.uniform(static_cast<uint32_t>(n));
      size_t u = reference.uniform(2);

      TryServerSet set("Set" + std::to_string(file++), c.networkType, c.hostType);
      const auto& slots = set.astHostList();
      // In the one-row case n is 1 and every (r + k) % n is 0, so slots 0, 1 and 4 hold the same
      // row.
      EXPECT_EQ(slots[0], table[c.rows[r]]);
      EXPECT_EQ(slots[1], table[c.rows[(r + 1) % n]]);
      EXPECT_EQ(slots[4], table[c.rows[(r + 2) % n]]);
      EXPECT_EQ(slots[2], table[c.named[u]]);
      EXPECT_EQ(slots[3], table[c.named[1 - u]]);
      uint16_t port = c.networkType == TryServerSet::NETWORK_TYPE_BIN ? 443 : 80;
      for (const auto& slot : slots) {
        EXPECT_EQ(slot.wTimeout, 20);
        EXPECT_EQ(slot.wPort, port);
      }
      // Without a file the dictionary exists but is empty; a file that is not a dictionary leaves
      // none at all.
      EXPECT_TRUE(set.ServerSetDict()->empty());
    }
  }
}

// All file values are strings. IP2 is too long, so slot 1 stays empty though PORT2 is fine;
// DEFAULT_PORT is above 65535, so slot 4 stays empty though DEFAULT_IP is valid. Slots 2 and 3
// keep their table rows.
TEST(OrvoServerSet, FileSlotsAndTheTryOrder) {
  platform::Value file = platform::Value::emptyDictionary();
  file.set("IP1", "10.0.0.1");
  file.set("PORT1", "8000");
  file.set("IP2", kLong32);  // does not fit its field
  file.set("PORT2", "8001");
  file.set("DEFAULT_IP", "10.0.0.4");
  file.set("DEFAULT_PORT", "70000");  // not a port
  writeSetFile("ServerSetFor3G", file);

  TryServerSet set("ServerSetFor3G", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile);
  const auto& slots = set.astHostList();
  EXPECT_EQ(slots[0], (ServerHostEntry{"10.0.0.1", 8000, 20}));
  EXPECT_TRUE(slots[1].isEmpty());
  EXPECT_TRUE(slots[4].isEmpty());

  // Slot 0, then the named pair, then nothing more: from slot 3 with slot 4 empty there is no next.
  EXPECT_EQ(first(set), slotAnswer(slots[0]));
  EXPECT_EQ(next(set), slotAnswer(slots[2]));
  EXPECT_EQ(next(set), slotAnswer(slots[3]));
  // A failed step does not wrap and leaves the index where it was.
  EXPECT_FALSE(next(set).found);
  EXPECT_EQ(set.wNextHostIndex(), 3);
  EXPECT_EQ(first(set), slotAnswer(slots[3]));  // the index stays on its entry

  // From slot 4 the next host wraps to slot 0.
  TryServerSet full("ServerSetForWifi", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostWifi);
  for (int i = 0; i < 4; ++i) next(full);
  EXPECT_EQ(full.wNextHostIndex(), 4);
  EXPECT_EQ(next(full), slotAnswer(full.astHostList()[0]));
  EXPECT_TRUE(full.resetTryOrder());
  EXPECT_EQ(full.wNextHostIndex(), 0);
}

// setNowIp takes the used address, then the suggested one, and passing ("", 0) gives no
// suggestion. It rewrites the whole file, keeps the in-memory slots in step and puts the index
// back on 0.
TEST(OrvoServerSet, ConfirmedAddressesAreRememberedInTheFile) {
  platform::Value file = platform::Value::emptyDictionary();
  file.set("IP1", "delta");
  file.set("PORT1", "443");
  file.set("IP2", "gamma");
  file.set("PORT2", "443");
  writeSetFile("ServerSetFor3G", file);
  TryServerSet set("ServerSetFor3G", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile);
  // Moves the index to 1 so the reset to 0 below can be seen.
  next(set);

  // The suggested address comes first, the one used second, the old second becomes the fallback.
  EXPECT_TRUE(set.setNowIp("alpha", 443, "beta", 443));
  platform::Value written = readSetFile("ServerSetFor3G");
  EXPECT_EQ(written["IP1"].string(), "beta");
  EXPECT_EQ(written["PORT1"].string(), "443");
  EXPECT_EQ(written["IP2"].string(), "alpha");
  EXPECT_EQ(written["DEFAULT_IP"].string(), "gamma");
  EXPECT_EQ(written["DEFAULT_PORT"].string(), "443");
  EXPECT_EQ(set.wNextHostIndex(), 0);
  EXPECT_EQ(first(set), (Answer{true, "beta", 443, 20}));
  EXPECT_EQ(set.astHostList()[4], (ServerHostEntry{"gamma", 443, 20}));

  // The next start reads the same slots back.
  TryServerSet reread("ServerSetFor3G", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile);
  // Slots 2 and 3 are left out because they come from the table, not the file.
  for (size_t slot : {0u, 1u, 4u}) EXPECT_EQ(reread.astHostList()[slot], set.astHostList()[slot]) << slot;

  // The same host used and suggested: no second address.
  EXPECT_TRUE(set.setNowIp("beta", 443, "beta", 443));
  written = readSetFile("ServerSetFor3G");
  EXPECT_TRUE(set.astHostList()[1].isEmpty());
  EXPECT_FALSE(written.contains("IP2"));
  EXPECT_FALSE(written.contains("PORT2"));
  EXPECT_EQ(written["DEFAULT_IP"].string(), "alpha");

  // Without a suggestion the used address comes first; a suggestion too long for its field is
  // refused and counts as none.
  EXPECT_TRUE(set.setNowIp("epsilon", 8080, kLong32, 443));
  written = readSetFile("ServerSetFor3G");
  EXPECT_EQ(written["IP1"].string(), "epsilon");
  EXPECT_EQ(written["PORT1"].string(), "8080");
  EXPECT_EQ(set.astHostList()[0], (ServerHostEntry{"epsilon", 8080, 20}));

  // A used address that is missing, has port 0 or does not fit changes nothing.
  for (auto [host, port] : {std::pair<std::string, uint16_t>{"", 443}, {"zeta", 0}, {kLong32, 443}}) {
    EXPECT_FALSE(set.setNowIp(host, port, "", 0));
  }
  EXPECT_EQ(readSetFile("ServerSetFor3G"), written);
}

// The unparsable file counts as no dictionary, so the file slots 0, 1 and 4 stay empty. The first
// lookup finds slot 0 empty and answers slot 2, the first filled slot in the try order.
TEST(OrvoServerSet, AFileThatIsNotADictionaryKeepsItsContent) {
  ASSERT_TRUE(platform::FileManager::writeAtomically(setPath("ServerSetForWifi"), platform::dataFromString("junk")));
  TryServerSet set("ServerSetForWifi", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostWifi);
  EXPECT_FALSE(set.ServerSetDict());
  EXPECT_TRUE(set.astHostList()[0].isEmpty());
  EXPECT_TRUE(set.astHostList()[1].isEmpty());
  EXPECT_TRUE(set.astHostList()[4].isEmpty());
  EXPECT_EQ(first(set), slotAnswer(set.astHostList()[2]));

  // The confirmation still applies in memory and returns true, but the file is not overwritten.
  EXPECT_TRUE(set.setNowIp("alpha", 443, "", 0));
  EXPECT_EQ(first(set), (Answer{true, "alpha", 443, 20}));
  EXPECT_EQ(platform::FileManager::contentsAtPath(setPath("ServerSetForWifi")), platform::dataFromString("junk"));
}

// Seeding before the list is built fixes every random draw from here on, including those of the
// sets the list creates.
TEST(OrvoServerList, SetByNetworkStateAndTransportWithSwitchesOnRetry) {
  platform::Reachability::setNetworkStatus(Status::ReachableViaWiFi);
  platform::Random::shared().seed(7);
  RemortServerList list;
  auto& wifi = *list.stServerSetForWifi();
  auto& wifiHttp = *list.stServerSetForWifiHttp();
  auto& mobileHttp = *list.stServerSetFor3GHttp();

  EXPECT_EQ(first(list), slotAnswer(wifi.astHostList()[0]));
  EXPECT_EQ(list.wHostType(), TryServerSet::kHostWifi);

  // The engine's retry: switch the transport, then the next host of that transport's set.
  EXPECT_TRUE(list.switchNetworkType());
  EXPECT_EQ(list.wNetworkType(), TryServerSet::NETWORK_TYPE_HTTP);
  // The HTTP set has its own index, still at 0, so the first step lands on its slot 1.
  EXPECT_EQ(next(list), slotAnswer(wifiHttp.astHostList()[1]));
  EXPECT_EQ(next(list), slotAnswer(wifiHttp.astHostList()[2]));

  // Moved to the mobile network: the mobile set starts where it stands instead of advancing.
  platform::Reachability::setNetworkStatus(Status::ReachableViaWWAN);
  EXPECT_EQ(next(list), slotAnswer(mobileHttp.astHostList()[0]));
  EXPECT_EQ(list.wHostType(), TryServerSet::kHostMobile);
  EXPECT_EQ(next(list), slotAnswer(mobileHttp.astHostList()[1]));
  // No network at all counts as the mobile network.
  platform::Reachability::setNetworkStatus(Status::NotReachable);
  EXPECT_EQ(next(list), slotAnswer(mobileHttp.astHostList()[2]));

  list.switchNetworkType();
  EXPECT_EQ(list.wNetworkType(), TryServerSet::NETWORK_TYPE_BIN);

  // A confirmation goes to the set of the last host type; the other network's set starts over.
  EXPECT_TRUE(list.setNowIp("alpha", 443, "", 0));
  EXPECT_EQ(list.stServerSetFor3G()->astHostList()[0].acHostName, "alpha");
  EXPECT_EQ(wifi.wNextHostIndex(), 0);
  EXPECT_EQ(readSetFile("ServerSetFor3G")["IP1"].string(), "alpha");
  // With no host type the call still returns true, and the mobile set keeps alpha.
  list.setWHostType(TryServerSet::kHostNone);
  EXPECT_TRUE(list.setNowIp("beta", 443, "", 0));
  EXPECT_EQ(list.stServerSetFor3G()->astHostList()[0].acHostName, "alpha");
}

// The fixed host comes from settings with port 443. setHostType refuses an empty name or one of 32
// characters and leaves the host type unset, but takes a 31-character name. Lookups then answer
// that host with timeout 5, and next does not move away from it.
TEST(OrvoServerList, FixedHostAndTimeOutOverride) {
  platform::Reachability::setNetworkStatus(Status::ReachableViaWiFi);
  RemortServerList list;
  EXPECT_EQ(list.stDefaultHost(), OrvoSdkSettings::defaultFixedHost());
  EXPECT_EQ(list.stDefaultHost().wPort, 443);

  EXPECT_FALSE(list.setHostType(TryServerSet::kHostFixed, kLong32, 1234));
  EXPECT_FALSE(list.setHostType(TryServerSet::kHostFixed, "", 1234));
  EXPECT_EQ(list.wHostType(), TryServerSet::kHostNone);
  std::string longest(31, 'x');
  EXPECT_TRUE(list.setHostType(TryServerSet::kHostFixed, longest, 1234));
  EXPECT_EQ(first(list), (Answer{true, longest, 1234, 5}));
  EXPECT_EQ(next(list), (Answer{true, longest, 1234, 5}));

  // The override applies to fixed host and set slots alike; 0 removes it and the slots' own 20
  // shows again.
  list.setHostTimeout(8);
  EXPECT_EQ(first(list).timeout, 8);
  list.setWHostType(TryServerSet::kHostNone);
  EXPECT_EQ(first(list).timeout, 8);
  EXPECT_EQ(next(list).timeout, 8);
  list.setHostTimeout(0);
  EXPECT_EQ(first(list).timeout, 20);
}

}  // namespace
