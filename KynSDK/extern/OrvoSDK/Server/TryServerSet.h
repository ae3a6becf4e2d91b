#pragma once
// One set of five login server endpoints for one kind of network (mobile or Wi-Fi) and one
// transport (binary packets on TCP, or packets in HTTP POSTs), walked in order on retries.
//
// Slots 0 and 1 hold the first and second addresses the server last confirmed, slots 2 and 3 the
// named pair of the built-in table in random order, slot 4 the fallback address. The confirmed
// addresses are kept in the set's file ("IP1"/"PORT1", "IP2"/"PORT2", "DEFAULT_IP"/"DEFAULT_PORT",
// all texts) in the SDK's configuration folder; without a file, slots 0, 1 and 4 come from the
// built-in table's rows for the carrier (Wi-Fi sets always use the default rows), starting at a
// random row.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Server/ServerHostEntry.h"
#include "platform/foundation/Value.h"

class TryServerSet {
 public:
  static constexpr size_t kSlots = 5;
  static constexpr uint16_t kTimeout = 20;
  enum NetworkType : int32_t { NETWORK_TYPE_BIN = 0, NETWORK_TYPE_HTTP = 1 };
  enum HostType : int32_t { kHostNone = 0, kHostMobile = 1, kHostWifi = 2, kHostFixed = 20 };

  // Fills the set from its file or the built-in table.
  TryServerSet(const std::string& fileName, int32_t networkType, int32_t hostType);

  // The entry at the current index or the first non-empty one after it (the index moves there);
  // false when none is left (the index is then 5).
  bool getRemortHost(std::string& host, uint16_t& port, uint16_t& timeout);
  // The entry after the current one (wrapping from slot 4 to slot 0); false, with the index kept,
  // when there is none.
  bool getNextRemortHost(std::string& host, uint16_t& port, uint16_t& timeout);
  // Remembers the address just used and, when given (a host and a non-zero port), the address the
  // server suggests next, which then comes first; writes the file and starts over at slot 0.
  // False when the used host is missing or longer than a host field, or its port is 0. A
  // suggested host longer than a host field is ignored.
  bool setNowIp(const std::string& nowHost, uint16_t nowPort, const std::string& nextHost, uint16_t nextPort);
  bool resetTryOrder();
  void printServerSet() const;

  uint16_t wNextHostIndex() const { return wNextHostIndex_; }
  const std::array<ServerHostEntry, kSlots>& astHostList() const { return astHostList_; }
  // The set's file in memory; none when the file exists but is not a dictionary (confirmations
  // then stay in memory and the file keeps its content).
  const std::optional<platform::Value>& ServerSetDict() const { return serverSetDict_; }
  const std::string& filePath() const { return filePath_; }
  int32_t configNetworkType() const { return configNetworkType_; }
  const std::string& sConfigFileName() const { return sConfigFileName_; }

 private:
  bool hostFromIndex(std::string& host, uint16_t& port, uint16_t& timeout);
  void fillFromFile(const platform::Value& dictionary);

  uint16_t wNextHostIndex_ = 0;
  std::array<ServerHostEntry, kSlots> astHostList_{};
  std::optional<platform::Value> serverSetDict_;
  std::string filePath_;
  int32_t configNetworkType_ = NETWORK_TYPE_BIN;
  std::string sConfigFileName_;
};
